// The signal handlers of the one terminal, and the little state they share
// with it (signals.cpp states the rule they follow).
//
// Every signal whose default action ends the process (crashes, terminating
// signals, the real-time ones) puts the terminal back as it was before the
// process ends by the signal's own default action. SIGPIPE and SIGXFSZ that
// a write of ours brings are left to that write, which then fails and is
// reported; sent from outside they end the process like the others. SIGINT,
// SIGWINCH and SIGCONT are noted for the terminal to take and wake its
// poll(); a stop from outside hands the shell a cooked terminal while we
// are stopped.
#pragma once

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

// The handlers in place (and the stack the crash handlers run on), and the
// ones found before them back.
void InstallSignalHandlers();
void RemoveSignalHandlers();

// The mode the program runs in from now on (raw): a return
// from a stop puts it back. Set with every signal blocked.
void SetProgramMode(const termios& mode);
// The program no longer owns the terminal: handlers leave its mode alone.
void EndProgramMode();

// What takes the picture now on screen down (empty: no picture): a handler
// that gives the terminal back sends it before the restore sequence, so no
// image outlives the program or hides the shell during a stop. Longer than
// kMaxPictureRemoval is cut to nothing (a picture the handlers cannot take
// down is left as it would have been). Set with every signal blocked.
inline constexpr std::size_t kMaxPictureRemoval = 256;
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
