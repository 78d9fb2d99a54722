// The file stack of both front ends, once for every system: the menu's
// policy and the command line's (runtime/file_system.h) over the system's
// file calls (port.h). How a result replaces its target is here alone, in
// ReplacingResult.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/port.h"
#include "runtime/file_system.h"

namespace qp {

// The folder part of a name with its last separator ("" when the name has
// none), separators ending the name itself ignored: "a/b/" is in "a/".
std::string FolderOf(std::string_view name);

// A name beside `target`, hidden, that no other run picks at the same
// moment: the `attempt`-th after names that were taken.
std::string TemporaryNameFor(const std::string& target, unsigned attempt);

class HostFiles : public FileSystem {
 public:
  explicit HostFiles(std::unique_ptr<FileCalls> system);

  std::unique_ptr<SystemFile> Open(const std::string& name, Access access, FilePolicy policy,
                                   int& error) override;
  std::unique_ptr<SystemFile> Create(const std::string& name,
                                     const std::vector<FileIdentity>& in_use, FilePolicy policy,
                                     int& error) override;
  std::unique_ptr<SystemFile> StandardInput() override;
  FileFacts Facts(const std::string& name, StandardStream stream) override;
  bool IsTerminal(StandardStream stream) override;
  std::vector<FolderEntry> ListFolder(const std::string& name, int& error) override;
  int MakeFolder(const std::string& name) override;
  void WatchForBreak(BreakCheck typed) override { typed_ = std::move(typed); }

 private:
  std::unique_ptr<SystemFile> CreateInPlace(const std::string& name,
                                            const std::vector<FileIdentity>& in_use, int& error);
  std::unique_ptr<SystemFile> CreateReplacing(const std::string& name, int& error);
  using OpenPlace = std::function<std::unique_ptr<PortFile>(bool& on_disk, int& error)>;
  std::unique_ptr<SystemFile> Spooled(OpenPlace open_place, int& error);
  std::unique_ptr<SystemFile> WrittenInto(const std::string& target, int& error);

  std::unique_ptr<FileCalls> system_;  // the files it opens refer to it
  BreakCheck typed_;                   // likewise
};

}  // namespace qp
