// The break watch on POSIX: a timer signal without SA_RESTART.
#include "platform/port.h"

#include <signal.h>
#include <time.h>

#include <cerrno>

namespace qp {

namespace {

// Only there to interrupt: installed without SA_RESTART, so the waiting
// call returns EINTR.
void OnTick(int) {}

// SIGURG: ignored by default, so nobody else's use of it could end us, and
// nothing of ours has the sockets it is meant for.
constexpr int kBreakWatchSignal = SIGURG;

// Made once, on the first watch; a process that never waits on a FIFO or a
// device never has it.
bool g_ready = false;
bool g_failed = false;
timer_t g_timer;

bool EnsureTimer() {
  if (g_ready || g_failed) return g_ready;
  struct sigaction action {};
  action.sa_handler = OnTick;
  sigemptyset(&action.sa_mask);
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = kBreakWatchSignal;
  // Without the timer a waiting call can still be ended by the terminating
  // signals; only Ctrl-C would wait for it to return.
  g_failed = sigaction(kBreakWatchSignal, &action, nullptr) != 0 ||
             timer_create(CLOCK_MONOTONIC, &event, &g_timer) != 0;
  g_ready = !g_failed;
  return g_ready;
}

void SetTimer(long interval_ns) {
  itimerspec spec{};
  spec.it_value.tv_nsec = interval_ns;
  spec.it_interval.tv_nsec = interval_ns;
  timer_settime(g_timer, 0, &spec, nullptr);
}

}  // namespace

BreakWatch::BreakWatch(bool active) {
  if (!active || !EnsureTimer()) return;
  timer_ = &g_timer;
  SetTimer(kIntervalMs * 1000000L);
}

BreakWatch::~BreakWatch() {
  if (timer_ == nullptr) return;
  const int saved_errno = errno;  // the caller is about to look at it
  SetTimer(0);
  errno = saved_errno;
}

}  // namespace qp
