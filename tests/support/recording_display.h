// A VgaDisplay that keeps what the card showed, for tests: every mode switch
// in order, and a copy of each frame (pixels and DAC) or other picture as
// it was shown.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/vga.h"

namespace qp::test {

// A display that shows nothing, where the picture is not what a test looks at.
class NoDisplay : public VgaDisplay {
 public:
  void EnterGraphics() override {}
  void ShowFrame(const Vga&) override {}
  void ShowPicture(const IndexedPicture&) override {}
  void LeaveGraphics() override {}
};

struct RecordedFrame {
  std::array<std::uint8_t, Vga::kMemorySize> pixels{};
  ColourTable dac{};

  std::uint8_t pixel(int x, int y) const { return pixels[y * Vga::kWidth + x]; }
  // The DAC colour shown at (x, y).
  const Rgb& colour(int x, int y) const { return dac[pixel(x, y)]; }
};

class RecordingDisplay : public VgaDisplay {
 public:
  void EnterGraphics() override;
  void ShowFrame(const Vga& vga) override;
  void ShowPicture(const IndexedPicture& picture) override;
  void LeaveGraphics() override;

  // "enter", "frame", "picture", "leave" in the order they happened.
  const std::vector<std::string>& events() const { return events_; }
  const std::vector<RecordedFrame>& frames() const { return frames_; }
  const std::vector<IndexedPicture>& pictures() const { return pictures_; }
  bool in_graphics() const { return in_graphics_; }
  bool ever_entered() const { return !events_.empty(); }

 private:
  std::vector<std::string> events_;
  std::vector<RecordedFrame> frames_;
  std::vector<IndexedPicture> pictures_;
  bool in_graphics_ = false;
};

}  // namespace qp::test
