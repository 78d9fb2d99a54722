/*
 * Hands out the POSIX terminal, file system and command files as the host interfaces' types, each
 * owned by the caller.
 */
#include "platform/host.h"

#include "platform/posix/command_files.h"
#include "platform/posix/file_system.h"
#include "platform/posix/terminal.h"

namespace qp {

std::unique_ptr<HostTerminal> OpenHostTerminal(std::string& why) {
  std::string reason;
  std::unique_ptr<Terminal> terminal = Terminal::Open(reason);
  // Left untouched on success; a second terminal while one is open gives "cannot open /dev/tty:
  // already open".
  if (!terminal) why = "cannot open /dev/tty: " + reason;
  return terminal;
}

// The defaults apply: names resolve in the current directory by DOS lookup, and standard input is
// descriptor 0.
std::unique_ptr<FileSystem> OpenHostFileSystem() { return std::make_unique<PosixFileSystem>(); }

std::unique_ptr<CommandFiles> OpenHostCommandFiles() {
  return std::make_unique<PosixCommandFiles>();
}

}  // namespace qp
