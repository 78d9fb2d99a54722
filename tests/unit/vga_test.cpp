/*
 * Drives the emulated card through port writes, mode sets and direct memory access, then checks
 * the DAC entries, the mode and what reached a recording display. Each test gets a fresh card and
 * display from the fixture. Port writes carry state from one to the next, since the current index
 * and colour component decide where a data byte lands, so their order matters.
 */
#include "viewer/vga.h"

#include <gtest/gtest.h>

#include "support/recording_display.h"

namespace qp {
namespace {

class VgaTest : public ::testing::Test {
 protected:
  // Sets one whole DAC entry. The index write comes first so that red is the next component, and
  // afterwards the write index stands at the following entry.
  void Load(int index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    vga.OutPort(Vga::kDacWriteIndex, static_cast<std::uint8_t>(index));
    vga.OutPort(Vga::kDacData, red);
    vga.OutPort(Vga::kDacData, green);
    vga.OutPort(Vga::kDacData, blue);
  }

  // Declared before the card, which is constructed with a reference to it.
  test::RecordingDisplay display;
  Vga vga{display};
};

TEST_F(VgaTest, DacIndexStepsAfterEveryThirdDataWrite) {
  vga.OutPort(Vga::kDacWriteIndex, 10);
  const std::uint8_t values[] = {1, 2, 3, 4, 5, 6, 7};
  for (std::uint8_t v : values) vga.OutPort(Vga::kDacData, v);
  EXPECT_EQ(vga.dac(10).red, 1);
  EXPECT_EQ(vga.dac(10).green, 2);
  EXPECT_EQ(vga.dac(10).blue, 3);
  EXPECT_EQ(vga.dac(11).red, 4);
  EXPECT_EQ(vga.dac(11).blue, 6);
  EXPECT_EQ(vga.dac(12).red, 7);
  EXPECT_EQ(vga.dac(12).green, 0);  // the rest of 12 not yet written
}

TEST_F(VgaTest, WritingTheIndexRestartsAtRed) {
  vga.OutPort(Vga::kDacWriteIndex, 5);
  vga.OutPort(Vga::kDacData, 9);
  vga.OutPort(Vga::kDacData, 9);
  vga.OutPort(Vga::kDacWriteIndex, 5);
  vga.OutPort(Vga::kDacData, 1);
  EXPECT_EQ(vga.dac(5).red, 1);
  // Green still holds the 9 from the interrupted round: each component is stored as it is written,
  // not when the third arrives.
  EXPECT_EQ(vga.dac(5).green, 9);
  vga.OutPort(Vga::kDacData, 2);
  vga.OutPort(Vga::kDacData, 3);
  vga.OutPort(Vga::kDacData, 4);  // index 6 now
  EXPECT_EQ(vga.dac(5).blue, 3);
  EXPECT_EQ(vga.dac(6).red, 4);
}

TEST_F(VgaTest, IndexWrapsFrom255To0) {
  vga.OutPort(Vga::kDacWriteIndex, 255);
  for (std::uint8_t v : {11, 12, 13, 21}) vga.OutPort(Vga::kDacData, v);
  EXPECT_EQ(vga.dac(255).blue, 13);
  EXPECT_EQ(vga.dac(0).red, 21);
}

TEST_F(VgaTest, DacKeepsSixBitsOfEachWrite) {
  // Values wrap modulo 64 instead of being clamped or scaled: 0xC5 is 197, and 197 - 3 * 64 = 5.
  struct Case {
    std::uint8_t written, kept;
  } cases[] = {{0, 0}, {63, 63}, {64, 0}, {65, 1}, {127, 63}, {128, 0}, {255, 63}, {0xC5, 5}};
  for (const Case& c : cases) {
    Load(1, c.written, c.written, c.written);
    EXPECT_EQ(vga.dac(1).red, c.kept) << int(c.written);
    EXPECT_EQ(vga.dac(1).green, c.kept) << int(c.written);
    EXPECT_EQ(vga.dac(1).blue, c.kept) << int(c.written);
  }
}

TEST_F(VgaTest, OtherPortsChangeNothing) {
  Load(3, 10, 20, 30);
  // Were this taken as a write index, the 40 below would replace the red of entry 3.
  vga.OutPort(0x3C7, 3);  // the read index: not emulated
  vga.OutPort(0x3C6, 0);
  vga.OutPort(Vga::kDacData, 40);
  EXPECT_EQ(vga.dac(3).red, 10);
  EXPECT_EQ(vga.dac(4).red, 40);  // the write index went on from 3 to 4
}

TEST_F(VgaTest, GraphicsModeSetClearsMemoryAndEntersGraphics) {
  vga.memory()[0] = 7;
  vga.memory()[Vga::kMemorySize - 1] = 9;
  Load(0, 10, 20, 30);
  vga.SetMode(0x13);
  EXPECT_EQ(vga.mode(), 0x13);
  for (int p = 0; p < Vga::kMemorySize; ++p) ASSERT_EQ(vga.memory()[p], 0) << p;
  EXPECT_EQ(vga.dac(0).green, 20);  // the DAC is left alone by the mode set
  EXPECT_EQ(display.events(), (std::vector<std::string>{"enter"}));
}

TEST_F(VgaTest, TextModeSetLeavesGraphicsAndRefreshShowsTheFrame) {
  vga.SetMode(0x13);
  Load(2, 1, 2, 3);
  vga.memory()[5] = 2;
  vga.Refresh();
  vga.SetMode(0x03);
  EXPECT_EQ(vga.mode(), 0x03);
  EXPECT_EQ(display.events(), (std::vector<std::string>{"enter", "frame", "leave"}));
  ASSERT_EQ(display.frames().size(), 1u);
  // Memory offset 5 is column 5 of row 0, and its value 2 selects the DAC entry loaded above.
  EXPECT_EQ(display.frames()[0].pixel(5, 0), 2);
  EXPECT_EQ(display.frames()[0].colour(5, 0).blue, 3);
  EXPECT_FALSE(display.in_graphics());
}

TEST_F(VgaTest, PrepareGoesToTheDisplay) {
  struct SlowDisplay : test::RecordingDisplay {
    // Halving the budget gives a result that shows both the argument and the return value pass
    // through.
    int Prepare(int budget_ms) override { return budget_ms / 2; }
  } slow;
  Vga card(slow);
  EXPECT_EQ(card.PrepareDisplay(500), 250);
  EXPECT_EQ(vga.PrepareDisplay(500), 0);  // a display with nothing to prepare
}

}  // namespace
}  // namespace qp
