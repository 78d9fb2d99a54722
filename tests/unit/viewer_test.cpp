// Menu 5 from the first row of its panel to the key that ends the picture,
// on an in-memory console, a scratch folder and a recording display.
#include "ops/operations.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/text_console.h"
#include "ops/machine.h"
#include "runtime/failure.h"
#include "runtime/files.h"
#include "support/files_in.h"
#include "support/panel_rows.h"
#include "support/recording_display.h"
#include "support/scratch_dir.h"
#include "support/screen_rows.h"
#include "support/scripted_console.h"
#include "viewer/vga.h"

namespace qp {
namespace {

// A console whose user types each key only when the program waits for one,
// as a user answers what the screen asks (so a prompt's key flush finds
// nothing to drop).
std::unique_ptr<test::ScriptedConsole> Answering(std::string_view keys) {
  auto scripted = std::make_unique<test::ScriptedConsole>();
  scripted->backend.TypeWhenAsked();
  for (char key : keys) scripted->backend.Type(std::string(1, key));
  return scripted;
}

// A lump whose every colour differs, colour 0 not black, components not
// multiples of four (the two low bits must go).
std::string Lump(int seed) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) {
    bytes += static_cast<char>((i + seed * 40 + 3) & 255);
    bytes += static_cast<char>((255 - i + seed) & 255);
    bytes += static_cast<char>((i * 5 + 130 + seed) & 255);
  }
  return bytes;
}

using test::PanelContent;
const std::string kTop = test::PanelTop();
const std::string kSeparator = test::PanelSeparator();
const std::string kBottom = test::PanelBottom();

std::vector<std::string> ChoicePanel() {
  return {"",
          kTop,
          PanelContent("   Kolla in paletten"),
          kSeparator,
          PanelContent("  1. Kolla PALETTE.LMP"),
          PanelContent("  2. Kolla NEWPAL.LMP"),
          PanelContent("  3. Kolla annan fil")};
}

std::vector<std::string> Rows(const TextConsole& console, int count) {
  std::vector<std::string> rows;
  for (int row = 0; row < count; ++row) rows.push_back(test::ScreenRow(console.screen(), row));
  return rows;
}

class ViewerTest : public ::testing::Test {
 protected:
  ViewerTest() {
    scratch.WriteFile("PALETTE.LMP", Lump(0));
    scratch.WriteFile("NEWPAL.LMP", Lump(1));
  }

  // Runs the viewer with keys answered one by one.
  void Run(std::string_view keys) {
    scripted = Answering(keys);
    console = &scripted->console;
    backend = &scripted->backend;
    Machine machine{*console, files, vga};
    ViewPalette(machine);
  }

  // The screen after a successful view of `name`, row for row.
  std::vector<std::string> ShownScreen(std::string_view name) {
    std::vector<std::string> rows = ChoicePanel();
    rows.push_back(kSeparator);
    rows.push_back(PanelContent("    Palettfilens namn:  " + std::string(name)));
    rows.push_back(kBottom);
    rows.push_back("          ****5 - INITIALIZING GRAPHICS");
    return rows;
  }

  void ExpectStripesOf(const std::string& lump) {
    ASSERT_EQ(display.events(), (std::vector<std::string>{"enter", "frame", "leave"}));
    ASSERT_EQ(display.frames().size(), 1u);
    const test::RecordedFrame& frame = display.frames()[0];
    for (int i = 0; i < 256; ++i) {
      const Rgb& dac = frame.dac[i];
      // The DAC takes the top six bits of each 8-bit component.
      ASSERT_EQ(dac.red, static_cast<std::uint8_t>(lump[3 * i]) >> 2) << i;
      ASSERT_EQ(dac.green, static_cast<std::uint8_t>(lump[3 * i + 1]) >> 2) << i;
      ASSERT_EQ(dac.blue, static_cast<std::uint8_t>(lump[3 * i + 2]) >> 2) << i;
    }
    for (int y = 0; y < Vga::kHeight; ++y) {
      for (int x = 0; x < Vga::kWidth; ++x) {
        ASSERT_EQ(frame.pixel(x, y), x < 256 ? x : 0) << x << "," << y;
      }
    }
  }

  ScratchDir scratch;
  Files files = test::FilesIn(scratch.fd());
  test::RecordingDisplay display;
  Vga vga{display};
  std::unique_ptr<test::ScriptedConsole> scripted;
  TextConsole* console = nullptr;
  test::ScriptedBackend* backend = nullptr;
};

TEST_F(ViewerTest, ShowsPaletteLmpAsStripesAndReturnsOnAKey) {
  Run("1 ");
  EXPECT_EQ(Rows(*console, 11), ShownScreen("PALETTE.LMP"));
  EXPECT_EQ(console->screen().cursor_row(), 10);  // the last stage text is held
  EXPECT_EQ(console->screen().cursor_col(), 0);
  EXPECT_EQ(backend->slept_ms(), 500);
  EXPECT_TRUE(backend->script_done());
  ExpectStripesOf(Lump(0));
  EXPECT_EQ(vga.mode(), 0x03);
}

TEST_F(ViewerTest, ColumnZeroAndTheBandShowColourZeroOfThePalette) {
  Run("1 ");
  ASSERT_EQ(display.frames().size(), 1u);
  const test::RecordedFrame& frame = display.frames()[0];
  const Rgb& zero = frame.colour(0, 0);
  EXPECT_NE(zero.red + zero.green + zero.blue, 0) << "the fixture's colour 0 is not black";
  for (int x : {0, 256, 300, 319}) {
    for (int y : {0, 99, 199}) {
      EXPECT_EQ(frame.colour(x, y).red, zero.red) << x << "," << y;
      EXPECT_EQ(frame.colour(x, y).green, zero.green);
      EXPECT_EQ(frame.colour(x, y).blue, zero.blue);
    }
  }
}

TEST_F(ViewerTest, EachChoiceShowsItsFile) {
  scratch.WriteFile("mine.lmp", Lump(2));
  struct Case {
    std::string keys, name, lump;
  } cases[] = {
      // Laid out by hand: a case a line.
      // clang-format off
      {"1x", "PALETTE.LMP", Lump(0)},
      {"\rx", "PALETTE.LMP", Lump(0)},        // Enter like 1
      {"2x", "NEWPAL.LMP", Lump(1)},
      {"3mine.lmp\rx", "mine.lmp", Lump(2)},  // only the typed name shows
      {"q9\x01" "2x", "NEWPAL.LMP", Lump(1)},  // other keys are dropped silently
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    display = test::RecordingDisplay();
    Run(c.keys);
    EXPECT_EQ(Rows(*console, 11), ShownScreen(c.name));
    EXPECT_TRUE(backend->script_done());
    ExpectStripesOf(c.lump);
  }
}

TEST_F(ViewerTest, EscAtTheChoiceReturnsAtOnce) {
  Run("\x1b");
  std::vector<std::string> rows = ChoicePanel();
  rows.push_back(kBottom);
  rows.push_back("");
  EXPECT_EQ(Rows(*console, 9), rows);
  EXPECT_EQ(console->screen().cursor_row(), 7);  // on the held bottom border
  EXPECT_EQ(console->screen().cursor_col(), 0);
  EXPECT_TRUE(display.events().empty());
  EXPECT_EQ(backend->slept_ms(), 0);
}

TEST_F(ViewerTest, OpenFailureWritesTheErrorLineWaitsAndReturnsInTextMode) {
  scratch.WriteFile("LOCKED.LMP", Lump(3), 0444);  // read-only: no open for writing
  struct Case {
    std::string keys, name;
  } cases[] = {{"3X\r ", "X"}, {"3LOCKED.LMP\r ", "LOCKED.LMP"}, {"3a/b/c.lmp\r ", "a/b/c.lmp"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run(c.keys);
    // The error line overwrites the held stage 2 text from column 1; its
    // tail shows where the line is shorter.
    std::string stage = "          *2    - OPENING FILE  ";
    const std::string error = " ERROR OPENING FILE: " + c.name;
    std::string row10 = error + (error.size() < stage.size() ? stage.substr(error.size()) : "");
    row10.erase(row10.find_last_not_of(' ') + 1);
    std::vector<std::string> rows = ShownScreen(c.name);
    rows.back() = row10;
    rows.push_back("");
    EXPECT_EQ(Rows(*console, 12), rows);
    EXPECT_EQ(console->screen().cursor_row(), 11);
    EXPECT_EQ(console->screen().cursor_col(), 0);
    EXPECT_TRUE(backend->script_done()) << "one key wait after the error line";
    EXPECT_TRUE(display.events().empty()) << "nothing switched to graphics";
    EXPECT_EQ(backend->slept_ms(), 0);
  }
}

TEST_F(ViewerTest, ShortSourceEndsWith100InTextMode) {
  scratch.WriteFile("SHORT.LMP", Lump(0).substr(0, 767));
  Failure failure(0);
  try {
    Run("3SHORT.LMP\r");
    FAIL() << "no failure";
  } catch (const Failure& f) {
    failure = f;
  }
  EXPECT_EQ(failure.code(), 100);
  EXPECT_EQ(Rows(*console, 11).back(), "          **3   - READING PALETTE");
  EXPECT_TRUE(display.events().empty());
  EXPECT_TRUE(backend->script_done()) << "no key wait after the failure";
}

TEST_F(ViewerTest, BytesBeyond768AreIgnored) {
  scratch.WriteFile("LONG.LMP", Lump(4) + std::string(100, '\xAA'));
  Run("3LONG.LMP\r ");
  ExpectStripesOf(Lump(4));
}

TEST_F(ViewerTest, EmptyNameReadsStandardInput) {
  scratch.WriteFile("stdin.lmp", Lump(5));
  const int fd = open(scratch.PathOf("stdin.lmp").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  files = test::FilesIn(scratch.fd(), fd);
  Run("3\r ");
  close(fd);
  EXPECT_EQ(Rows(*console, 11), ShownScreen(""));
  ExpectStripesOf(Lump(5));
}

TEST_F(ViewerTest, AKeyTypedAheadEndsThePictureAtOnce) {
  // Every key is there before the first read: the one after the choice is
  // the one that ends the display, with no flush on the way.
  test::ScriptedConsole scripted("1z");
  Machine machine{scripted.console, files, vga};
  ViewPalette(machine);
  EXPECT_TRUE(scripted.backend.script_done());
  EXPECT_FALSE(scripted.console.KeyPressed());
  EXPECT_EQ(display.events(), (std::vector<std::string>{"enter", "frame", "leave"}));
  EXPECT_EQ(scripted.backend.slept_ms(), 500);
}

TEST_F(ViewerTest, ThePauseAbsorbsTheTimeTheDisplayTakesToGetReady) {
  struct PreparingDisplay : test::RecordingDisplay {
    int Prepare(int budget_ms) override {
      budget = budget_ms;
      return spend;
    }
    int budget = 0;
    int spend = 0;
  };
  struct Case {
    int spend;
    long slept;
  } cases[] = {{0, 500}, {120, 380}, {500, 0}, {700, 0}};
  for (const Case& c : cases) {
    PreparingDisplay preparing;
    preparing.spend = c.spend;
    Vga card(preparing);
    const auto answers = Answering("1 ");
    Machine machine{answers->console, files, card};
    ViewPalette(machine);
    EXPECT_EQ(preparing.budget, 500);
    EXPECT_EQ(answers->backend.slept_ms(), c.slept) << c.spend;
    EXPECT_EQ(preparing.events().size(), 3u);
  }
}

}  // namespace
}  // namespace qp
