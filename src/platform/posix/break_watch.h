// Ctrl-Break during a file call that waits: on a FIFO nobody opens or
// writes, a device that never answers, a reader that stopped reading. The
// terminal is not read while such a call waits, so Ctrl-C would go unseen;
// while a watch stands, a timer interrupts the call now and then (EINTR),
// and the caller looks at the keyboard before it calls again.
#pragma once

namespace qp {

class BreakWatch {
 public:
  // active: the call about to be made may wait; otherwise this does nothing.
  explicit BreakWatch(bool active);
  ~BreakWatch();
  BreakWatch(const BreakWatch&) = delete;
  BreakWatch& operator=(const BreakWatch&) = delete;

  // How often a waiting call is interrupted, in milliseconds.
  static constexpr int kIntervalMs = 50;

 private:
  bool active_;
};

// The signal the watch's timer sends; nothing else of ours may use it.
int BreakWatchSignal();

}  // namespace qp
