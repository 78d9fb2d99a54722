/*
 * Logs each display call by name in one shared list and copies what was shown, so the order and
 * the contents can be checked afterwards.
 */
#include "support/recording_display.h"

#include <algorithm>

namespace qp::test {

void RecordingDisplay::EnterGraphics() {
  events_.push_back("enter");
  in_graphics_ = true;
}

void RecordingDisplay::ShowFrame(const Vga& vga) {
  events_.push_back("frame");
  RecordedFrame frame;
  std::copy_n(vga.memory(), Vga::kMemorySize, frame.pixels.begin());
  // Pixels are only indices into the DAC, so a later palette change would recolour the frame
  // without this copy.
  for (int i = 0; i < 256; ++i) frame.dac[i] = vga.dac(i);
  frames_.push_back(frame);
}

void RecordingDisplay::ShowPicture(const IndexedPicture& picture) {
  events_.push_back("picture");
  pictures_.push_back(picture);
}

void RecordingDisplay::LeaveGraphics() {
  events_.push_back("leave");
  // The events stay, so ever_entered() remains true after leaving.
  in_graphics_ = false;
}

}  // namespace qp::test
