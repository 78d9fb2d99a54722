#include "platform/port.h"
#include "platform/posix/terminal.h"

namespace qp {

std::unique_ptr<HostTerminal> OpenHostTerminal(std::string& why) {
  std::string reason;
  std::unique_ptr<Terminal> terminal = Terminal::Open(reason);
  if (!terminal) why = "cannot open /dev/tty: " + reason;
  return terminal;
}

}  // namespace qp
