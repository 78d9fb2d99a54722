// The emulated VGA card: the mode-set service (13h graphics, 03h text), the
// DAC colour registers behind ports 3C8h/3C9h, and the 64,000 bytes of
// graphics memory at A000h. A VgaDisplay shows what the card would.
//
// Any other picture of palette indices shows through the same displays, in
// graphics mode, instead of the card's memory:
//
//   vga.SetMode(Vga::kGraphicsMode);  // the display takes the window
//   vga.ShowPicture(picture);         // width x height indices, their colours
//   ...wait for a key...
//   vga.SetMode(Vga::kTextMode);      // the window as it was
//
// It is stretched to 4:3 and centred on black like the card's picture, and
// shown again, fitted anew, when the window changes size.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "palette/indexed_picture.h"
#include "palette/lump.h"
#include "palette/rgb.h"

namespace qp {

class Vga;

// Where the card's picture goes: the terminal, or a recorder in tests.
class VgaDisplay {
 public:
  virtual ~VgaDisplay() = default;
  virtual void EnterGraphics() = 0;            // mode 13h was set
  virtual void ShowFrame(const Vga& vga) = 0;  // the card's current picture
  // Another picture in the card's place; `picture` is whole (IsWhole).
  virtual void ShowPicture(const IndexedPicture& picture) = 0;
  virtual void LeaveGraphics() = 0;  // mode 03h was set
  // Gets ready to show graphics soon, taking at most about budget_ms (a
  // terminal is asked what it can draw); returns the milliseconds spent, so
  // that a pause before the mode set can absorb the time.
  virtual int Prepare(int budget_ms) {
    (void)budget_ms;
    return 0;
  }
  // A line of CP437 text under every picture shown from now on, on the
  // window's last row (empty: none). The menu never sets one.
  // By value: a display that shows the caption keeps it.
  // NOLINTNEXTLINE(performance-unnecessary-value-param)
  virtual void SetCaption(std::string cp437) { (void)cp437; }
};

class Vga {
 public:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 200;
  static constexpr int kMemorySize = kWidth * kHeight;
  static constexpr std::uint8_t kGraphicsMode = 0x13;  // 320x200, 256 colours
  static constexpr std::uint8_t kTextMode = 0x03;      // 80x25 colour text
  static constexpr std::uint16_t kDacWriteIndex = 0x3C8;
  static constexpr std::uint16_t kDacData = 0x3C9;

  explicit Vga(VgaDisplay& display);

  void SetMode(std::uint8_t mode);                       // INT 10h, AH=0
  void OutPort(std::uint16_t port, std::uint8_t value);  // OUT dx, al
  std::uint8_t* memory() { return memory_.data(); }      // segment A000h
  const std::uint8_t* memory() const { return memory_.data(); }
  // 6 bits a component, 0..63.
  const Rgb& dac(int index) const { return dac_[index]; }
  std::uint8_t mode() const { return mode_; }
  // The real card shows its memory continuously; we show it when the
  // program next waits.
  void Refresh();
  // Shows `picture` instead of the memory until the next mode set; one
  // that is not whole is refused (error 13).
  void ShowPicture(const IndexedPicture& picture);
  // Lets the display get ready during a pause of budget_ms before a mode
  // set; returns the milliseconds that took.
  int PrepareDisplay(int budget_ms) { return display_.Prepare(budget_ms); }
  void SetCaption(std::string cp437) { display_.SetCaption(std::move(cp437)); }

 private:
  VgaDisplay& display_;
  std::array<std::uint8_t, kMemorySize> memory_{};
  ColourTable dac_{};
  std::uint8_t mode_ = kTextMode;
  std::uint8_t write_index_ = 0;
  int component_ = 0;  // which of red, green, blue the next data write sets
};

}  // namespace qp
