// The part of the host terminal that is the same on every system: the
// waits built from the system's one step, the frames, the picture, and the
// ways a terminal goes.
#include <string>
#include <utility>

#include "platform/input_waits.h"
#include "platform/port.h"
#include "platform/screen_start.h"
#include "runtime/failure.h"

namespace qp {

void HostTerminal::Restore() {
  if (restored_) return;
  if (!gone_ && last_screen_ != nullptr) {
    try {
      Present(*last_screen_);
      if (!picture_) {
        frame_.clear();
        renderer_.Finish(*last_screen_, frame_);
        if (!frame_.empty()) WriteAll(frame_);
      }
    } catch (const Failure&) {
      // The terminal went away at the very end; restore what can be.
    }
  }
  PutBackOnce();
}

void HostTerminal::Present(const Screen& screen) {
  last_screen_ = &screen;
  // Once the terminal is gone there is nobody to show anything to; the
  // failure that reported it is already on its way up.
  if (gone_ || restored_) return;
  const bool redraw = TakeOutsideEvents();
  if (picture_) {
    // The picture covers the text screen; the renderer's copy is stale once
    // it goes, and the viewer invalidates it then.
    if (redraw) picture_();
    return;
  }
  frame_.clear();
  renderer_.Render(screen, frame_);
  WriteAll(frame_);
}

void HostTerminal::ReadInput(int timeout_ms, KeyQueue& keys) {
  CheckGone();
  WaitForKeys(timeout_ms, keys, break_, PumpInto(keys));
}

bool HostTerminal::TakeBreak() {
  if (TakeInterrupt()) break_ = true;
  return std::exchange(break_, false);
}

void HostTerminal::Sleep(int ms, KeyQueue& keys) {
  CheckGone();
  WaitOut(ms, PumpInto(keys));
}

void HostTerminal::WriteRaw(std::string_view bytes) {
  CheckGone();
  WriteAll(bytes);
  renderer_.ForgetTerminalState();
}

std::vector<std::string> HostTerminal::Query(
    std::string_view query, const std::function<bool(const std::vector<std::string>&)>& done,
    int timeout_ms, KeyQueue& keys) {
  CheckGone();
  WriteAll(query);
  std::vector<std::string> replies = CollectReplies(timeout_ms, done, PumpInto(keys));
  EndReplies(keys);
  return replies;
}

void HostTerminal::InvalidateScreen() { renderer_.Invalidate(); }

void HostTerminal::SetPicture(std::function<void()> redraw, std::string_view removal) {
  picture_ = std::move(redraw);
  KeepPictureRemoval(picture_ ? removal : std::string_view());
}

void HostTerminal::Pump(int wait_ms, KeyQueue& keys, std::vector<std::string>* replies) {
  CheckGone();
  if (TakeOutsideEvents()) Redraw();
  WaitForInput(wait_ms, replies != nullptr);
  if (TakeInterrupt()) break_ = true;
  DispatchInputs(inputs_, keys, replies, break_);
  if (TakeOutsideEvents()) Redraw();
}

WindowSize HostTerminal::FitToWindow() {
  const WindowSize size = Size();
  renderer_.Resize(size.columns, size.rows);
  return size;
}

void HostTerminal::BeginScreenAt(int row, int col, int window_rows, Screen& screen) {
  const std::string scroll = StartAtCursor(row, col, window_rows, screen);
  if (!scroll.empty()) WriteAll(scroll);
  renderer_.ForgetTerminalState();
}

void HostTerminal::Resized() {
  FitToWindow();
  // Even at the size we knew, the window may have been narrower or
  // shorter meanwhile and lost what lay beyond: draw it all again.
  renderer_.Invalidate();
}

void HostTerminal::Redraw() {
  if (picture_) {
    picture_();
  } else if (last_screen_ != nullptr) {
    Present(*last_screen_);
  }
}

void HostTerminal::PutBackOnce() {
  if (restored_) return;
  restored_ = true;
  PutBack();
}

void HostTerminal::Gone() {
  gone_ = true;
  PutBackOnce();
  throw Failure(kGeneralFailure);
}

void HostTerminal::CheckGone() const {
  if (gone_) throw Failure(kGeneralFailure);
}

InputPump HostTerminal::PumpInto(KeyQueue& keys) {
  return [this, &keys](int wait_ms, std::vector<std::string>* replies) {
    Pump(wait_ms, keys, replies);
  };
}

}  // namespace qp
