// Menu 5 in real terminals: a pseudo-terminal read back by an emulator (the
// cell picture, and detection against a peer that answers as kitty, as a
// sixel terminal, as a plain one or not at all), tmux read back cell by
// cell, GNU screen read back as text, and xterm as a VT340 under Xvfb, read
// back from a screenshot.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness/program_screen.h"
#include "e2e/harness/pty_session.h"
#include "e2e/harness/x_display.h"
#include "support/palettes.h"
#include "support/scratch_dir.h"
#include "support/test_name.h"
#include "viewer/cells.h"
#include "viewer/kitty.h"
#include "viewer/terminal_caps.h"

namespace qp::e2e {
namespace {

using test::ColourfulLump;
using Clock = std::chrono::steady_clock;

const std::string kHalfBlock = "\xE2\x96\x8C";

// Colour i as the card shows it: six bits through the DAC, spread to 0..255.
Rgb Shown(int i) {
  static const std::vector<Rgb> kShown = [] {
    const std::string lump = ColourfulLump();
    auto level = [&](int at) {
      const int six = static_cast<std::uint8_t>(lump[at]) >> 2;
      return static_cast<std::uint8_t>(std::lround(six * 255.0 / 63.0));
    };
    std::vector<Rgb> shown;
    for (int c = 0; c < 256; ++c)
      shown.push_back({level(3 * c), level(3 * c + 1), level(3 * c + 2)});
    return shown;
  }();
  return kShown[i];
}

// The colour shown at picture column x (0..319).
Rgb ShownAtColumn(int x) { return Shown(x < 256 ? x : 0); }

// The xterm colour a character cell shows for picture column x.
int XtermIndexAtColumn(int x) {
  const Rgb want = ShownAtColumn(x);
  return NearestXterm256(static_cast<std::uint8_t>(want.red), static_cast<std::uint8_t>(want.green),
                         static_cast<std::uint8_t>(want.blue));
}

// The whole menu, and all that came with it (a picture's removal) read.
bool WaitForMenuAndQuiet(PtySession& s) { return WaitForMenu(s) && s.WaitForQuiet(Millis(150)); }

bool OutputHas(const PtySession& s, std::string_view bytes) {
  return s.Output().find(bytes) != std::string::npos;
}

bool WaitForOutput(PtySession& s, std::string_view bytes, std::string_view what) {
  return s.WaitFor([&](const PtySession& p) { return OutputHas(p, bytes); }, what);
}

// After the picture: the menu on a clean screen, no half block anywhere.
void ExpectNoPictureLeft(const PtySession& s) {
  for (int row = 0; row < s.rows(); ++row) {
    EXPECT_EQ(s.Row(row).find(kHalfBlock), std::string::npos) << "row " << row << "\n"
                                                              << s.Screen();
  }
}

void LeaveProgram(PtySession& s) {
  EscEndsWithStatus0(s);
  ExpectTerminalRestored(s);
}

// The program in the folder, in a window of this size, told nothing of true
// colour.
PtyOptions InWindow(const ScratchDir& dir, int columns, int rows) {
  PtyOptions options = InFolder(dir);
  options.columns = columns;
  options.rows = rows;
  options.env["COLORTERM"] = std::nullopt;
  return options;
}

// ---- character cells, read back by the emulator ------------------------------

std::uint32_t Packed(const Rgb& c) {
  return static_cast<std::uint32_t>(c.red << 16 | c.green << 8 | c.blue);
}

// The emulator keeps a 24-bit colour it is given and says so when asked;
// inside GNU screen nobody is asked and 256 colours are safe, and a row
// below the picture says that its colours are only the nearest of them.
// 160x60 cells of 1:2 hold the 4:3 picture with all 320 pixels across.
class ViewerInPtyColours : public testing::TestWithParam<bool> {};

TEST_P(ViewerInPtyColours, CellsShowEveryStripeInTheDeepestColourTheTerminalTakes) {
  const bool in_screen = GetParam();
  PaletteFolder folder(ColourfulLump());
  PtyOptions options = InWindow(folder.dir, 160, in_screen ? 61 : 60);
  if (in_screen) options.env["STY"] = "1.pts-0.host";
  PtySession s(options);
  ASSERT_TRUE(WaitForMenuAndQuiet(s)) << s.Screen();
  s.SendKeys("5");
  ASSERT_TRUE(s.WaitForText("Kolla in paletten")) << s.Screen();
  s.SendKeys("1");
  ASSERT_TRUE(s.WaitFor(
      [](const PtySession& p) {
        return p.Cell(0, 0).text == kHalfBlock && p.Cell(59, 159).text == kHalfBlock;
      },
      "the picture over the whole window"))
      << s.Screen();
  ASSERT_TRUE(s.WaitForQuiet(Millis(150)));
  EXPECT_FALSE(s.CursorVisible());
  if (in_screen) {
    EXPECT_EQ(s.Row(60), "Färgerna är de närmaste terminalen kan visa, inte palettens egna");
  }
  for (int row : {0, 25, 59}) {
    for (int col = 0; col < 160; ++col) {
      // Cell c shows pixels 2c and 2c+1: its foreground is the left one.
      const CellInfo cell = s.Cell(row, col);
      ASSERT_EQ(cell.text, kHalfBlock) << row << "," << col;
      if (in_screen) {
        ASSERT_EQ(cell.fg, XtermIndexAtColumn(2 * col)) << row << "," << col;
      } else {
        ASSERT_EQ(cell.fg, kRgbColour) << row << "," << col;
        ASSERT_EQ(cell.fg_rgb, Packed(ShownAtColumn(2 * col))) << row << "," << col;
        ASSERT_EQ(cell.bg_rgb, Packed(ShownAtColumn(2 * col + 1))) << row << "," << col;
      }
    }
  }
  s.SendKeys("x");
  ASSERT_TRUE(WaitForMenuAndQuiet(s)) << s.Screen();
  ExpectNoPictureLeft(s);
  EXPECT_TRUE(s.CursorVisible());
  LeaveProgram(s);
}

INSTANTIATE_TEST_SUITE_P(InPty, ViewerInPtyColours, testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "GnuScreen256Colours" : "TrueColour");
});

// In 80x25 the 4:3 picture is 64 cells wide, centred on black, and a row
// below says how many stripes show; a resize shows it again, fitted to the
// new window, where every stripe shows and nothing is said.
TEST(ViewerInPty, ResizeDuringThePictureRedrawsThePicture) {
  PaletteFolder folder(ColourfulLump());
  PtySession s(InWindow(folder.dir, 80, 25));
  ASSERT_TRUE(WaitForMenuAndQuiet(s)) << s.Screen();
  s.SendKeys("51");
  ASSERT_TRUE(
      s.WaitFor([](const PtySession& p) { return p.Row(24).find("av 256") != std::string::npos; },
                "the picture in 80x25 with its note"))
      << s.Screen();
  ASSERT_TRUE(s.WaitForQuiet(Millis(150)));
  EXPECT_EQ(s.Row(24), "102 av 256 färger syns; alla syns i ett fönster på 160x60 tecken")
      << s.Screen();
  for (int row : {0, 23}) {
    EXPECT_EQ(s.Cell(row, 7).text, " ") << s.Screen();
    EXPECT_EQ(s.Cell(row, 7).bg, 0) << "black around the picture";
    EXPECT_EQ(s.Cell(row, 8).text, kHalfBlock) << s.Screen();
    EXPECT_EQ(s.Cell(row, 71).text, kHalfBlock) << s.Screen();
    EXPECT_EQ(s.Cell(row, 72).text, " ") << s.Screen();
  }
  s.Resize(160, 60);
  ASSERT_TRUE(s.WaitFor([](const PtySession& p) { return p.Cell(59, 159).text == kHalfBlock; },
                        "the picture in 160x60"))
      << s.Screen();
  ASSERT_TRUE(s.WaitForQuiet(Millis(150)));
  for (int row = 0; row < s.rows(); ++row) {
    ASSERT_EQ(s.Row(row).find("Kolla"), std::string::npos) << s.Screen();
    ASSERT_EQ(s.Row(row).find("av 256"), std::string::npos) << s.Screen();
  }
  // Cell c of 160 shows pixels 2c and 2c+1: the last stripes and the band.
  EXPECT_EQ(s.Cell(30, 100).fg_rgb, Packed(ShownAtColumn(2 * 100)));
  s.SendKeys("x");
  ASSERT_TRUE(WaitForMenuAndQuiet(s)) << s.Screen();
  ExpectNoPictureLeft(s);
  LeaveProgram(s);
}

TEST(ViewerInPty, OpenFailureStaysInTextModeAndReturnsToTheMenu) {
  PaletteFolder folder(ColourfulLump());
  PtySession s(InFolder(folder.dir));
  ASSERT_TRUE(WaitForMenuAndQuiet(s)) << s.Screen();
  s.ResetBytesReceived();
  s.SendKeys("53");
  ASSERT_TRUE(s.WaitForText("Palettfilens namn:")) << s.Screen();
  s.SendKeys("NOSUCH.LMP\r");
  ASSERT_TRUE(s.WaitForText(" ERROR OPENING FILE: NOSUCH.LMP")) << s.Screen();
  ASSERT_TRUE(s.WaitForQuiet(Millis(150)));
  EXPECT_FALSE(OutputHas(s, "\x1b[c")) << "nothing asked for graphics";
  EXPECT_TRUE(s.CursorVisible());
  s.SendKeys(" ");
  ASSERT_TRUE(WaitForMenuAndQuiet(s)) << s.Screen();
  LeaveProgram(s);
}

// Ctrl-Break during the picture's key wait, typed or as SIGINT: the picture
// is taken down and the text screen comes back as it stood before the mode
// set, "^C" on the held progress row, status 255. (DOS ended the program
// still in graphics mode.)
TEST(ViewerInPty, CtrlCWithThePictureUpBringsBackTheTextScreenWithTheBreak) {
  for (const bool by_signal : {false, true}) {
    SCOPED_TRACE(by_signal ? "SIGINT" : "Ctrl-C typed");
    PaletteFolder folder(ColourfulLump());
    PtySession s(InFolder(folder.dir));
    ASSERT_TRUE(WaitForMenuAndQuiet(s)) << s.Screen();
    s.SendKeys("51");
    ASSERT_TRUE(s.WaitFor([](const PtySession& p) { return p.Cell(0, 8).text == kHalfBlock; },
                          "the picture"))
        << s.Screen();
    ASSERT_TRUE(s.WaitForQuiet(Millis(150)));
    if (by_signal) {
      s.Kill(SIGINT);
    } else {
      s.SendKeys("\x03");
    }
    const auto status = s.WaitForExit();
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(status->Exited(255)) << status->ToString();
    ExpectNoPictureLeft(s);
    EXPECT_NE(s.Row(11).find(kMenuLast), std::string::npos) << s.Screen();
    EXPECT_NE(s.Row(21).find("Palettfilens namn:  PALETTE.LMP"), std::string::npos) << s.Screen();
    EXPECT_EQ(s.Row(23), "^C        ****5 - INITIALIZING GRAPHICS") << s.Screen();
    EXPECT_EQ(s.CursorPos(), (CursorPosition{24, 0})) << s.Screen();
    ExpectTerminalRestored(s);
  }
}

// ---- detection, against a peer that answers by hand ----------------------

struct PeerCase {
  const char* name;
  bool emulator_answers;  // the emulator answers what it knows (CPR, DA1, ...)
  std::vector<std::pair<std::string, std::string>> answers;  // and these beyond it
  std::map<std::string, std::optional<std::string>> env;
  std::string frame_marker;  // what the chosen presenter sends
  bool key_in_answer;        // a key typed between the replies ends the picture
};

std::vector<PeerCase> PeerCases() {
  const std::string kitty_version = "\x1bP>|kitty(0.26.5)\x1b\\";
  const std::string ok = "\x1b_Gi=31;OK\x1b\\";
  const std::string graphics(kKittyQuery);
  const std::string version = "\x1b[>0q";
  const std::string da1 = std::string(esc::kDeviceAttributesQuery);
  const std::string cells = "\x1b[38;2;";
  return {
      {"kitty",
       true,
       {{version, kitty_version}, {graphics, ok}},
       {},
       "\x1b_Ga=T,f=24,s=320,v=200,",
       false},
      {"kitty, a key typed meanwhile",
       true,
       {{version, kitty_version}, {graphics, ok + "z"}},
       {},
       "\x1b_Ga=T,f=24,s=320,v=200,",
       true},
      // An xterm as a VT340: sixel in its attributes, 256 registers.
      {"sixel",
       false,
       {{"\x1b[6n", "\x1b[1;1R"},
        {version, "\x1bP>|XTerm(379)\x1b\\"},
        {std::string(kColourRegistersQuery), "\x1b[?1;0;256S"},
        {da1, "\x1b[?63;1;2;4;22c"}},
       {},
       "\x1bP0;1q\"1;1;1066;800#",
       false},
      // urxvt prints an unknown string sequence's text: it gets none.
      {"urxvt", true, {}, {{"TERM", "rxvt-unicode-256color"}}, cells, false},
      {"silent", false, {}, {}, "\x1b[38;5;", false},
  };
}

// A case reads as its name where a test lists its parameter.
void PrintTo(const PeerCase& c, std::ostream* out) { *out << c.name; }

class ViewerPeer : public testing::TestWithParam<PeerCase> {};

TEST_P(ViewerPeer, DetectsWhatThePeerAnswersFor) {
  const std::vector<std::string> all_markers = {"\x1b_Ga=T", "\x1bP0;1q", kHalfBlock};
  const PeerCase& c = GetParam();
  PaletteFolder folder(ColourfulLump());
  PtyOptions options = InFolder(folder.dir);
  options.columns = 100;
  options.rows = 33;
  options.width_px = 1300;  // 13x25 cells; 1066x800 above the last row
  options.height_px = 825;
  options.answer_queries = c.emulator_answers;
  options.peer_answers = c.answers;
  for (const auto& [name, value] : c.env) options.env[name] = value;
  PtySession s(options);
  ASSERT_TRUE(WaitForMenuAndQuiet(s)) << s.Screen();
  s.ResetBytesReceived();
  s.SendKeys("51");
  ASSERT_TRUE(WaitForOutput(s, c.frame_marker, "the picture")) << s.Output().size();
  ASSERT_TRUE(s.WaitForQuiet(Millis(200)));
  const bool kitty = c.frame_marker.starts_with("\x1b_G");
  EXPECT_EQ(OutputHas(s, kKittyQuery), kitty)
      << "the graphics question only where it is understood";
  if (!kitty && !c.frame_marker.starts_with("\x1bP")) {
    EXPECT_FALSE(OutputHas(s, "\x1b_") || OutputHas(s, "\x1bP") || OutputHas(s, "\x1b]"))
        << "no string sequence for the cells";
  }
  for (const std::string& marker : all_markers) {
    if (c.frame_marker.find(marker) == std::string::npos &&
        !(marker == kHalfBlock && c.frame_marker.starts_with("\x1b[38;"))) {
      EXPECT_FALSE(OutputHas(s, marker)) << "another presenter's output too";
    }
  }
  if (!c.key_in_answer) {
    EXPECT_TRUE(s.Status() == std::nullopt) << "a reply read as Esc would have ended it";
    s.SendKeys("x");
  }
  ASSERT_TRUE(WaitForMenuAndQuiet(s)) << s.Screen();
  if (kitty) {
    EXPECT_TRUE(OutputHas(s, KittyDeleteImage()));
  }
  ExpectNoPictureLeft(s);
  // No reply reached the menu as keys: it still waits for one.
  EXPECT_TRUE(s.Status() == std::nullopt);
  LeaveProgram(s);
}

INSTANTIATE_TEST_SUITE_P(InPty, ViewerPeer, testing::ValuesIn(PeerCases()),
                         [](const auto& info) { return test::TestName(info.param.name); });

// ---- tmux, read back with capture-pane -e ------------------------------------

struct CapturedCell {
  std::string fg, bg;  // SGR colour text, e.g. "2;20;255;0"
};

// One row of `capture-pane -e` output: each half block with its colours.
std::vector<CapturedCell> ParseCapturedRow(std::string_view row) {
  std::vector<CapturedCell> cells;
  std::string fg, bg;
  for (std::size_t i = 0; i < row.size();) {
    if (row.substr(i).starts_with(kHalfBlock)) {
      cells.push_back({fg, bg});
      i += kHalfBlock.size();
      continue;
    }
    if (!row.substr(i).starts_with("\x1b[")) {
      ++i;
      continue;
    }
    const std::size_t end = row.find('m', i);
    if (end == std::string_view::npos) break;
    std::vector<std::string> fields;
    std::string field;
    for (char ch : row.substr(i + 2, end - i - 2)) {
      if (ch == ';') {
        fields.push_back(field);
        field.clear();
      } else {
        field += ch;
      }
    }
    fields.push_back(field);
    for (std::size_t f = 0; f < fields.size(); ++f) {
      if ((fields[f] == "38" || fields[f] == "48") && f + 4 < fields.size() &&
          fields[f + 1] == "2") {
        const std::string value = "2;" + fields[f + 2] + ";" + fields[f + 3] + ";" + fields[f + 4];
        (fields[f] == "38" ? fg : bg) = value;
        f += 4;
      } else if (fields[f] == "0" || fields[f].empty()) {
        fg.clear();
        bg.clear();
      }
    }
    i = end + 1;
  }
  return cells;
}

std::string TrueColour(const Rgb& c) {
  return "2;" + std::to_string(c.red) + ";" + std::to_string(c.green) + ";" +
         std::to_string(c.blue);
}

class Tmux {
 public:
  explicit Tmux(const std::string& dir) : socket_("qp-viewer-" + std::to_string(getpid())) {
    // No COLORTERM: inside tmux 24-bit colour is safe without it.
    Run(Base() + " new-session -d -x 160 -y 61 -c '" + dir + "' 'env -u COLORTERM " +
        ProgramPath() + "'");
  }
  ~Tmux() { Run(Base() + " kill-server"); }

  std::string Capture(bool escapes, int row = -1) const {
    std::string range = row < 0 ? "" : " -S " + std::to_string(row) + " -E " + std::to_string(row);
    return Run(Base() + " capture-pane -p" + (escapes ? " -e" : "") + range);
  }
  // What scrolled off the top into the pane's history.
  std::string History() const { return Run(Base() + " capture-pane -p -S - -E -1"); }
  void Keys(const std::string& keys) const { Run(Base() + " send-keys " + keys); }
  std::string PaneTitle() const { return Run(Base() + " display-message -p '#{pane_title}'"); }
  bool Alive() const {
    int status = 0;
    Run(Base() + " has-session", &status);
    return status == 0;
  }

 private:
  std::string Base() const { return "tmux -L " + socket_ + " -f /dev/null"; }
  std::string socket_;
};

// 160x61 cells hold the 4:3 picture 160 wide in the top 60 rows. The pane's
// title is the same after the picture: no question was taken for one; and
// no cleared screen went into the pane's history.
TEST(ViewerInTmux, FirstStripesAndTheBandInTrueColourAndTheTitleUntouched) {
  if (!Have("tmux")) GTEST_SKIP() << "no tmux";
  PaletteFolder folder(ColourfulLump());
  Tmux tmux(folder.dir.path());
  auto shows = [&](const std::string& text) {
    return Poll([&] { return tmux.Capture(false).find(text) != std::string::npos; });
  };
  ASSERT_TRUE(shows("Avschlutta")) << tmux.Capture(false);
  const std::string title = tmux.PaneTitle();
  tmux.Keys("5");
  ASSERT_TRUE(shows("Kolla in paletten")) << tmux.Capture(false);
  tmux.Keys("1");
  std::vector<CapturedCell> top, bottom;
  ASSERT_TRUE(Poll([&] {
    top = ParseCapturedRow(tmux.Capture(true, 0));
    bottom = ParseCapturedRow(tmux.Capture(true, 59));
    return top.size() == 160 && bottom.size() == 160;
  })) << tmux.Capture(true, 0);
  for (const auto* row : {&top, &bottom}) {
    for (int col : {0, 1, 2, 3, 64, 127, 128, 140, 159}) {
      EXPECT_EQ((*row)[col].fg, TrueColour(ShownAtColumn(2 * col))) << col;
      EXPECT_EQ((*row)[col].bg, TrueColour(ShownAtColumn(2 * col + 1))) << col;
    }
  }
  EXPECT_EQ(top[0].fg, TrueColour(Shown(0))) << "column 0 is colour 0";
  EXPECT_EQ(top[150].bg, TrueColour(Shown(0))) << "the band is colour 0";
  tmux.Keys("x");
  ASSERT_TRUE(Poll([&] {
    const std::string screen = tmux.Capture(false);
    return screen.find("Avschlutta") != std::string::npos &&
           screen.find(kHalfBlock) == std::string::npos;
  })) << tmux.Capture(false);
  EXPECT_EQ(tmux.PaneTitle(), title);
  // tmux keeps a screen erased "all" or from the corner as history.
  const std::string history = tmux.History();
  EXPECT_EQ(history.find("Avschlutta"), std::string::npos) << history;
  EXPECT_EQ(history.find(kHalfBlock), std::string::npos) << history;
  tmux.Keys("Escape");
  EXPECT_TRUE(Poll([&] { return !tmux.Alive(); })) << "the program did not end";
}

// ---- GNU screen, read back with hardcopy -------------------------------------

class GnuScreen {
 public:
  explicit GnuScreen(const ScratchDir& dir)
      : sockets_(dir.PathOf("screens")), copy_(dir.PathOf("hardcopy")) {
    // screen wants its socket folder for the user alone.
    Run("mkdir -m 700 '" + sockets_ + "'");
    Run(Base() + "-U -d -m sh -c 'cd \"" + dir.path() +
        "\" && exec env -u COLORTERM LANG=C.UTF-8 " + ProgramPath() + "'");
  }
  ~GnuScreen() { Run(Base() + "-X quit"); }

  // The window's text; with its history above it. `-X` only hands screen
  // the command, so the copy is read once screen has written it whole: there
  // and the same on two reads a moment apart.
  std::string Capture(bool history = false) const {
    std::remove(copy_.c_str());
    Run(Base() + "-X hardcopy " + (history ? "-h " : "") + "'" + copy_ + "'");
    std::string text;
    Poll(
        [&] {
          const std::string first = ReadCopy();
          std::this_thread::sleep_for(Millis(20));
          text = ReadCopy();
          return !text.empty() && text == first;
        },
        Millis(3000));
    return text;
  }
  // screen's own octal escapes: "\\033" is Esc.
  void Keys(const std::string& keys) const { Run(Base() + "-X stuff '" + keys + "'"); }
  // The window's title and the status line a program set for it.
  std::string TitleAndStatus() const { return Run(Base() + "-Q windows '%t [%h]'"); }
  bool Alive() const {
    int status = 0;
    Run(Base() + "-Q select .", &status);
    return status == 0;
  }

 private:
  std::string Base() const { return "env SCREENDIR='" + sockets_ + "' screen -S qp-viewer "; }
  std::string ReadCopy() const {
    std::string text;
    if (FILE* file = std::fopen(copy_.c_str(), "rb")) {
      char buffer[4096];
      std::size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
      std::fclose(file);
    }
    return text;
  }
  std::string sockets_;
  std::string copy_;
};

std::size_t Count(const std::string& text, const std::string& word) {
  std::size_t count = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    ++count;
  }
  return count;
}

// screen takes a graphics question for its status line and a title
// sequence for the window's title: after the picture both are as they were,
// and no cleared menu or picture went into the window's history.
TEST(ViewerInGnuScreen, TheTitleAndTheHistoryStayAsTheyWere) {
  if (!Have("screen")) GTEST_SKIP() << "no screen";
  PaletteFolder folder(ColourfulLump());
  GnuScreen screen(folder.dir);
  auto shows = [&](const std::string& text) {
    return Poll([&] { return screen.Capture().find(text) != std::string::npos; });
  };
  ASSERT_TRUE(shows("Avschlutta")) << screen.Capture();
  const std::string title = screen.TitleAndStatus();
  screen.Keys("5");
  ASSERT_TRUE(shows("Kolla in paletten")) << screen.Capture();
  screen.Keys("1");
  // Its window is too small for all the stripes: the note says so.
  ASSERT_TRUE(shows("av 256")) << screen.Capture();
  screen.Keys("x");
  ASSERT_TRUE(Poll([&] {
    const std::string text = screen.Capture();
    return text.find("Avschlutta") != std::string::npos && text.find("av 256") == std::string::npos;
  })) << screen.Capture();
  EXPECT_EQ(screen.TitleAndStatus(), title);
  const std::string all = screen.Capture(true);
  EXPECT_EQ(Count(all, "Avschlutta"), 1u) << all;
  EXPECT_EQ(all.find("av 256"), std::string::npos) << all;
  screen.Keys("\\033");
  EXPECT_TRUE(Poll([&] { return !screen.Alive(); })) << "the program did not end";
}

// ---- xterm as a VT340 under Xvfb, read back from a screenshot ---------------

bool Near(const Rgb& a, const Rgb& b) {
  return std::abs(a.red - b.red) <= 2 && std::abs(a.green - b.green) <= 2 &&
         std::abs(a.blue - b.blue) <= 2;
}

// Whether a pixel shows one of the palette's colours (within 2 levels).
class PaletteColours {
 public:
  PaletteColours() : known_(1 << 24, false) {
    for (int i = 0; i < 256; ++i) {
      const Rgb c = Shown(i);
      for (int dr = -2; dr <= 2; ++dr) {
        for (int dg = -2; dg <= 2; ++dg) {
          for (int db = -2; db <= 2; ++db) {
            const int r = c.red + dr, g = c.green + dg, b = c.blue + db;
            if (r < 0 || g < 0 || b < 0 || r > 255 || g > 255 || b > 255) continue;
            known_[static_cast<std::size_t>(r << 16 | g << 8 | b)] = true;
          }
        }
      }
    }
  }
  bool Has(const Rgb& c) const {
    return known_[static_cast<std::size_t>(c.red << 16 | c.green << 8 | c.blue)];
  }

 private:
  std::vector<bool> known_;
};

// The bounding box of the pixels in the palette's colours: the picture,
// since neither black nor the terminal's white is one of them.
std::optional<Box> FindPicture(const Screenshot& shot) {
  static const PaletteColours palette;
  const std::optional<Box> box = BoundingBox(shot, [](const Rgb& c) { return palette.Has(c); });
  // A few stray pixels are no picture.
  if (box && (box->width() < 32 || box->height() < 20)) return std::nullopt;
  return box;
}

TEST(ViewerInXterm, Vt340SixelPictureMatchesThePalette) {
  for (const char* tool : {"xterm", "Xvfb", "import", "convert"}) {
    if (!Have(tool)) GTEST_SKIP() << "no " << tool;
  }
  PaletteFolder folder(ColourfulLump());
  std::unique_ptr<Child> server;
  const auto display = StartXvfb(server);
  ASSERT_TRUE(display) << "Xvfb did not start";
  const std::string tty_file = folder.dir.PathOf("tty");
  // The tty's settings before and after the program, for the comparison.
  const std::string script = "cd '" + folder.dir.path() + "' && stty -g > before && tty > '" +
                             tty_file + "' && '" + ProgramPath() + "'; stty -g > after";
  Child xterm({"xterm", "-ti", "vt340", "-geometry", "100x40+0+0", "-e", "sh", "-c", script},
              *display);
  std::string tty;
  ASSERT_TRUE(Poll([&] {
    tty = folder.dir.Exists("tty") ? folder.dir.ReadFile("tty") : "";
    return !tty.empty() && tty.back() == '\n';
  })) << "xterm did not start";
  tty.pop_back();
  ASSERT_TRUE(Poll([&] { return InRawMode(tty); })) << "the program did not start";
  std::this_thread::sleep_for(Millis(300));
  if (!TypeInto(tty, "5")) GTEST_SKIP() << "keys cannot be typed into the tty (TIOCSTI)";
  std::this_thread::sleep_for(Millis(300));
  ASSERT_TRUE(TypeInto(tty, "1"));
  Screenshot shot;
  std::optional<Box> picture;
  ASSERT_TRUE(Poll(
      [&] {
        shot = Shoot(*display, folder.dir);
        picture = FindPicture(shot);
        return picture.has_value() && picture->width() >= 320;
      },
      Millis(15000)))
      << "no picture on the screen";
  // Let the whole image arrive, then read it again.
  std::this_thread::sleep_for(Millis(500));
  shot = Shoot(*display, folder.dir);
  picture = FindPicture(shot);
  ASSERT_TRUE(picture);
  // The monitor's 4:3, within 2 %.
  const double aspect = static_cast<double>(picture->width()) / picture->height();
  EXPECT_NEAR(aspect, 4.0 / 3.0, 4.0 / 3.0 * 0.02) << picture->width() << "x" << picture->height();
  // Each stripe in its colour, sampled at its centre, on several rows.
  int bad = 0;
  for (int row : {0, 1, 57, 100, 198, 199}) {
    const int y = picture->top + (2 * row + 1) * picture->height() / 400;
    for (int x = 0; x < 320 && bad < 10; ++x) {
      const int at = picture->left + (2 * x + 1) * picture->width() / 640;
      const Rgb got = shot.At(at, y);
      const Rgb want = ShownAtColumn(x);
      if (!Near(got, want)) {
        ++bad;
        ADD_FAILURE() << "stripe " << x << ", row " << row << ": " << got.red << "," << got.green
                      << "," << got.blue << " instead of " << want.red << "," << want.green << ","
                      << want.blue;
      }
    }
  }
  ASSERT_TRUE(TypeInto(tty, "x"));
  ASSERT_TRUE(Poll([&] { return !FindPicture(Shoot(*display, folder.dir)); }, Millis(8000)))
      << "the picture stayed after the key";
  ASSERT_TRUE(TypeInto(tty, "\x1b"));
  ASSERT_TRUE(Poll([&] { return folder.dir.Exists("after"); })) << "the program did not end";
  EXPECT_TRUE(xterm.Exited(Millis(8000)));
  EXPECT_EQ(folder.dir.ReadFile("after"), folder.dir.ReadFile("before"))
      << "terminal settings changed";
}

}  // namespace
}  // namespace qp::e2e
