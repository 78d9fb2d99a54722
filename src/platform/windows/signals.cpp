// The control handler runs on a thread of its own, the crash filter on
// whichever thread crashed: they take the lock the program's thread takes
// while it changes what is registered, and call only the registered
// functions and the system's own, which it serialises.
#include "platform/windows/signals.h"

#include <windows.h>

#include <csignal>
#include <mutex>
#include <vector>

namespace qp {

namespace {

std::mutex g_lock;
void (*g_interrupt)() = nullptr;
void (*g_put_back)() = nullptr;
struct Pending {
  std::wstring path;
  int token;
};
std::vector<Pending> g_pending;
int g_next_token = 0;
int g_users = 0;  // the console and the unfinished results
LPTOP_LEVEL_EXCEPTION_FILTER g_previous_filter = nullptr;
void (*g_previous_abort)(int) = SIG_DFL;

// What the front ends registered, on any way out; under the lock.
void RunEndingActions() {
  if (g_put_back != nullptr) g_put_back();
  for (const Pending& pending : g_pending) DeleteFileW(pending.path.c_str());
}

BOOL WINAPI OnControl(DWORD event) {
  std::lock_guard<std::mutex> lock(g_lock);
  if ((event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) && g_interrupt != nullptr) {
    g_interrupt();
    return TRUE;
  }
  // The window closes, the user logs off, or Ctrl-C ends a command: the
  // system ends us once this returns.
  RunEndingActions();
  return FALSE;
}

// On the crashing thread, which may hold the lock itself: the console goes
// back at least.
void RunEndingActionsAfterCrash() {
  std::unique_lock<std::mutex> lock(g_lock, std::try_to_lock);
  if (lock.owns_lock()) {
    RunEndingActions();
  } else if (g_put_back != nullptr) {
    g_put_back();
  }
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS* info) {
  RunEndingActionsAfterCrash();
  return g_previous_filter != nullptr ? g_previous_filter(info) : EXCEPTION_CONTINUE_SEARCH;
}

// abort() (a failed assertion, std::terminate) ends the process without
// unwinding.
void OnAbort(int sig) {
  RunEndingActionsAfterCrash();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Under the lock.
void Use() {
  if (g_users++ > 0) return;
  SetConsoleCtrlHandler(OnControl, TRUE);
  g_previous_filter = SetUnhandledExceptionFilter(OnCrash);
  g_previous_abort = std::signal(SIGABRT, OnAbort);
}

void Leave() {
  if (g_users == 0 || --g_users > 0) return;
  SetConsoleCtrlHandler(OnControl, FALSE);
  SetUnhandledExceptionFilter(g_previous_filter);
  std::signal(SIGABRT, g_previous_abort == SIG_ERR ? SIG_DFL : g_previous_abort);
}

}  // namespace

void SetConsoleOnEnd(void (*interrupt)(), void (*put_back)()) {
  std::lock_guard<std::mutex> lock(g_lock);
  const bool had = g_put_back != nullptr;
  g_interrupt = interrupt;
  g_put_back = put_back;
  if (put_back != nullptr && !had) {
    // A parent that ignores Ctrl-C passes that on to us; but here Ctrl-C is
    // the user's Ctrl-Break, and must reach the handler.
    SetConsoleCtrlHandler(nullptr, FALSE);
    Use();
  } else if (put_back == nullptr && had) {
    Leave();
  }
}

int RemoveOnEnd(const std::wstring& path) {
  std::lock_guard<std::mutex> lock(g_lock);
  Use();
  g_pending.push_back({path, g_next_token});
  return g_next_token++;
}

void ForgetOnEnd(int token) {
  std::lock_guard<std::mutex> lock(g_lock);
  const std::size_t before = g_pending.size();
  std::erase_if(g_pending, [token](const Pending& pending) { return pending.token == token; });
  if (g_pending.size() != before) Leave();
}

}  // namespace qp
