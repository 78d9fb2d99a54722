// Ctrl-Break during a file call that waits: a read of a pipe nobody writes
// to, an open or read of a device or a share that never answers. The console is not
// read while such a call waits, so Ctrl-C would go unseen; while a watch
// stands, a timer cancels the call now and then (it fails with
// ERROR_OPERATION_ABORTED), and the caller looks at the keyboard before it
// calls again.
#pragma once

namespace qp {

class BreakWatch {
 public:
  // active: the call about to be made on this thread may wait; otherwise
  // this does nothing.
  explicit BreakWatch(bool active);
  // Returns once no cancel can come any more: what follows is safe from it.
  ~BreakWatch();
  BreakWatch(const BreakWatch&) = delete;
  BreakWatch& operator=(const BreakWatch&) = delete;

  // How often a waiting call is cancelled, in milliseconds.
  static constexpr int kIntervalMs = 50;

 private:
  void* thread_ = nullptr;  // the watched thread, with the right to cancel its calls
  void* timer_ = nullptr;
};

}  // namespace qp
