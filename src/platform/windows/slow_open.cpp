// The waiting thread and the opening one share the open's outcome; of the
// two, the one that finds the other gone is left with what was opened.
#include "platform/windows/slow_open.h"

#include <atomic>
#include <memory>
#include <utility>

namespace qp {

namespace {

enum class Stage { kOpening, kDone, kAbandoned };

struct Shared {
  SlowOpen slow;
  HANDLE handle = INVALID_HANDLE_VALUE;  // written before the stage says done
  DWORD error = ERROR_SUCCESS;
  std::atomic<Stage> stage{Stage::kOpening};
};

DWORD WINAPI RunOpen(void* argument) {
  // The thread's own reference: the waiter may be gone by the end.
  const std::unique_ptr<std::shared_ptr<Shared>> own(
      static_cast<std::shared_ptr<Shared>*>(argument));
  Shared& shared = **own;
  shared.handle = shared.slow.open();
  shared.error = GetLastError();
  const bool orphaned = shared.stage.exchange(Stage::kDone) == Stage::kAbandoned;
  if (orphaned && shared.handle != INVALID_HANDLE_VALUE)
    shared.slow.close(shared.handle, shared.error);
  return 0;
}

SlowOpenResult OpenHere(const SlowOpen& slow) {
  const HANDLE handle = slow.open();
  return SlowOpenResult{handle, GetLastError(), false};
}

// Nobody waits for the open any more: answers whether it had returned
// already, leaving what it opened to the caller then.
bool Abandon(Shared& shared) { return shared.stage.exchange(Stage::kAbandoned) == Stage::kDone; }

// Until the open returns, or a break is typed before it does.
bool WaitUnlessBroken(HANDLE thread, Shared& shared, const BreakCheck& typed) {
  for (;;) {
    if (WaitForSingleObject(thread, shared.slow.look_every_ms) == WAIT_OBJECT_0) return true;
    bool broken = false;
    try {
      broken = typed();
    } catch (...) {
      // The console went while the keyboard was looked at: the failure
      // goes up, and the open is nobody's.
      if (Abandon(shared) && shared.handle != INVALID_HANDLE_VALUE) {
        shared.slow.close(shared.handle, shared.error);
      }
      throw;
    }
    // A break just as it returned: what it opened is taken after all.
    if (broken) return Abandon(shared);
  }
}

}  // namespace

SlowOpenResult OpenUnlessBroken(SlowOpen slow, const BreakCheck& typed) {
  if (!typed) return OpenHere(slow);
  if (typed()) return SlowOpenResult{INVALID_HANDLE_VALUE, ERROR_OPERATION_ABORTED, true};
  auto shared = std::make_shared<Shared>();
  shared->slow = std::move(slow);
  auto* reference = new std::shared_ptr<Shared>(shared);
  const HANDLE thread = CreateThread(nullptr, 0, RunOpen, reference, 0, nullptr);
  if (thread == nullptr) {
    // No thread to spare: the open here, as it is.
    delete reference;
    return OpenHere(shared->slow);
  }
  const std::unique_ptr<void, decltype(&CloseHandle)> thread_kept(thread, CloseHandle);
  const bool finished = WaitUnlessBroken(thread, *shared, typed);
  if (!finished) return SlowOpenResult{INVALID_HANDLE_VALUE, ERROR_OPERATION_ABORTED, true};
  return SlowOpenResult{shared->handle, shared->error, false};
}

}  // namespace qp
