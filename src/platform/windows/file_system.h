// The file calls on Windows, where DOS's conventions are the system's own:
// error numbers 2 to 5 are the same codes, names are found ignoring case by
// the system itself, and the read-only attribute is DOS's.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/port.h"

namespace qp {

// Which service refused: the same system error means different DOS numbers.
enum class FileOp { kOpen, kRead, kWrite, kClose };

// GetLastError's codes as DOS numbers: 2, 3, 4 and 5 as they are (a sharing
// or lock violation is 5, as DOS refused a file in use); a full disk 101 on
// a write; write-protected 150, not ready 152, a read fault 161 and any
// other device fault 162.
int DosErrorFromWindows(unsigned long error, FileOp op);

// What a name stands for beyond a file, by Windows' own rules: a device
// that every folder has (CON, NUL, AUX, PRN, COM1-9, LPT1-9, ignoring case
// and an extension, as "con.txt" is CON too), or a named stream of a file
// ("x.lmp:s", not the drive of "C:x.lmp").
enum class NameKind { kFile, kConsole, kNull, kOtherDevice, kStream };
NameKind KindOfName(std::string_view name);

// A handle as a file of the system (owned: closed at the end), answering
// breaks as `typed` says (an empty check: never).
std::unique_ptr<PortFile> FileOfHandle(void* handle, bool owned, const BreakCheck& typed);

// Each open and read asks for a break before it starts, and every 50 ms
// while it waits on a pipe or a device; a line typed on the console that
// Ctrl-C ended is a break too. A write never asks.
class WindowsFileCalls : public FileCalls {
 public:
  std::unique_ptr<PortFile> Open(const std::string& name, FileSystem::Access access,
                                 const BreakCheck& typed, int& error) override;
  std::unique_ptr<PortFile> OpenForWriting(const std::string& name, const BreakCheck& typed,
                                           bool& created, int& error) override;
  std::unique_ptr<PortFile> OpenDevice(const std::string& name, int& error) override;
  std::unique_ptr<PortFile> CreateTemporary(const std::string& name, const std::string& like,
                                            bool& taken, bool& kept, int& error,
                                            std::string& why) override;
  int Place(std::unique_ptr<PortFile> file, const std::string& from,
            const std::string& to) override;
  std::unique_ptr<PortFile> CreateSpool(int& error) override;
  void Remove(const std::string& name) override;

  std::unique_ptr<PortFile> Stream(StandardStream stream, const BreakCheck& typed) override;
  FileFacts StreamFacts(StandardStream stream) override;
  bool IsTerminal(StandardStream stream) override;
  FileFacts Facts(const std::string& name) override;
  std::vector<FolderEntry> ListFolder(const std::string& name, int& error) override;
  int MakeFolder(const std::string& name) override;

  // The system finds names ignoring case, and a link is a link to it.
  std::string FindIgnoringCase(const std::string& name) override { return name; }
  std::string ResultTarget(const std::string& name, int& error, std::string& why) override;

  int RemoveOnEnd(const std::string& name) override;
  void ForgetOnEnd(int token) override;
};

}  // namespace qp
