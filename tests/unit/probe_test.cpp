// Finding out what the terminal draws, against fake terminals that answer
// as kitty, as sixel terminals of several kinds, as a plain terminal, or
// not at all; and the terminal display's output around the picture.
#include "viewer/probe.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/terminal_channel.h"
#include "console/text_console.h"
#include "support/scripted_console.h"
#include "viewer/kitty.h"
#include "viewer/terminal_display.h"
#include "viewer/vga.h"

namespace qp {
namespace {

// How a fake terminal answers each question it understands; an empty
// answer means it ignores that question.
struct Personality {
  std::vector<std::string> kitty;  // to the graphics query (before DA1)
  std::string da1;                 // empty: answers nothing at all
  std::string registers;           // to XTSMGRAPHICS read
  std::string grant;               // to XTSMGRAPHICS set 256
  std::string cell_size;           // to CSI 16 t
  bool kitty_after_da1 = false;    // answers the graphics query late
  // Columns, rows, then width and height in pixels: 800x500 over 80x25 makes 10x20 cells. Because
  // the default has pixels, a sixel case is only asked for its cell size when it zeroes them.
  WindowSize size{80, 25, 800, 500};
};

// Answers at once from its Personality and records what it was asked, told to write and told to
// redraw, so a test can compare exact bytes and counts without a real terminal or any waiting.
class FakeTerminal : public TerminalChannel {
 public:
  explicit FakeTerminal(Personality p) : p_(std::move(p)) {}

  void WriteRaw(std::string_view bytes) override { written += bytes; }

  // Replies are gathered in the fixed order of the code below, whatever the order in the query,
  // and `done` is called once, on the full list.
  std::vector<std::string> Query(
      std::string_view query,
      const std::function<bool(const std::vector<std::string>&)>& done, int timeout_ms,
      KeyQueue& keys) override {
    queries.emplace_back(query);
    timeouts.push_back(timeout_ms);
    // Exactly one key per query, which lets the tests check the key queue's length against the
    // number of queries.
    keys.push_back('k');  // a key typed while the terminal answers
    std::vector<std::string> replies;
    // A substring search, since one query carries several questions: the probe's own question and
    // the device attributes request behind it.
    auto answer = [&](std::string_view question, const std::string& reply) {
      if (query.find(question) != std::string_view::npos && !reply.empty()) {
        replies.push_back(reply);
      }
    };
    // The order of the replies is what matters here: this OK lands ahead of the DA1 reply, the
    // late one further down lands behind it.
    if (query.find(kKittyQuery) != std::string_view::npos && !p_.kitty_after_da1) {
      for (const std::string& r : p_.kitty) replies.push_back(r);
    }
    answer(kColourRegistersQuery, p_.registers);
    answer(kAsk256Registers, p_.grant);
    answer(kCellSizeQuery, p_.cell_size);
    answer(kDeviceAttributesQuery, p_.da1);
    if (query.find(kKittyQuery) != std::string_view::npos && p_.kitty_after_da1) {
      for (const std::string& r : p_.kitty) replies.push_back(r);
    }
    // Counts the queries whose replies left the caller unsatisfied. With an empty da1 nothing
    // closes the exchange, so this is where a silent terminal shows up.
    if (!done(replies)) silent_waits += 1;  // the real one would wait timeout_ms
    return replies;
  }

  WindowSize Size() override { return p_.size; }
  void InvalidateScreen() override { invalidated += 1; }
  void SetPicture(std::function<void()> redraw) override { picture = std::move(redraw); }
  std::string ColorTerm() override { return colour_term; }

  std::string written;
  std::vector<std::string> queries;
  std::vector<int> timeouts;
  int silent_waits = 0;
  int invalidated = 0;
  std::function<void()> picture;
  std::string colour_term;

 private:
  Personality p_;
};

const std::string kKittyOk = "\x1b_Gi=31;OK\x1b\\";
// No attribute 4 in this list, so it claims no sixel support; kSixelDa1 differs in having it.
const std::string kXtermDa1 = "\x1b[?64;1;2;6;9;15;18;21;22c";
const std::string kSixelDa1 = "\x1b[?63;1;2;4;6;9;15;22c";

TEST(ProbeParsers, DeviceAttributes) {
  EXPECT_EQ(ParseDeviceAttributes("\x1b[?62;4;22c"), (std::vector<int>{62, 4, 22}));
  // The same reply with the one-byte form of CSI, 0x9b, in place of ESC and a bracket.
  EXPECT_EQ(ParseDeviceAttributes("\x9b?1;2c"), (std::vector<int>{1, 2}));
  EXPECT_FALSE(ParseDeviceAttributes("\x1b[>1;10;0c"));  // DA2 is no DA1
  // One parameter that is no number spoils the whole reply; the good ones around it are not
  // returned.
  EXPECT_FALSE(ParseDeviceAttributes("\x1b[?1;x;2c"));
  EXPECT_FALSE(ParseDeviceAttributes("\x1b[12;4R"));
}

// The parser has three outcomes: comparing with true or false checks a verdict on our query, while
// EXPECT_FALSE checks that there is no verdict because the reply is not ours.
TEST(ProbeParsers, KittyReply) {
  EXPECT_EQ(ParseKittyReply(kKittyOk), true);
  EXPECT_EQ(ParseKittyReply("\x1b_Gi=31;ENODATA:Insufficient image data\x1b\\"), false);
  EXPECT_EQ(ParseKittyReply("\x1b_Gi=31,p=2;OK\x1b\\"), true);
  EXPECT_FALSE(ParseKittyReply("\x1b_Gi=7;OK\x1b\\"));  // someone else's image
  // The id must match as a whole: 310 merely begins with 31.
  EXPECT_FALSE(ParseKittyReply("\x1b_Gi=310;OK\x1b\\"));
  EXPECT_FALSE(ParseKittyReply("\x1bP1$r0m\x1b\\"));
}

TEST(ProbeParsers, ColourRegistersAndCellSize) {
  // The parameters are the item (1 for colour registers), the status (0 for success) and the
  // value.
  EXPECT_EQ(ParseColourRegisters("\x1b[?1;0;256S"), 256);
  EXPECT_EQ(ParseColourRegisters("\x1b[?1;0;16S"), 16);
  EXPECT_FALSE(ParseColourRegisters("\x1b[?1;3;0S"));    // failure status
  EXPECT_FALSE(ParseColourRegisters("\x1b[?2;0;1;2S"));  // geometry, not colours
  // Height comes before width in this reply, so 6;20;10 is a cell 10 wide and 20 high.
  const auto cell = ParseCellSize("\x1b[6;20;10t");
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->width, 10);
  EXPECT_EQ(cell->height, 20);
  EXPECT_FALSE(ParseCellSize("\x1b[4;500;800t"));  // window size, not cells
  // A zero dimension counts as no answer, so callers never get a cell size of 0 from a reply.
  EXPECT_FALSE(ParseCellSize("\x1b[6;0;10t"));
}

// One terminal and what the probe must conclude from it. The register count stays 0 unless sixel
// is chosen, and the cell size stays 0 unless it had to be asked for.
struct ProbeCase {
  const char* name;
  Personality terminal;
  Presenter presenter;
  int registers;
  std::vector<std::string> questions;  // sent after the first, each with DA1
  int cell_width;
  int cell_height;
};

// An argument left out stays empty, which makes the fake ignore that question.
Personality Answers(std::vector<std::string> kitty, std::string da1,
                    std::string registers = "", std::string grant = "") {
  Personality p;
  p.kitty = std::move(kitty);
  p.da1 = std::move(da1);
  p.registers = std::move(registers);
  p.grant = std::move(grant);
  return p;
}

// Differs from the plain kitty case only in the order of the replies; with no sixel in its DA1
// either, it must fall back to cells.
Personality LateKitty() {
  Personality p = Answers({kKittyOk}, kXtermDa1);
  p.kitty_after_da1 = true;
  return p;
}

Personality SixelWithoutPixelSize() {
  Personality p = Answers({}, kSixelDa1, "\x1b[?1;0;256S");
  p.cell_size = "\x1b[6;17;9t";
  p.size = WindowSize{80, 25, 0, 0};
  return p;
}

// The cases walk the decision in order. An early kitty OK wins without further questions, even
// over sixel. Sixel leads to the register question: 256 or more is enough, 16 makes the probe ask
// for 256, and a refusal means cells. A terminal that ignores the register question is still taken
// as sixel with 256.
std::vector<ProbeCase> ProbeCases() {
  return {
      {"kitty", Answers({kKittyOk}, "\x1b[?62;c"), Presenter::kKitty, 0, {}, 0, 0},
      {"kitty that also does sixel", Answers({kKittyOk}, kSixelDa1, "\x1b[?1;0;256S"),
       Presenter::kKitty, 0, {}, 0, 0},
      {"graphics error is no kitty", Answers({"\x1b_Gi=31;EINVAL:bad\x1b\\"}, kXtermDa1),
       Presenter::kCells, 0, {}, 0, 0},
      {"OK after DA1 does not count", LateKitty(),
       Presenter::kCells, 0, {}, 0, 0},
      {"sixel with 256 registers", Answers({}, kSixelDa1, "\x1b[?1;0;256S"), Presenter::kSixel,
       256, {std::string(kColourRegistersQuery)}, 0, 0},
      {"sixel with 1024 registers", Answers({}, kSixelDa1, "\x1b[?1;0;1024S"), Presenter::kSixel,
       1024, {std::string(kColourRegistersQuery)}, 0, 0},
      {"sixel granting 256", Answers({}, kSixelDa1, "\x1b[?1;0;16S", "\x1b[?1;0;256S"),
       Presenter::kSixel, 256,
       {std::string(kColourRegistersQuery), std::string(kAsk256Registers)}, 0, 0},
      {"sixel refusing 256", Answers({}, kSixelDa1, "\x1b[?1;0;16S", "\x1b[?1;3;0S"),
       Presenter::kCells, 0,
       {std::string(kColourRegistersQuery), std::string(kAsk256Registers)}, 0, 0},
      {"sixel ignoring the register questions", Answers({}, kSixelDa1), Presenter::kSixel, 256,
       {std::string(kColourRegistersQuery)}, 0, 0},
      {"sixel without pixel size", SixelWithoutPixelSize(),
       Presenter::kSixel, 256,
       {std::string(kColourRegistersQuery), std::string(kCellSizeQuery)}, 9, 17},
      {"plain terminal", Answers({}, kXtermDa1), Presenter::kCells, 0, {}, 0, 0},
      {"no answer at all", Answers({}, ""), Presenter::kCells, 0, {}, 0, 0},
  };
}

TEST(ProbeTerminal, PicksTheBestPresenterTheTerminalAnswersFor) {
  for (const ProbeCase& c : ProbeCases()) {
    SCOPED_TRACE(c.name);
    FakeTerminal terminal(c.terminal);
    KeyQueue keys{'x'};
    const TerminalCaps caps = ProbeTerminal(terminal, keys, 500);
    EXPECT_EQ(caps.presenter, c.presenter);
    EXPECT_EQ(caps.colour_registers, c.registers);
    EXPECT_EQ(caps.cell_width_px, c.cell_width);
    EXPECT_EQ(caps.cell_height_px, c.cell_height);
    // Must be an ASSERT: the loop below indexes queries by question, and a short list would be
    // read past its end. A failure here also skips the remaining cases.
    ASSERT_EQ(terminal.queries.size(), c.questions.size() + 1);
    EXPECT_EQ(terminal.queries[0],
              std::string(kKittyQuery) + std::string(kDeviceAttributesQuery));
    for (std::size_t i = 0; i < c.questions.size(); ++i) {
      EXPECT_EQ(terminal.queries[i + 1], c.questions[i] + std::string(kDeviceAttributesQuery));
    }
    // Typed keys stay in the queue, after those already waiting.
    ASSERT_EQ(keys.size(), terminal.queries.size() + 1);
    // For the case granting 256 there are three queries, so the queue holds x and then three k.
    EXPECT_EQ(keys.front(), 'x');
    for (int t : terminal.timeouts) {
      EXPECT_GT(t, 0);
      EXPECT_LE(t, 500) << "no question waits beyond the pause";
    }
    // Only a silent terminal makes the probe wait for its timeout.
    EXPECT_EQ(terminal.silent_waits, c.terminal.da1.empty() ? 1 : 0);
  }
}

// ---- the terminal display around the picture -------------------------------

struct DisplayCase {
  const char* name;
  Personality terminal;
  std::string colour_term;
  std::string frame_start;  // what the picture begins with, after the cursor home
};

std::vector<DisplayCase> DisplayCases() {
  Personality big_sixel = Answers({}, kSixelDa1, "\x1b[?1;0;256S");
  // 320x200 at 3x is 960x600. A row is 800/40 = 20 pixels, leaving 780 in height, but 4x would
  // need 1280x800 and fits neither way.
  big_sixel.size = WindowSize{120, 40, 1200, 800};  // room for 3x, less the last row
  // Less one 17-pixel row, 408 pixels of height remain, so 2x (640x400) fits and 3x does not.
  Personality cell_sized = SixelWithoutPixelSize();  // 9x17 cells, 80x25: 720x425
  Personality plain = Answers({}, kXtermDa1);
  plain.size = WindowSize{160, 50, 0, 0};
  return {
      {"kitty", Answers({kKittyOk}, kXtermDa1), "", "\x1b_Ga=T,f=24,s=320,v=200,"},
      {"sixel", big_sixel, "", "\x1bP0;1q\"1;1;960;600#0;2;"},
      {"sixel sized by cells", cell_sized, "", "\x1bP0;1q\"1;1;640;400#0;2;"},
      {"cells in true colour", plain, "truecolor", "\x1b[1;1H\x1b[38;2;"},
      {"cells in 24bit", plain, "24bit", "\x1b[1;1H\x1b[38;2;"},
      {"cells in 256 colours", plain, "", "\x1b[1;1H\x1b[38;5;"},
  };
}


TEST(TerminalDisplay, ProbesOnceAndFramesThePictureForTheTerminal) {
  for (const DisplayCase& c : DisplayCases()) {
    SCOPED_TRACE(c.name);
    FakeTerminal terminal(c.terminal);
    terminal.colour_term = c.colour_term;
    test::ScriptedConsole scripted;
    const auto display = MakeTerminalDisplay(terminal, scripted.console, Charset::kUnicode);
    Vga vga(*display);
    EXPECT_GE(vga.PrepareDisplay(500), 0);
    const std::size_t asked = terminal.queries.size();
    EXPECT_EQ(vga.PrepareDisplay(500), 0) << "a second view asks nothing";
    EXPECT_EQ(terminal.queries.size(), asked);
    // The fake types one key per query, so equal counts show that none was lost and that the probe
    // used the console's own queue.
    EXPECT_EQ(scripted.console.keys().size(), asked) << "typed keys reach the console";

    terminal.written.clear();
    vga.SetMode(0x13);
    // Cursor hidden, attributes reset, cursor home, screen cleared; the exact match also shows
    // that no picture is sent before Refresh.
    EXPECT_EQ(terminal.written, "\x1b[?25l\x1b[0m\x1b[H\x1b[2J");
    terminal.written.clear();
    vga.Refresh();
    EXPECT_TRUE(terminal.written.starts_with("\x1b[H" + c.frame_start))
        << terminal.written.substr(0, 60);
    terminal.written.clear();
    EXPECT_EQ(terminal.invalidated, 0);
    vga.SetMode(0x03);
    const std::string leave = "\x1b[0m\x1b[H\x1b[2J\x1b[?25h";
    // Only the kitty presenter must send a delete command, and it must come before the text screen
    // is restored.
    const bool kitty = c.frame_start.starts_with("\x1b_G");
    EXPECT_EQ(terminal.written, (kitty ? KittyDeleteImage() : "") + leave);
    EXPECT_EQ(terminal.invalidated, 1) << "the text screen is drawn again in full";
  }
}

TEST(TerminalDisplay, GraphicsWithoutAPauseStillAsksFirst) {
  FakeTerminal terminal(Answers({kKittyOk}, kXtermDa1));
  test::ScriptedConsole scripted;
  const auto display = MakeTerminalDisplay(terminal, scripted.console, Charset::kUnicode);
  Vga vga(*display);
  // PrepareDisplay was never called, so entering graphics mode has to run the probe itself before
  // anything can be drawn.
  vga.SetMode(0x13);
  ASSERT_EQ(terminal.queries.size(), 1u);
  EXPECT_LE(terminal.timeouts[0], 500);
  vga.Refresh();
  EXPECT_NE(terminal.written.find("\x1b_Ga=T"), std::string::npos);
}

TEST(TerminalDisplay, PictureLeftUpAtTheEndIsTakenDown) {
  // Terminal and console are declared outside the block so they outlive the display, whose
  // destruction writes to the terminal. Inside it, vga goes first, then the display it refers to.
  FakeTerminal terminal(Answers({kKittyOk}, kXtermDa1));
  test::ScriptedConsole scripted;
  {
    const auto display = MakeTerminalDisplay(terminal, scripted.console, Charset::kUnicode);
    Vga vga(*display);
    vga.SetMode(0x13);
    vga.Refresh();
    // From here on only the teardown's output is collected, so the checks below cannot be met by
    // bytes from drawing.
    terminal.written.clear();
  }  // a Ctrl-Break during the key wait unwinds past the mode 03h set
  EXPECT_TRUE(terminal.written.starts_with(KittyDeleteImage()));
  EXPECT_TRUE(terminal.written.ends_with("\x1b[?25h"));
  // Exactly one: the teardown asks for the full text redraw once, as a normal return to mode 03h
  // does.
  EXPECT_EQ(terminal.invalidated, 1);
}

}  // namespace
}  // namespace qp
