#include "platform/port.h"
#include "platform/posix/terminal.h"

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#endif

namespace qp {

std::unique_ptr<HostTerminal> OpenHostTerminal(std::string& why) {
  std::string reason;
  std::unique_ptr<Terminal> terminal = Terminal::Open(reason);
  // Left untouched on success; a second terminal while one is open gives "cannot open /dev/tty:
  // already open".
  if (!terminal) why = "cannot open /dev/tty: " + reason;
  return terminal;
}

void TuneHeapForPictures() {
#if defined(__GLIBC__)
  // Blocks of any size from the heap, and the heap never trimmed: what one
  // picture's decoding frees, its mapping and writing reuse. One heap for
  // every thread, so that the searches and compressors of a picture's
  // threads take its large pages too (they allocate a few blocks each, so
  // sharing it costs nothing measurable, in a folder run neither).
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_ARENA_MAX, 1);
  // The heap's next 64 MiB in pages of 2 MiB where the system gives them:
  // one fault for 2 MiB instead of 512. Only pages touched are taken, so a
  // command on small files stays small.
  constexpr std::size_t kHeapStep = std::size_t{64} << 20;
  constexpr std::size_t kLargePage = std::size_t{2} << 20;
  if (void* block = malloc(kHeapStep)) {
    const std::size_t past = reinterpret_cast<std::uintptr_t>(block) % kLargePage;
    char* begin = static_cast<char*>(block) + (past ? kLargePage - past : 0);
    const std::size_t length = (kHeapStep - (begin - static_cast<char*>(block))) / kLargePage;
    madvise(begin, length * kLargePage, MADV_HUGEPAGE);
    free(block);
  }
#endif
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

// A terminal's window belongs to the shell in it, which outlives the program.
bool WindowClosesAtEnd() { return false; }
void HoldWindowOpen() {}

}  // namespace qp
