// The command line's files on Windows: names as given (the system finds
// them ignoring case by itself), inputs read only, results written to a
// temporary file beside their target and moved over it once whole and on
// the disk.
#pragma once

#include <memory>
#include <string>

#include "platform/windows/file_system.h"
#include "runtime/command_files.h"

namespace qp {

// While it exists, a console that shows standard output or error takes
// UTF-8 (the program's text and the names it was given); its code page is
// put back at the end, also when Ctrl-C ends the process.
class WindowsCommandFiles : public CommandFiles {
 public:
  WindowsCommandFiles();
  ~WindowsCommandFiles() override;
  WindowsCommandFiles(const WindowsCommandFiles&) = delete;
  WindowsCommandFiles& operator=(const WindowsCommandFiles&) = delete;

  std::unique_ptr<SystemFile> OpenInput(const std::string& name, int& error) override;
  std::unique_ptr<SystemFile> CreateResult(const std::string& name, int& error) override;
  FileFacts Facts(const std::string& name, StandardStream stream) override;
  bool IsTerminal(StandardStream stream) override;

 private:
  WindowsFileSystem inputs_;  // the files it opens refer to it
};

}  // namespace qp
