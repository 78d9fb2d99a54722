// An open that may take long (a share across a slow link, a device that
// answers late), made so that Ctrl-C still ends it: on a thread of its own,
// while the caller looks at the keyboard between waits. Cancelling the open
// and making it again would never finish one that always takes longer
// than the look.
#pragma once

#include <windows.h>

#include <functional>

#include "runtime/file_system.h"

namespace qp {

struct SlowOpen {
  // The open: a handle, or INVALID_HANDLE_VALUE with the system's error.
  // It runs on another thread and may outlive the caller: it owns what it
  // uses.
  std::function<HANDLE()> open;
  // Undoes what an abandoned open did, once it returns: closes the handle
  // (given with the system's last error after the open).
  std::function<void(HANDLE, DWORD)> close = [](HANDLE handle, DWORD) { CloseHandle(handle); };
  // How long each wait between looks at the keyboard is.
  DWORD look_every_ms = 50;
};

struct SlowOpenResult {
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD error = ERROR_SUCCESS;  // the system's last error after the open, success or not
  bool broken = false;          // a break came first: the open was not waited for
};

// Looks for a break first, as every file call does; without a way to see
// one (`typed` empty) the open is made here and now.
SlowOpenResult OpenUnlessBroken(SlowOpen slow, const BreakCheck& typed);

}  // namespace qp
