#include "platform/port.h"
#include "platform/posix/terminal.h"

namespace qp {

std::unique_ptr<HostTerminal> OpenHostTerminal(std::string& why) {
  std::string reason;
  std::unique_ptr<Terminal> terminal = Terminal::Open(reason);
  if (!terminal) why = "cannot open /dev/tty: " + reason;
  return terminal;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

// A terminal's window belongs to the shell in it, which outlives the program.
bool WindowClosesAtEnd() { return false; }
void HoldWindowOpen() {}

}  // namespace qp
