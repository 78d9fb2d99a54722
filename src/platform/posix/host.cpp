#include "platform/port.h"
#include "platform/posix/terminal.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qp {

std::unique_ptr<HostTerminal> OpenHostTerminal(std::string& why) {
  std::string reason;
  std::unique_ptr<Terminal> terminal = Terminal::Open(reason);
  if (!terminal) why = "cannot open /dev/tty: " + reason;
  return terminal;
}

void KeepFreedMemory() {
#if defined(__GLIBC__)
  // Blocks of any size from the heap, and the heap never trimmed: what one
  // picture's decoding frees, its mapping and writing reuse.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

// A terminal's window belongs to the shell in it, which outlives the program.
bool WindowClosesAtEnd() { return false; }
void HoldWindowOpen() {}

}  // namespace qp
