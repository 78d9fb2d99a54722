// The process entry: puts the machine together (terminal, console, files,
// VGA) and runs the program on it; with arguments, the command line instead.
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "command/command_line.h"
#include "console/text_console.h"
#include "console/typed_input.h"
#include "menu/program.h"
#include "ops/machine.h"
#include "platform/port.h"
#include "runtime/failure.h"
#include "runtime/files.h"
#include "viewer/terminal_display.h"
#include "viewer/vga.h"

namespace {

// A fault of our own that no Failure describes: general failure, as DOS
// would have ended on it.
constexpr int kInternalFault = qp::kGeneralFailure;

// Ctrl-Break ends a file call too, as DOS noticed it at file calls. The
// terminal is looked at before a call only when a millisecond has passed
// since the last look found nothing: a look before every call of a
// streaming operation took 7 % of its time, and a millisecond later is no
// later to whoever typed it.
class BreakAtFileCalls {
 public:
  explicit BreakAtFileCalls(qp::TextConsole& console) : console_(&console) {}
  bool operator()() {
    const Clock::time_point now = Clock::now();
    if (!seen_ && now - last_look_ < kInterval) return false;
    last_look_ = now;
    seen_ = console_->BreakTyped();
    return seen_;
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kInterval{1};
  qp::TextConsole* console_;
  Clock::time_point last_look_{};
  bool seen_ = false;
};

// The machine on the terminal (console, files, VGA) with `run` on it.
template <class Run>
int OnMachine(qp::HostTerminal& terminal, qp::TextConsole& console, Run run) {
  terminal.Start(console.screen(), console.keys());
  std::unique_ptr<qp::FileSystem> system = qp::OpenHostFileSystem();
  system->WatchForBreak(BreakAtFileCalls(console));
  qp::Files files(std::move(system));
  console.set_before_screen_write([&files] { files.Settle(); });
  struct Unhook {
    qp::TextConsole& console;
    ~Unhook() { console.set_before_screen_write({}); }
  } unhook{console};
  // Standard input that is this terminal is read as DOS read the keyboard:
  // as typed lines with echo.
  if (terminal.IsStandardInput()) {
    files.set_typed_input([&console] { return std::make_unique<qp::TypedInput>(console); });
  }
  const std::unique_ptr<qp::VgaDisplay> display =
      qp::MakeTerminalDisplay(terminal, console, terminal.charset());
  qp::Vga vga(*display);
  qp::Machine machine{console, files, vga};
  const int status = run(machine);
  console.Flush();
  return status;
}

int RunProgram(qp::HostTerminal& terminal, qp::TextConsole& console) {
  return OnMachine(terminal, console,
                   [](qp::Machine& machine) { return qp::ProgramMain(machine); });
}

// For `view`: the same machine around one picture; the terminal is put back
// before any failure goes on to be reported.
bool ShowOnTerminal(const std::function<void(qp::Machine&)>& show, std::string& why) {
  const std::unique_ptr<qp::HostTerminal> terminal = qp::OpenHostTerminal(why);
  if (!terminal) return false;
  qp::TextConsole console(*terminal);
  try {
    OnMachine(*terminal, console, [&](qp::Machine& machine) {
      show(machine);
      return 0;
    });
  } catch (...) {
    terminal->Restore();
    throw;
  }
  terminal->Restore();
  return true;
}

// The command line needs no terminal: it runs in pipes and scripts.
// `shown_dropped`: a file dropped on the program was shown, and the key
// that closed it closes the window too.
int RunCommandLineMain(const std::vector<std::string>& args, bool& shown_dropped) {
  // Only where pictures take megabytes: the heap's large pages would
  // take a palette's stream well past its few MiB.
  if (qp::WorksOnPictures(args)) qp::TuneHeapForPictures();
  const qp::TextStreams streams;
  const std::unique_ptr<qp::FileSystem> files = qp::OpenHostFileSystem();
  qp::CommandHost host{*files, std::cout, std::cerr, ShowOnTerminal, {}};
  host.opens_dropped_files = qp::WindowClosesAtEnd();
  try {
    const int status = qp::RunCommandLine(args, host);
    std::cout.flush();
    shown_dropped = host.viewing_dropped_file && status == 0;
    return status;
  } catch (const std::exception& fault) {
    std::cerr << "quakepal: " << fault.what() << "\n";
    return kInternalFault;
  }
}

int RunMenuMain() {
  std::string why;
  const std::unique_ptr<qp::HostTerminal> terminal = qp::OpenHostTerminal(why);
  if (!terminal) {
    std::fprintf(stderr, "quakepal: needs a terminal (%s)\n", why.c_str());
    return 1;
  }
  // Declared out here so it outlives every way out below: Restore shows its
  // screen one last time.
  qp::TextConsole console(*terminal);
  int status = 0;
  try {
    status = RunProgram(*terminal, console);
  } catch (const qp::Failure& failure) {
    // Only a terminal that went away gets here (ProgramMain reports every
    // other failure itself): nobody is left to read a report.
    status = failure.code();
  } catch (const std::exception& fault) {
    terminal->Restore();
    std::fprintf(stderr, "quakepal: %s\n", fault.what());
    return kInternalFault;
  }
  terminal->Restore();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = qp::ProgramArguments(argc, argv);
  bool shown_dropped = false;
  const int status = args.empty() ? RunMenuMain() : RunCommandLineMain(args, shown_dropped);
  // A window opened for the program alone would take its last words with it.
  if (qp::WindowClosesAtEnd() && !shown_dropped) qp::HoldWindowOpen();
  return status;
}
