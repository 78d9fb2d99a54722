// The one signal table of the process, for both front ends, and the little
// state its handlers share with them (signals.cpp states the rule they
// follow).
//
// Every signal whose default action ends the process (crashes, terminating
// signals, the real-time ones) is handled here, once. What a front end
// needs done on the way out is registered while it applies: the menu's
// terminal put back as it was (ClaimSignalState), an unfinished result of
// the command line removed (RemoveOnEnd). Then the process ends by the
// signal's own default action.
//
// While a terminal is claimed, SIGINT is the keyboard's Ctrl-Break, noted
// for the terminal to take, and SIGWINCH and SIGCONT are noted too; a stop
// from outside hands the shell a cooked terminal while we are stopped.
// Without one SIGINT ends the process like the others. SIGXFSZ that a write
// of ours brings (a file-size limit) is left to that write, which then
// fails and is reported; so is SIGPIPE while a terminal is claimed, where
// without one a reader of our output gone away ends the process, as it ends
// any filter in a pipe. Sent from outside, both end the process like the
// others. A signal ignored when the table went in stays ignored unless a
// terminal is claimed.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace qp {

// Takes the shared state for the terminal on `tty_fd` whose settings at
// start were `saved`: false (and the reason in `why`) when a terminal holds
// it already or the wake-up pipe cannot be made.
bool ClaimSignalState(int tty_fd, const termios& saved, std::string& why);
// Gives it back: the wake-up pipe closed. The handlers must be removed.
void ReleaseSignalState();

// The table in place (and the stack the crash handlers run on) while
// anyone needs it, and the handlers found before it back once nobody does.
// Each install is matched by one removal.
void InstallSignalHandlers();
void RemoveSignalHandlers();

// While a result is unfinished: `path` (relative to `dir_fd`) is removed
// when a signal ends the process. -1 when it cannot be held (every slot
// taken, or the path too long): the file is then only removed on the
// ordinary ways out. The table stands while the file is held.
int RemoveOnEnd(int dir_fd, const std::string& path);
void ForgetOnEnd(int slot);

// Every signal held while it lives: while the program's mode changes no
// handler sees half a termios, and a name that exists for an instant (a
// finished result linked in, then renamed) is gone before any handler runs.
class SignalsBlocked {
 public:
  SignalsBlocked();
  ~SignalsBlocked();
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

// The mode the program runs in from now on (raw): a return
// from a stop puts it back. Set with every signal blocked.
void SetProgramMode(const termios& mode);
// The program no longer owns the terminal: handlers leave its mode alone.
void EndProgramMode();

// What takes the picture now on screen down (empty: no picture): a handler
// that gives the terminal back sends it before the restore sequence, so no
// image outlives the program or hides the shell during a stop. Longer than
// kMaxPictureRemoval is cut to nothing (a picture the handlers cannot take
// down is left as it would have been); a terminal's 256 palette entries
// set back take some 6 KiB. Set with every signal blocked.
inline constexpr std::size_t kMaxPictureRemoval = 8192;
void SetPictureRemoval(std::string_view removal);

// What the handlers noted since the last call; each clears its flag.
bool TakeInterruptSignal();  // SIGINT from outside
bool TakeResizeSignal();     // SIGWINCH
bool TakeContinueSignal();   // SIGCONT (or a stop that never happened)

// The read end of the self-pipe a handler writes to: poll() it beside the
// terminal, and drain it when it is readable.
int SignalWakeFd();
void DrainSignalWake();

}  // namespace qp
