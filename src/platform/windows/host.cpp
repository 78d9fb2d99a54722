#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/port.h"
#include "platform/windows/console.h"

namespace qp {

namespace {

// Files pass through standard input and output byte for byte, as on DOS:
// the C library's text mode would turn every 10 into 13 10 and stop at 26.
const bool g_binary_streams = [] {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  return true;
}();

}  // namespace

std::unique_ptr<HostTerminal> OpenHostTerminal(std::string& why) {
  std::string reason;
  std::unique_ptr<Console> console = Console::Open(reason);
  if (!console) why = "cannot open the console: " + reason;
  return console;
}

}  // namespace qp
