// Waits in whole milliseconds on the monotonic clock: a wait that is split
// over several polls (keys, replies, signals) ends when the first one was
// meant to, and a changed wall clock moves nothing.
#pragma once

#include <algorithm>
#include <chrono>

namespace qp {

class Deadline {
 public:
  using Clock = std::chrono::steady_clock;

  // `ms` from now; a negative `ms` is a wait without end.
  explicit Deadline(int ms)
      : unlimited_(ms < 0), end_(Clock::now() + std::chrono::milliseconds(std::max(ms, 0))) {}

  // What is left, rounded up so that a poll never returns a hair early and
  // spins; 0 once passed, -1 for a wait without end.
  int ms_left() const {
    if (unlimited_) return -1;
    const auto left = end_ - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    return static_cast<int>(
        std::min<long long>(std::chrono::ceil<std::chrono::milliseconds>(left).count(), kLongest));
  }
  bool passed() const { return ms_left() == 0; }

 private:
  static constexpr long long kLongest = 1 << 30;

  bool unlimited_;
  Clock::time_point end_;
};

// Time since a moment, in whole milliseconds rounded down.
class Stopwatch {
 public:
  using Clock = std::chrono::steady_clock;

  Stopwatch() : start_(Clock::now()) {}
  void Restart() { start_ = Clock::now(); }
  int elapsed_ms() const {
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_);
    return static_cast<int>(std::min<long long>(since.count(), 1 << 30));
  }

 private:
  Clock::time_point start_;
};

}  // namespace qp
