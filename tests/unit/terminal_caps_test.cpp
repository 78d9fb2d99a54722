// Finding out what the terminal draws, against fake terminals that answer
// as kitty, as sixel terminals of several kinds, as a plain terminal, or
// not at all, and that said who they are at start (or did not); and the
// terminal display's output around the picture.
#include "viewer/terminal_caps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "console/escapes.h"
#include "console/terminal_channel.h"
#include "console/text_console.h"
#include "support/scripted_console.h"
#include "support/test_name.h"
#include "viewer/cells.h"
#include "viewer/kitty.h"
#include "viewer/picture_fit.h"
#include "viewer/terminal_display.h"
#include "viewer/vga.h"

namespace qp {
namespace {

// How a fake terminal answers each question it understands; an empty
// answer means it ignores that question.
struct Personality {
  std::vector<std::string> kitty;  // to the graphics query (before DA1)
  std::string da1;                 // empty: answers nothing at all
  std::string version;             // its XTVERSION answer at start, if any
  TerminalEnvironment environment{"xterm-256color", false, false, "", ""};
  std::string registers;               // to XTSMGRAPHICS read
  std::string grant;                   // to XTSMGRAPHICS set 256
  std::vector<std::string> geometry;   // to XTSMGRAPHICS read the geometries
  std::vector<std::string> cell_size;  // to CSI 16 t and CSI 14 t
  bool kitty_after_da1 = false;        // answers the graphics query late
  WindowSize size{80, 25, 800, 500};
  std::string da2;                   // its secondary attributes at start, if any
  std::vector<std::string> palette;  // to the palette query, entry by entry
};

class FakeTerminal : public TerminalChannel {
 public:
  explicit FakeTerminal(Personality p) : size(p.size), p_(std::move(p)), facts_(p_.environment) {
    // What it answered at start.
    if (!p_.version.empty()) facts_.Take("\x1bP>|" + p_.version + "\x1b\\");
    if (!p_.da2.empty()) facts_.Take(p_.da2);
    if (!p_.da1.empty()) facts_.Take(p_.da1);
  }

  void WriteRaw(std::string_view bytes) override { written += bytes; }

  std::vector<std::string> Query(std::string_view query,
                                 const std::function<bool(const std::vector<std::string>&)>& done,
                                 int timeout_ms, KeyQueue& keys) override {
    queries.emplace_back(query);
    timeouts.push_back(timeout_ms);
    keys.push_back('k');  // a key typed while the terminal answers
    std::vector<std::string> replies;
    auto answer = [&](std::string_view question, const std::string& reply) {
      if (query.find(question) != std::string_view::npos && !reply.empty()) {
        replies.push_back(reply);
      }
    };
    if (query.find(kKittyQuery) != std::string_view::npos && !p_.kitty_after_da1) {
      for (const std::string& r : p_.kitty) replies.push_back(r);
    }
    answer(kColourRegistersQuery, p_.registers);
    for (const std::string& r : p_.geometry) answer(kSixelGeometryQuery, r);
    answer(kAsk256Registers, p_.grant);
    for (const std::string& r : p_.cell_size) answer(kCellSizeQuery, r);
    if (query.starts_with("\x1b]4;0;?")) {
      for (const std::string& r : p_.palette) replies.push_back(r);
    }
    answer(esc::kDeviceAttributesQuery, p_.da1);
    if (query.find(kKittyQuery) != std::string_view::npos && p_.kitty_after_da1) {
      for (const std::string& r : p_.kitty) replies.push_back(r);
    }
    if (!done(replies)) silent_waits += 1;  // the real one would wait timeout_ms
    return replies;
  }

  WindowSize Size() override { return size; }
  void InvalidateScreen() override { invalidated += 1; }
  void SetPicture(std::function<void()> redraw, std::string_view removal) override {
    picture = std::move(redraw);
    picture_removal = removal;
  }
  const TerminalFacts& Facts() override { return facts_; }

  WindowSize size;  // the window now
  std::string written;
  std::vector<std::string> queries;
  std::vector<int> timeouts;
  int silent_waits = 0;
  int invalidated = 0;
  std::function<void()> picture;
  std::string picture_removal;

 private:
  Personality p_;
  TerminalFacts facts_;
};

const std::string kKittyOk = "\x1b_Gi=31;OK\x1b\\";
const std::string kXtermDa1 = "\x1b[?64;1;2;6;9;15;18;21;22c";
const std::string kSixelDa1 = "\x1b[?63;1;2;4;6;9;15;22c";

TEST(CapsReplies, DeviceAttributes) {
  EXPECT_EQ(esc::ParseDeviceAttributes("\x1b[?62;4;22c"), (std::vector<int>{62, 4, 22}));
  EXPECT_EQ(esc::ParseDeviceAttributes("\x9b?1;2c"), (std::vector<int>{1, 2}));
  EXPECT_FALSE(esc::ParseDeviceAttributes("\x1b[>1;10;0c"));  // DA2 is no DA1
  EXPECT_FALSE(esc::ParseDeviceAttributes("\x1b[?1;x;2c"));
  EXPECT_FALSE(esc::ParseDeviceAttributes("\x1b[12;4R"));
}

TEST(CapsReplies, KittyReply) {
  EXPECT_EQ(ParseKittyReply(kKittyOk), true);
  EXPECT_EQ(ParseKittyReply("\x1b_Gi=31;ENODATA:Insufficient image data\x1b\\"), false);
  EXPECT_EQ(ParseKittyReply("\x1b_Gi=31,p=2;OK\x1b\\"), true);
  EXPECT_FALSE(ParseKittyReply("\x1b_Gi=7;OK\x1b\\"));  // someone else's image
  EXPECT_FALSE(ParseKittyReply("\x1b_Gi=310;OK\x1b\\"));
  EXPECT_FALSE(ParseKittyReply("\x1bP1$r0m\x1b\\"));
}

TEST(CapsReplies, ColourRegistersAndCellSize) {
  EXPECT_EQ(ParseColourRegisters("\x1b[?1;0;256S"), 256);
  EXPECT_EQ(ParseColourRegisters("\x1b[?1;0;16S"), 16);
  EXPECT_FALSE(ParseColourRegisters("\x1b[?1;3;0S"));    // failure status
  EXPECT_FALSE(ParseColourRegisters("\x1b[?2;0;1;2S"));  // geometry, not colours
  const auto cell = ParseCellSize("\x1b[6;20;10t");
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->width, 10);
  EXPECT_EQ(cell->height, 20);
  EXPECT_FALSE(ParseCellSize("\x1b[4;500;800t"));  // window size, not cells
  const WindowSize window{80, 25, 0, 0};
  const auto from_area = ParseTextAreaSize("\x1b[4;500;800t", window);
  ASSERT_TRUE(from_area);
  EXPECT_EQ(from_area->width, 10);
  EXPECT_EQ(from_area->height, 20);
  EXPECT_FALSE(ParseTextAreaSize("\x1b[6;20;10t", window));
  EXPECT_FALSE(ParseTextAreaSize("\x1b[4;0;800t", window));
  EXPECT_FALSE(ParseTextAreaSize("\x1b[4;500;800t", WindowSize{0, 25, 0, 0}));
  EXPECT_FALSE(ParseCellSize("\x1b[6;0;10t"));
}

TEST(CapsReplies, SixelGeometry) {
  struct Case {
    const char* reply;
    std::optional<PixelSize> size;
  } cases[] = {
      {"\x1b[?2;0;1000;910S", PixelSize{1000, 910}},  // width first
      {"\x9b?2;0;800;600S", PixelSize{800, 600}},
      {"\x1b[?2;3S", std::nullopt},      // xterm without sixel: failure
      {"\x1b[?1;3;0S", std::nullopt},    // mlterm's failure, named as colours
      {"\x1b[?1;0;256S", std::nullopt},  // colours, not geometry
      {"\x1b[?2;0;0;600S", std::nullopt},
      {"\x1b[?2;0;1000S", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto size = ParseSixelGeometry(c.reply);
    EXPECT_EQ(size.has_value(), c.size.has_value()) << c.reply + 1;
    if (size && c.size) {
      EXPECT_EQ(size->width, c.size->width);
      EXPECT_EQ(size->height, c.size->height);
    }
  }
}

struct CapsCase {
  const char* name;
  Personality terminal;
  Presenter presenter;
  std::vector<std::string> questions;  // each round's, sent with DA1
  int cell_width;
  int cell_height;
  bool cell_exact = false;
  int sixel_width = 0;  // the largest image said
  int sixel_height = 0;
};

Personality Answers(std::vector<std::string> kitty, std::string da1, std::string registers = "",
                    std::string grant = "") {
  Personality p;
  if (!kitty.empty()) p.version = "kitty(0.26.5)";
  p.kitty = std::move(kitty);
  p.da1 = std::move(da1);
  p.registers = std::move(registers);
  p.grant = std::move(grant);
  return p;
}

Personality LateKitty() {
  Personality p = Answers({kKittyOk}, kXtermDa1);
  p.kitty_after_da1 = true;
  return p;
}

// A terminal that would answer the graphics query (and show it, or take it
// for a title) but does not say it is one that understands it.
Personality Unnamed(std::string version,
                    TerminalEnvironment environment = {"xterm-256color", false, false, "", ""}) {
  Personality p = Answers({kKittyOk}, kXtermDa1);
  p.version = std::move(version);
  p.environment = std::move(environment);
  return p;
}

// As VTE: no pixels in the window size, no cell size, but the text area.
Personality TextAreaOnly() {
  Personality p = Answers({}, kXtermDa1);
  p.cell_size = {"\x1b[4;552;800t"};
  p.size = WindowSize{80, 24, 0, 0};
  return p;
}

Personality SixelWithoutPixelSize() {
  Personality p = Answers({}, kSixelDa1, "\x1b[?1;0;256S");
  p.cell_size = {"\x1b[6;17;9t"};
  p.size = WindowSize{80, 25, 0, 0};
  return p;
}

// urxvt's own palette as it answers (16-bit components, BEL ended); the
// entries listed are left unanswered.
std::vector<std::string> UrxvtPaletteAnswers(const std::vector<int>& unanswered = {}) {
  std::vector<std::string> answers;
  for (int i = 0; i < 256; ++i) {
    if (std::find(unanswered.begin(), unanswered.end(), i) != unanswered.end()) continue;
    char colour[32];
    std::snprintf(colour, sizeof colour, "rgb:%02x%02x/0000/cdcd", i, i);
    answers.push_back("\x1b]4;" + std::to_string(i) + ";" + colour + "\a");
  }
  return answers;
}

Personality Urxvt(std::vector<std::string> palette = UrxvtPaletteAnswers()) {
  Personality p = Answers({}, "\x1b[?1;2c");
  p.environment.term = "rxvt-unicode-256color";
  p.da2 = "\x1b[>85;95;0c";
  p.palette = std::move(palette);
  return p;
}

// As xterm -ti vt340: the geometry twice, current and largest.
Personality SixelXterm(std::string current, std::string largest) {
  Personality p = Answers({}, kSixelDa1, "\x1b[?1;0;1024S");
  p.geometry = {std::move(current), std::move(largest)};
  return p;
}

// As mlterm: every geometry question fails (named as colours), the cell
// size and the text area are answered.
Personality SixelMlterm() {
  Personality p = Answers({}, kSixelDa1, "\x1b[?1;0;1024S");
  p.geometry = {"\x1b[?1;3;0S", "\x1b[?1;3;0S"};
  p.cell_size = {"\x1b[6;22;10t", "\x1b[4;264;380t"};
  p.size = WindowSize{38, 12, 389, 271};
  return p;
}

Personality WithPixelsAndTextArea() {
  Personality p = Answers({}, kXtermDa1);
  p.cell_size = {"\x1b[4;552;800t"};
  return p;
}

std::vector<CapsCase> CapsCases() {
  const std::string graphics(kKittyQuery);
  const std::string sixel = std::string(kColourRegistersQuery) + std::string(kSixelGeometryQuery);
  const std::string cells(kCellSizeQuery);
  const std::string ask256(kAsk256Registers);
  return {
      // Laid out by hand: a case to a line or two.
      // clang-format off
      {"kitty", Answers({kKittyOk}, "\x1b[?62;c"), Presenter::kKitty, {graphics + cells}, 0, 0},
      // Kitty's deletion takes the picture down where an erase leaves a
      // sixel image standing.
      {"kitty graphics and sixel", Answers({kKittyOk}, kSixelDa1, "\x1b[?1;0;256S"),
       Presenter::kKitty, {graphics + sixel + cells}, 0, 0},
      {"sixel where the graphics query fails",
       Answers({"\x1b_Gi=31;EINVAL:bad\x1b\\"}, kSixelDa1, "\x1b[?1;0;256S"), Presenter::kSixel,
       {graphics + sixel + cells}, 0, 0},
      {"graphics error is no kitty", Answers({"\x1b_Gi=31;EINVAL:bad\x1b\\"}, kXtermDa1),
       Presenter::kCells, {graphics + cells}, 0, 0},
      {"OK after DA1 does not count", LateKitty(),
       Presenter::kCells, {graphics + cells}, 0, 0},
      {"known by its TERM alone", Unnamed("", {"xterm-kitty", false, false, "", ""}),
       Presenter::kKitty, {graphics + cells}, 0, 0},
      {"xterm is not asked for kitty graphics", Unnamed("XTerm(379)"), Presenter::kCells, {cells},
       0, 0},
      {"an unnamed terminal is not asked", Unnamed(""), Presenter::kCells, {cells}, 0, 0},
      {"tmux is never asked, whatever runs outside",
       Unnamed("kitty(0.26.5)", {"tmux-256color", true, false, "", ""}),
       Presenter::kCells, {cells}, 0, 0},
      {"GNU screen is never asked", Unnamed("", {"screen.xterm-kitty", false, true, "", ""}),
       Presenter::kCells, {cells}, 0, 0},
      {"sixel with 256 registers", Answers({}, kSixelDa1, "\x1b[?1;0;256S"), Presenter::kSixel,
       {sixel + cells}, 0, 0},
      {"sixel with 1024 registers", Answers({}, kSixelDa1, "\x1b[?1;0;1024S"), Presenter::kSixel,
       {sixel + cells}, 0, 0},
      {"sixel granting 256", Answers({}, kSixelDa1, "\x1b[?1;0;16S", "\x1b[?1;0;256S"),
       Presenter::kSixel, {sixel + cells, ask256}, 0, 0},
      {"sixel refusing 256", Answers({}, kSixelDa1, "\x1b[?1;0;16S", "\x1b[?1;3;0S"),
       Presenter::kCells, {sixel + cells, ask256}, 0, 0},
      {"sixel ignoring the register questions", Answers({}, kSixelDa1), Presenter::kSixel,
       {sixel + cells}, 0, 0},
      {"sixel without pixel size", SixelWithoutPixelSize(),
       Presenter::kSixel, {sixel + cells}, 9, 17, true},
      {"sixel geometry", SixelXterm("\x1b[?2;0;1000;910S", "\x1b[?2;0;1000;910S"),
       Presenter::kSixel, {sixel + cells}, 0, 0, false, 1000, 910},
      {"the smaller geometry, in either order",
       SixelXterm("\x1b[?2;0;1200;600S", "\x1b[?2;0;1000;1000S"),
       Presenter::kSixel, {sixel + cells}, 0, 0, false, 1000, 600},
      {"sixel geometry failing, the cell said", SixelMlterm(),
       Presenter::kSixel, {sixel + cells}, 10, 22, true, 0, 0},
      {"plain terminal", Answers({}, kXtermDa1), Presenter::kCells, {cells}, 0, 0},
      {"cells sized by the text area", TextAreaOnly(), Presenter::kCells, {cells}, 10, 23},
      // The window's own pixels measure the cell better than a text area
      // asked once.
      {"the text area beside the window's pixels", WithPixelsAndTextArea(), Presenter::kCells,
       {cells}, 0, 0},
      {"no answer at start: nothing asked", Answers({kKittyOk}, ""), Presenter::kCells, {}, 0,
       0},
      {"urxvt: its palette asked", Urxvt(), Presenter::kCells, {cells, PaletteQuery()}, 0, 0},
      // clang-format on
  };
}

// A case reads as its name where a test lists its parameter.
void PrintTo(const CapsCase& c, std::ostream* out) { *out << c.name; }

class AskTerminalCapsCase : public testing::TestWithParam<CapsCase> {};

TEST_P(AskTerminalCapsCase, PicksTheBestPresenterTheTerminalAnswersFor) {
  const CapsCase& c = GetParam();
  FakeTerminal terminal(c.terminal);
  KeyQueue keys{'x'};
  const TerminalCaps caps = AskTerminalCaps(terminal, keys, 500);
  EXPECT_EQ(caps.presenter, c.presenter);
  EXPECT_EQ(caps.cell_width_px, c.cell_width);
  EXPECT_EQ(caps.cell_height_px, c.cell_height);
  EXPECT_EQ(caps.cell_exact, c.cell_exact);
  EXPECT_EQ(caps.sixel_max_width_px, c.sixel_width);
  EXPECT_EQ(caps.sixel_max_height_px, c.sixel_height);
  ASSERT_EQ(terminal.queries.size(), c.questions.size());
  for (std::size_t i = 0; i < c.questions.size(); ++i) {
    EXPECT_EQ(terminal.queries[i], c.questions[i] + std::string(esc::kDeviceAttributesQuery));
  }
  // Typed keys stay in the queue, after those already waiting.
  ASSERT_EQ(keys.size(), terminal.queries.size() + 1);
  EXPECT_EQ(keys.front(), 'x');
  for (int t : terminal.timeouts) {
    EXPECT_GT(t, 0);
    EXPECT_LE(t, 500) << "no question waits beyond the pause";
  }
  EXPECT_EQ(terminal.silent_waits, 0) << "every question ends with the DA1 answer";
}

INSTANTIATE_TEST_SUITE_P(Terminals, AskTerminalCapsCase, testing::ValuesIn(CapsCases()),
                         [](const auto& info) { return test::TestName(info.param.name); });

TEST(CapsReplies, PaletteEntry) {
  const auto entry = ParsePaletteEntry("\x1b]4;17;rgb:0000/0000/5f5f\a");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->index, 17);
  EXPECT_EQ(entry->colour, "rgb:0000/0000/5f5f");
  EXPECT_EQ(ParsePaletteEntry("\x1b]4;255;#eeeeee\x1b\\")->index, 255);
  for (const char* reply : {"\x1b]4;256;rgb:00/00/00\a", "\x1b]4;;rgb:00/00/00\a",
                            "\x1b]4;1;rgb:00/00/00", "\x1b]4;1;\a", "\x1b]4;1x;rgb:0/0/0\a",
                            // Nothing that would end the sequence it is sent back in.
                            "\x1b]4;1;rgb:00/00/00\x1b[2J\a", "\x1b]4;1;red;2;blue\a",
                            "\x1b]11;rgb:0000/0000/0000\a"}) {
    EXPECT_FALSE(ParsePaletteEntry(reply)) << reply + 1;
  }
}

// urxvt's picture is drawn in its own palette entries, which it must have
// said in full to have them put back; within a multiplexer it is not asked.
TEST(AskTerminalCaps, KeepsUrxvtsPaletteOnlyWhenItSaidEveryEntry) {
  struct Case {
    const char* name;
    Personality terminal;
    bool kept;
  };
  Personality in_tmux = Urxvt();
  in_tmux.environment.in_tmux = true;
  std::vector<std::string> twice = UrxvtPaletteAnswers({200});
  twice.push_back(twice.front());
  const Case cases[] = {
      {"every entry said", Urxvt(), true},
      {"one missing", Urxvt(UrxvtPaletteAnswers({200})), false},
      {"one said twice for one missing", Urxvt(twice), false},
      {"inside tmux", in_tmux, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTerminal terminal(c.terminal);
    KeyQueue keys;
    const TerminalCaps caps = AskTerminalCaps(terminal, keys, 500);
    EXPECT_EQ(caps.direct_colour, c.terminal.environment.in_tmux)
        << "tmux converts them; urxvt's own 24-bit colours are not exact";
    if (!c.kept) {
      EXPECT_TRUE(caps.own_palette.empty());
      continue;
    }
    ASSERT_EQ(caps.own_palette.size(), 256u);
    EXPECT_EQ(caps.own_palette[0], "rgb:0000/0000/cdcd");
    EXPECT_EQ(caps.own_palette[255], "rgb:ffff/0000/cdcd");
  }
}

// ---- the terminal display around the picture -------------------------------

struct DisplayCase {
  const char* name;
  Personality terminal;
  std::string frame;    // how the picture is placed and begins
  std::string removal;  // what takes it down
};

std::string PutBackUrxvtPalette() {
  std::string out = "\x1b]4";
  for (int i = 0; i < 256; ++i) {
    char colour[32];
    std::snprintf(colour, sizeof colour, ";%d;rgb:%02x%02x/0000/cdcd", i, i, i);
    out += colour;
  }
  return out + "\a";
}

Personality WithColourTerm(Personality p, std::string colour_term) {
  p.environment.colour_term = std::move(colour_term);
  return p;
}

Personality InScreen(Personality p) {
  p.environment = {"screen", false, true, "", ""};
  return p;
}

std::vector<DisplayCase> DisplayCases() {
  const std::string erase(esc::kClearWindow);
  const std::string end_image = "\x1b\\";
  Personality kitty = Answers({kKittyOk}, kXtermDa1);
  kitty.size = WindowSize{120, 40, 1200, 800};  // 10x20 cells
  Personality big_sixel = Answers({}, kSixelDa1, "\x1b[?1;0;256S");
  big_sixel.size = WindowSize{120, 40, 1200, 800};
  Personality cell_sized = SixelWithoutPixelSize();  // 9x17 cells, 80x25
  Personality big_xterm = SixelXterm("\x1b[?2;0;1000;1000S", "\x1b[?2;0;1000;1000S");
  big_xterm.size = WindowSize{200, 80, 1204, 1044};  // 6x13 cells, a 2-pixel border
  Personality plain = Answers({}, kXtermDa1);
  plain.size = WindowSize{160, 60, 0, 0};
  Personality narrow = plain;
  narrow.size = WindowSize{80, 25, 0, 0};
  return {
      // 120x40 cells of 10x20: 107x40 of them are 4:3 to 0.3 %.
      {"kitty", kitty, "\x1b[1;7H\x1b_Ga=T,f=24,s=320,v=200,i=20816,q=2,C=1,c=107,r=40,",
       end_image + KittyDeleteImage() + erase},
      // The last row stays free: 1200x780 takes 1040x780 at pixel 80.
      {"sixel", big_sixel, "\x1b[1;9H\x1bP0;1q\"1;1;1040;780#0;2;", end_image + erase},
      // xterm takes no image over 1000x1000: 1200x1027 above the last row
      // would take 1200x900; 1000x750 at pixel 100, 138.
      {"sixel within the terminal's limit", big_xterm, "\x1b[11;17H\x1bP0;1q\"1;1;1000;750#0;2;",
       end_image + erase},
      // 720x408 above the last row: 544x408 at pixel 88 (cell 9).
      {"sixel sized by cells", cell_sized, "\x1b[1;10H\x1bP0;1q\"1;1;544;408#0;2;",
       end_image + erase},
      // 160 columns of half blocks show all 320 pixels across, in 60 rows.
      {"cells in true colour", WithColourTerm(plain, "truecolor"), "\x1b[1;1H\x1b[38;2;", erase},
      {"cells in 24bit", WithColourTerm(plain, "24bit"), "\x1b[1;1H\x1b[38;2;", erase},
      {"cells in 256 colours", plain, "\x1b[1;1H\x1b[38;5;", erase},
      // screen passes 256 colours or maps them to fewer, and says not which:
      // the last row is kept for the note, 157x59 cells of 4:3 above it.
      {"cells through screen", InScreen(plain), "\x1b[1;2H\x1b[38;5;", erase},
      // 80x25 keeps the last row for the note: 32 rows' worth of 4:3 in 24.
      {"cells in a small window", narrow, "\x1b[1;9H\x1b[38;5;", erase},
      // The entries take the picture's colours before the window is
      // blackened (in a black of no entry); they go back before the erase.
      {"urxvt in its palette entries", Urxvt(), "\x1b]4;0;rgb:00/00/00;1;rgb:00/00/00;",
       PutBackUrxvtPalette() + erase},
  };
}

TEST(TerminalDisplay, AsksOnceAndFramesThePictureForTheTerminal) {
  for (const DisplayCase& c : DisplayCases()) {
    SCOPED_TRACE(c.name);
    FakeTerminal terminal(c.terminal);
    test::ScriptedConsole scripted;
    const auto display = MakeTerminalDisplay(terminal, scripted.console, Charset::kUnicode);
    Vga vga(*display);
    EXPECT_GE(vga.PrepareDisplay(500), 0);
    const std::size_t asked = terminal.queries.size();
    EXPECT_EQ(vga.PrepareDisplay(500), 0) << "a second view asks nothing";
    EXPECT_EQ(terminal.queries.size(), asked);
    EXPECT_EQ(scripted.console.keys().size(), asked) << "typed keys reach the console";

    terminal.written.clear();
    vga.SetMode(Vga::kGraphicsMode);
    EXPECT_EQ(terminal.written, "\x1b[?25l" + std::string(esc::kClearWindow));
    terminal.written.clear();
    vga.Refresh();
    EXPECT_NE(terminal.written.find(c.frame), std::string::npos)
        << terminal.written.substr(terminal.written.find_last_of(" ") + 1, 90);
    EXPECT_EQ(terminal.picture_removal, c.removal) << "a signal can take it down";
    EXPECT_TRUE(terminal.picture);
    terminal.written.clear();
    EXPECT_EQ(terminal.invalidated, 0);
    vga.SetMode(Vga::kTextMode);
    EXPECT_EQ(terminal.written, c.removal + "\x1b[?25h");
    EXPECT_FALSE(terminal.picture);
    EXPECT_EQ(terminal.invalidated, 1) << "the text screen is drawn again in full";
  }
}

// A free resize leaves slack that no cell fills: the picture redrawn in
// the new window keeps the cells the terminal said or the first window
// showed, so it stays above the last row and 4:3.
TEST(TerminalDisplay, AFreeResizeKeepsTheCell) {
  struct Case {
    const char* name;
    Personality terminal;  // in its first window
    WindowSize resized;
    std::string frame;
  };
  Personality xterm = Answers({}, kXtermDa1);
  xterm.size = WindowSize{80, 24, 484, 316};  // 6x13 cells, a 2-pixel border
  Personality sixel_xterm = SixelXterm("\x1b[?2;0;1000;1000S", "\x1b[?2;0;1000;1000S");
  sixel_xterm.size = xterm.size;
  Personality mlterm = SixelMlterm();  // says 10x22
  // 40x12 cells with 5 and 15 pixels of slack from the start: 279 / 12
  // alone would say 23.
  mlterm.size = WindowSize{40, 12, 405, 279};
  // 41x12 cells of 6x13 with 1 and 10 pixels to spare: 170 / 12 alone
  // would say 14, and the picture would be 7 % too wide.
  const WindowSize resized{41, 12, 251, 170};
  const Case cases[] = {
      // 32x11 cells of 6x13 are 4:3 to 0.7 %.
      {"xterm", xterm, resized, "\x1b[1;5H\x1b[38;2;"},
      // 246x143 above the last row: 190x143 at pixel 28.
      {"sixel xterm", sixel_xterm, resized, "\x1b[1;5H\x1bP0;1q\"1;1;190;143#0;2;"},
      // 400x242 above the last row: 322x242 at pixel 39.
      {"mlterm", mlterm, mlterm.size, "\x1b[1;4H\x1bP0;1q\"1;1;322;242#0;2;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTerminal terminal(WithColourTerm(c.terminal, "truecolor"));
    test::ScriptedConsole scripted;
    const auto display = MakeTerminalDisplay(terminal, scripted.console, Charset::kUnicode);
    Vga vga(*display);
    vga.PrepareDisplay(500);
    vga.SetMode(Vga::kGraphicsMode);
    vga.Refresh();
    terminal.size = c.resized;
    terminal.written.clear();
    ASSERT_TRUE(terminal.picture);
    terminal.picture();  // the window changed
    EXPECT_NE(terminal.written.find(c.frame), std::string::npos)
        << terminal.written.substr(terminal.written.find_last_of(" ") + 1, 60);
    vga.SetMode(Vga::kTextMode);
  }
}

// A terminal that claims a giant window or giant cells gets a picture no
// larger than a sane window: a few MiB at most, built in moments.
TEST(TerminalDisplay, NoReportedGeometryMakesThePictureHuge) {
  Personality giant_window = Answers({}, kSixelDa1, "\x1b[?1;0;256S");
  giant_window.size = WindowSize{65535, 65535, 65535 * 20000, 65535 * 20000};
  Personality giant_cells = SixelWithoutPixelSize();
  giant_cells.cell_size = {"\x1b[6;20000;20000t"};
  Personality kitty = Answers({kKittyOk}, kXtermDa1);
  kitty.size = WindowSize{65535, 65535, 65535, 65535};
  Personality cells = Answers({}, kXtermDa1);
  cells.size = WindowSize{65535, 65535, 0, 0};
  for (const Personality& p : {giant_window, giant_cells, kitty, cells}) {
    FakeTerminal terminal(p);
    test::ScriptedConsole scripted;
    const auto display = MakeTerminalDisplay(terminal, scripted.console, Charset::kUnicode);
    Vga vga(*display);
    vga.PrepareDisplay(500);
    vga.SetMode(Vga::kGraphicsMode);
    terminal.written.clear();
    vga.Refresh();
    EXPECT_LT(terminal.written.size(), 8u << 20);
    const std::size_t raster = terminal.written.find("\"1;1;");
    if (raster != std::string::npos) {
      int width = 0, height = 0;
      ASSERT_EQ(std::sscanf(terminal.written.c_str() + raster, "\"1;1;%d;%d", &width, &height), 2);
      EXPECT_LE(width, kMaxPictureWidthPx);
      EXPECT_LE(height, kMaxPictureHeightPx);
    }
    vga.SetMode(Vga::kTextMode);
  }
}

TEST(TerminalDisplay, GraphicsWithoutAPauseStillAsksFirst) {
  FakeTerminal terminal(Answers({kKittyOk}, kXtermDa1));
  test::ScriptedConsole scripted;
  const auto display = MakeTerminalDisplay(terminal, scripted.console, Charset::kUnicode);
  Vga vga(*display);
  vga.SetMode(Vga::kGraphicsMode);
  ASSERT_EQ(terminal.queries.size(), 1u);
  EXPECT_LE(terminal.timeouts[0], 500);
  vga.Refresh();
  EXPECT_NE(terminal.written.find("\x1b_Ga=T"), std::string::npos);
}

TEST(TerminalDisplay, PictureLeftUpAtTheEndIsTakenDown) {
  FakeTerminal terminal(Answers({kKittyOk}, kXtermDa1));
  test::ScriptedConsole scripted;
  {
    const auto display = MakeTerminalDisplay(terminal, scripted.console, Charset::kUnicode);
    Vga vga(*display);
    vga.SetMode(Vga::kGraphicsMode);
    vga.Refresh();
    terminal.written.clear();
  }  // a Ctrl-Break during the key wait unwinds past the mode 03h set
  EXPECT_TRUE(terminal.written.starts_with("\x1b\\" + KittyDeleteImage()));
  EXPECT_TRUE(terminal.written.ends_with("\x1b[?25h"));
  EXPECT_EQ(terminal.invalidated, 1);
}

}  // namespace
}  // namespace qp
