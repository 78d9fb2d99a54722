#include "viewer/vga.h"

#include <string>

#include "runtime/failure.h"

namespace qp {

namespace {

// The DAC keeps six bits per component.
constexpr std::uint8_t kDacMask = 0x3F;

}  // namespace

Vga::Vga(VgaDisplay& display) : display_(display) {}

void Vga::SetMode(std::uint8_t mode) {
  mode_ = mode;
  if (mode == kGraphicsMode) {
    // The BIOS mode set clears the whole graphics memory to colour 0.
    memory_.fill(0);
    display_.EnterGraphics();
  } else if (mode == kTextMode) {
    display_.LeaveGraphics();
  }
}

void Vga::OutPort(std::uint16_t port, std::uint8_t value) {
  if (port == kDacWriteIndex) {
    write_index_ = value;
    component_ = 0;
    return;
  }
  if (port != kDacData) return;  // nothing else of the card is emulated
  Rgb& colour = dac_[write_index_];
  const std::uint8_t six_bits = value & kDacMask;
  switch (component_) {
    case 0:
      colour.red = six_bits;
      break;
    case 1:
      colour.green = six_bits;
      break;
    default:
      colour.blue = six_bits;
      break;
  }
  if (++component_ == 3) {
    // After blue the card moves on to the next register by itself; the
    // 8-bit index wraps from 255 to 0.
    component_ = 0;
    ++write_index_;
  }
}

void Vga::Refresh() { display_.ShowFrame(*this); }

void Vga::ShowPicture(const IndexedPicture& picture) {
  if (!picture.IsWhole()) {
    throw Failure(kInvalidData, "a picture of " + std::to_string(picture.width) + "x" +
                                    std::to_string(picture.height) + " pixels cannot be shown");
  }
  display_.ShowPicture(picture);
}

}  // namespace qp
