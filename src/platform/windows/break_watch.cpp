// The break watch on Windows: a timer that cancels the waiting call.
#include "platform/port.h"

#include <windows.h>

namespace qp {

namespace {

// On the timer's thread: only cancels, which the system makes safe from
// any thread.
VOID CALLBACK CancelWaitingCall(PVOID thread, BOOLEAN) {
  CancelSynchronousIo(static_cast<HANDLE>(thread));
}

}  // namespace

BreakWatch::BreakWatch(bool active) {
  if (!active) return;
  // Without a handle or a timer the call can still be ended by closing the
  // window; only Ctrl-C would wait for it to return.
  thread_ = OpenThread(THREAD_TERMINATE, FALSE, GetCurrentThreadId());
  if (thread_ == nullptr) return;
  HANDLE timer = nullptr;
  if (CreateTimerQueueTimer(&timer, nullptr, CancelWaitingCall, thread_, kIntervalMs, kIntervalMs,
                            WT_EXECUTEINTIMERTHREAD)) {
    timer_ = timer;
  }
}

BreakWatch::~BreakWatch() {
  const DWORD saved_error = GetLastError();  // the caller is about to look at it
  // INVALID_HANDLE_VALUE: waits for a cancel under way to finish.
  if (timer_ != nullptr) DeleteTimerQueueTimer(nullptr, timer_, INVALID_HANDLE_VALUE);
  if (thread_ != nullptr) CloseHandle(thread_);
  SetLastError(saved_error);
}

}  // namespace qp
