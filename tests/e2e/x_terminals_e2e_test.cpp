// The program in terminal emulators under Xvfb, read back from screenshots:
// a light xterm shows the farewell as readable as the DOS screen did, also
// through tmux and GNU screen; screen's picture says its colours are only
// the nearest the terminal shows; kitty shows the picture in the monitor's
// 4:3 and takes it down when a signal ends the program (as a VT340 xterm
// does its sixel picture), a VT340 xterm shows it within its sixel limit in
// a large window, xterm and mlterm keep it 4:3 after a free resize, urxvt
// and st show every stripe in its colour in character cells (urxvt with its
// palette as it was afterwards), and no terminal shows anything of the
// questions the program asks it.
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "console/terminal_facts.h"
#include "e2e/harness/program_screen.h"
#include "e2e/harness/pty_session.h"
#include "e2e/harness/x_display.h"
#include "support/palettes.h"
#include "support/scratch_dir.h"
#include "support/test_name.h"
#include "viewer/cells.h"
#include "viewer/picture.h"
#include "viewer/terminal_caps.h"

namespace qp::e2e {
namespace {

using test::ColourfulLump;

double Luminance(const Rgb& c) {
  auto linear = [](int level) {
    const double v = level / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
}

// How well a text colour reads on a background: 1 (not at all) to 21.
double Contrast(const Rgb& a, const Rgb& b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The commonest colour in a box: the background behind its text.
Rgb Commonest(const Screenshot& shot, const Box& box) {
  std::map<int, int> counts;
  for (int y = box.top; y <= box.bottom; ++y) {
    for (int x = box.left; x <= box.right; ++x) {
      const Rgb c = shot.At(x, y);
      ++counts[c.red << 16 | c.green << 8 | c.blue];
    }
  }
  int best = 0, most = -1;
  for (const auto& [colour, count] : counts) {
    if (count > most) best = colour, most = count;
  }
  const auto component = [best](int shift) { return static_cast<std::uint8_t>(best >> shift); };
  return {component(16), component(8), component(0)};
}

bool Yellowish(const Rgb& c) { return c.red > 200 && c.green > 200 && c.blue < 80; }

// The first of the tools that is not installed. (A skip inside a helper
// would only leave the helper: the test itself must return.)
std::optional<std::string> Missing(const std::vector<std::string>& tools) {
  for (const std::string& tool : tools) {
    if (!Have(tool)) return tool;
  }
  return std::nullopt;
}

// The farewell as a light xterm shows it: the yellow name, on the DOS black
// drawn under it, reads as it did; the rows below it are white again.
void ExpectTheFarewellReadsOnWhite(const Screenshot& shot) {
  const auto name = BoundingBox(shot, Yellowish);
  ASSERT_TRUE(name) << "no yellow name on the screen";
  // The row of the name, from the window's edge to the name's end.
  const Box row{0, name->top, name->right, name->bottom};
  const Rgb background = Commonest(shot, row);
  std::optional<Rgb> yellow;
  for (int x = name->left; x <= name->right && !yellow; ++x) {
    for (int y = name->top; y <= name->bottom && !yellow; ++y) {
      if (Yellowish(shot.At(x, y))) yellow = shot.At(x, y);
    }
  }
  ASSERT_TRUE(yellow);
  EXPECT_GT(Contrast(background, Rgb{255, 255, 255}), 10.0)
      << "behind the name: " << background.red << "," << background.green << "," << background.blue;
  EXPECT_GT(Contrast(*yellow, background), 7.0) << "the name reads";
  // Well below the farewell the window is the terminal's own white again.
  const Box below{0, name->bottom + 6 * name->height(), name->right,
                  name->bottom + 8 * name->height()};
  const Rgb under = Commonest(shot, below);
  EXPECT_EQ(under, (Rgb{255, 255, 255}));
}

// The program in a black-on-white xterm, ended with Esc: the farewell.
// `prefix` runs it (a multiplexer), `env` goes to xterm and so to it.
void ExpectTheFarewellReadsInALightXterm(const PaletteFolder& folder,
                                         const std::vector<std::string>& prefix,
                                         const std::vector<std::string>& env = {}) {
  std::unique_ptr<Child> server;
  const auto display = StartXvfb(server);
  ASSERT_TRUE(display) << "Xvfb did not start";
  const std::string script = "cd '" + folder.dir.path() + "' && tty > tty && '" + ProgramPath() +
                             "'; echo done > ended; sleep 30";
  std::vector<std::string> argv = {"xterm", "-bg",       "white",      "-fg",
                                   "black", "-geometry", "100x30+0+0", "-e"};
  argv.insert(argv.end(), prefix.begin(), prefix.end());
  argv.insert(argv.end(), {"sh", "-c", script});
  Child xterm(argv, *display, -1, env);
  const auto tty = WaitForTty(folder.dir);
  ASSERT_TRUE(tty) << "xterm did not start";
  ASSERT_TRUE(Poll([&] { return InRawMode(*tty); })) << "the program did not start";
  if (!TypeInto(*tty, "\x1b")) GTEST_SKIP() << "keys cannot be typed into the tty (TIOCSTI)";
  ASSERT_TRUE(Poll([&] { return folder.dir.Exists("ended"); })) << "the program did not end";
  std::this_thread::sleep_for(Millis(300));
  ExpectTheFarewellReadsOnWhite(Shoot(*display, folder.dir));
}

// An xterm in black on white: the farewell reads as on the DOS screen.
TEST(LightXterm, TheFarewellReadsAsOnTheDosScreen) {
  if (const auto tool = Missing({"xterm", "Xvfb", "import", "convert"}))
    GTEST_SKIP() << "no " << *tool;
  PaletteFolder folder;
  ExpectTheFarewellReadsInALightXterm(folder, {});
}

// ---- tmux and GNU screen between the program and a real xterm ---------------

// A multiplexer started for one test, in a folder of the test's own, and
// ended with it: never nested in one the tests may run in.
class Multiplexer {
 public:
  Multiplexer(std::string name, const ScratchDir& dir)
      : name_(std::move(name)), sockets_(dir.PathOf("sockets")) {
    Run("mkdir -m 700 '" + sockets_ + "'");
  }
  ~Multiplexer() {
    if (name_ == "tmux") {
      Run("tmux -S '" + sockets_ + "/tmux' kill-server");
    } else {
      Run(Screen() + "-X quit");
    }
  }
  // What runs the shell command inside it, with its default settings.
  std::vector<std::string> Prefix() const {
    if (name_ == "tmux") {
      return {"env", "-u",        "TMUX",       "tmux", "-S", sockets_ + "/tmux",
              "-f",  "/dev/null", "new-session"};
    }
    return {"env", "-u", "STY", "screen", "-c", "/dev/null", "-S", "qp-x"};
  }
  std::vector<std::string> Env() const { return {"SCREENDIR=" + sockets_}; }
  // The window's text, through screen's own copy of it.
  std::string ScreenText(const ScratchDir& dir) const {
    const std::string copy = dir.PathOf("hardcopy");
    Run(Screen() + "-X hardcopy '" + copy + "'");
    std::string text;
    Poll([&] {
      text = dir.Exists("hardcopy") ? dir.ReadFile("hardcopy") : "";
      return !text.empty();
    });
    return text;
  }

 private:
  std::string Screen() const { return "env SCREENDIR='" + sockets_ + "' screen -S qp-x "; }
  std::string name_;
  std::string sockets_;
};

class FarewellInMultiplexer : public testing::TestWithParam<const char*> {};

// Neither tmux (without allow-passthrough, as it comes) nor screen answers
// the background question for itself; screen hands it on to xterm. Either
// way the farewell stands on black, as readable as outside them.
TEST_P(FarewellInMultiplexer, ReadsOnALightXterm) {
  const std::string name = GetParam();
  if (const auto tool = Missing({name, "xterm", "Xvfb", "import", "convert"}))
    GTEST_SKIP() << "no " << *tool;
  PaletteFolder folder;
  const Multiplexer multiplexer(name, folder.dir);
  ExpectTheFarewellReadsInALightXterm(folder, multiplexer.Prefix(), multiplexer.Env());
}

INSTANTIATE_TEST_SUITE_P(UnderXvfb, FarewellInMultiplexer, testing::Values("tmux", "screen"),
                         [](const auto& info) { return std::string(info.param); });

bool Colourful(const Rgb& c) {
  return std::max({c.red, c.green, c.blue}) - std::min({c.red, c.green, c.blue}) > 60;
}

// The shell command a terminal runs: the program in the palette's folder,
// its tty, its pid and then its exit status left in files there.
std::string ProgramScript(const PaletteFolder& folder) {
  return "cd '" + folder.dir.path() + "' && tty > tty && sh -c 'echo $$ > pid; exec \"$0\"' '" +
         ProgramPath() + "'; echo $? > status; sleep 30";
}

// Menu 5 then its first key: waits until the picture, at least `min_width`
// pixels wide, is on the screen. Skips where keys cannot be typed.
void OpenViewer(const std::string& tty, const std::string& display, const ScratchDir& dir,
                int min_width) {
  ASSERT_TRUE(Poll([&] { return InRawMode(tty); })) << "the program did not start";
  std::this_thread::sleep_for(Millis(300));
  if (!TypeInto(tty, "5")) GTEST_SKIP() << "keys cannot be typed into the tty (TIOCSTI)";
  std::this_thread::sleep_for(Millis(300));
  ASSERT_TRUE(TypeInto(tty, "1"));
  ASSERT_TRUE(Poll(
      [&] {
        const auto picture = BoundingBox(Shoot(display, dir), Colourful);
        return picture && picture->width() >= min_width;
      },
      Millis(15000)))
      << "no picture on the screen";
}

// A terminal started on the display running the program (`command` up to
// the shell command it runs), menu 5 opened: the terminal and its tty.
// Skips where the terminal does not start and need not, or where keys
// cannot be typed.
struct Started {
  bool always = true;  // plain X11 terminals start under any Xvfb
  std::vector<std::string> env = {};
  int min_width = 320;  // the picture's, in pixels, once it is up
};
void StartViewer(std::vector<std::string> command, const std::string& display,
                 const PaletteFolder& folder, std::unique_ptr<Child>& terminal, std::string& tty,
                 const Started& how = {}) {
  const std::string name = command.front();
  command.insert(command.end(), {"sh", "-c", ProgramScript(folder)});
  terminal = std::make_unique<Child>(command, display, -1, how.env);
  const auto started = WaitForTty(folder.dir);
  if (!started && !how.always) GTEST_SKIP() << name << " did not start here";
  ASSERT_TRUE(started) << name << " did not start";
  tty = *started;
  ASSERT_NO_FATAL_FAILURE(OpenViewer(tty, display, folder.dir, how.min_width));
}

// SIGTERM to the program: it ends by the signal, and the picture goes with it.
void EndBySignalWithNoPictureLeft(const std::string& display, const ScratchDir& dir) {
  const int pid = std::stoi(dir.ReadFile("pid"));
  ASSERT_GT(pid, 1);
  kill(pid, SIGTERM);
  const std::optional<std::string> status = WaitForLine(dir, "status");
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_EQ(*status, "143") << "ended by the signal";
  // The shell's prompt is no longer under an image.
  EXPECT_TRUE(Poll([&] { return !BoundingBox(Shoot(display, dir), Colourful); }, Millis(5000)))
      << "the picture outlived the program";
}

// kitty draws with OpenGL: under Xvfb only through the software renderer.
TEST(KittyUnderXvfb, ThePictureIn4By3AndGoneWhenASignalEndsTheProgram) {
  if (const auto tool = Missing({"kitty", "Xvfb", "import", "convert"}))
    GTEST_SKIP() << "no " << *tool;
  PaletteFolder folder(ColourfulLump());
  std::unique_ptr<Child> server;
  const auto display = StartXvfb(server);
  ASSERT_TRUE(display) << "Xvfb did not start";
  std::unique_ptr<Child> kitty;
  std::string tty;
  // Without OpenGL here kitty does not start.
  ASSERT_NO_FATAL_FAILURE(
      StartViewer({"kitty", "-o", "initial_window_width=900", "-o", "initial_window_height=600",
                   "-o", "remember_window_size=no"},
                  *display, folder, kitty, tty,
                  {.always = false, .env = {"LIBGL_ALWAYS_SOFTWARE=1"}, .min_width = 321}));
  if (IsSkipped()) return;
  std::this_thread::sleep_for(Millis(500));
  const auto picture = BoundingBox(Shoot(*display, folder.dir), Colourful);
  ASSERT_TRUE(picture);
  const double aspect = static_cast<double>(picture->width()) / picture->height();
  EXPECT_NEAR(aspect, 4.0 / 3.0, 4.0 / 3.0 * 0.02) << picture->width() << "x" << picture->height();

  EndBySignalWithNoPictureLeft(*display, folder.dir);
}

// A sixel image stays in xterm until something erases it: a signal that
// ends the program erases it before the terminal is restored.
TEST(Vt340Xterm, ASignalTakesTheSixelPictureDown) {
  if (const auto tool = Missing({"xterm", "Xvfb", "import", "convert"}))
    GTEST_SKIP() << "no " << *tool;
  PaletteFolder folder(ColourfulLump());
  std::unique_ptr<Child> server;
  const auto display = StartXvfb(server);
  ASSERT_TRUE(display) << "Xvfb did not start";
  std::unique_ptr<Child> xterm;
  std::string tty;
  ASSERT_NO_FATAL_FAILURE(StartViewer({"xterm", "-ti", "vt340", "-geometry", "100x40+0+0", "-e"},
                                      *display, folder, xterm, tty));
  if (IsSkipped()) return;
  std::this_thread::sleep_for(Millis(300));

  EndBySignalWithNoPictureLeft(*display, folder.dir);
}

// ---- the stripes in character cells -----------------------------------------

// What a cell terminal shows of the card 160 columns wide, where each
// stripe has a half cell of its own: stripe k in sample k.
struct StripesSeen {
  int off = 0;      // stripes not shown in their palette colour
  int max_off = 0;  // by as many levels, in the worst component
  // The picture's pixels unlike the rest of their column (the stripes run
  // from top to bottom): the seams at the cell rows.
  double seam_share = 0;
};

Rgb StripeColour(const std::string& lump, int stripe) {
  const auto level = [&](int k) {
    return DacLevelTo8Bit(
        static_cast<std::uint8_t>(static_cast<std::uint8_t>(lump[3 * stripe + k]) >> 2));
  };
  return {level(0), level(1), level(2)};
}

int LevelsOff(const Rgb& a, const Rgb& b) {
  return std::max(
      {std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)});
}

StripesSeen ReadStripes(const Screenshot& shot, const Box& picture, const std::string& lump) {
  StripesSeen seen;
  // Each column's own colour is the one most of its height shows.
  std::vector<Rgb> column_colour;
  for (int x = picture.left; x <= picture.right; ++x) {
    column_colour.push_back(Commonest(shot, Box{x, picture.top, x, picture.bottom}));
  }
  const int cell = picture.width() / 160;
  for (int stripe = 0; stripe < 256; ++stripe) {
    // Half a cell's middle, clear of a blended boundary between the halves.
    const int inset = cell / 4;
    const int x = stripe / 2 * cell + (stripe % 2 == 0 ? inset : cell - 1 - inset);
    const int off = LevelsOff(column_colour[x], StripeColour(lump, stripe));
    if (off > 0) ++seen.off;
    seen.max_off = std::max(seen.max_off, off);
  }
  long unlike = 0;
  for (int y = picture.top; y <= picture.bottom; ++y) {
    for (int x = picture.left; x <= picture.right; ++x) {
      if (LevelsOff(shot.At(x, y), column_colour[x - picture.left]) > 4) ++unlike;
    }
  }
  seen.seam_share =
      static_cast<double>(unlike) / (static_cast<double>(picture.width()) * picture.height());
  return seen;
}

// The colourful lump reordered so that neighbouring stripes differ widely:
// a seam between two of them shows.
std::string SeamShowingLump() {
  const std::string colourful = ColourfulLump();
  std::string lump;
  for (int i = 0; i < 256; ++i)
    lump += colourful.substr(static_cast<std::size_t>(i * 97 % 256) * 3, 3);
  return lump;
}

struct CellTerminal {
  const char* name;
  std::vector<std::string> command;  // up to the shell command it runs
  // No seam at the cell rows. st's block glyphs stop short of its cell's
  // last pixel row (its font's descent rounded up), and a cell holds one
  // background: where its halves differ, one half's last row shows the
  // other's colour in part, whatever glyph draws it.
  bool seamless;
};

void PrintTo(const CellTerminal& t, std::ostream* out) { *out << t.name; }

class StripesInCellTerminal : public testing::TestWithParam<CellTerminal> {};

// Every stripe in its palette colour, with no seam at the cell rows; and
// urxvt, whose palette entries held the picture, has them back as they
// were when a signal ends the program: a row of all 256 drawn after it
// looks as it did before.
TEST_P(StripesInCellTerminal, EveryStripeExactAndThePaletteAsItWas) {
  const CellTerminal& t = GetParam();
  if (const auto tool = Missing({t.command.front(), "Xvfb", "import", "convert"}))
    GTEST_SKIP() << "no " << *tool;
  const std::string lump = SeamShowingLump();
  PaletteFolder folder(lump);
  std::unique_ptr<Child> server;
  const auto display = StartXvfb(server, "1600x1200x24");
  ASSERT_TRUE(display) << "Xvfb did not start";
  std::string all_entries = "printf '\\033[H\\033[2J";
  for (int i = 0; i < 256; ++i) all_entries += "\\033[48;5;" + std::to_string(i) + "m ";
  all_entries += "\\033[0m'";
  const std::string& dir = folder.dir.path();
  const std::string script = "cd '" + dir + "' && " + all_entries +
                             " && touch before && while [ ! -e go ]; do sleep 0.05; done && " +
                             "tty > tty && sh -c 'echo $$ > pid; exec \"$0\"' '" + ProgramPath() +
                             "'; echo $? > status; while [ ! -e again ]; do sleep 0.05; done; " +
                             all_entries + "; touch after; sleep 30";
  std::vector<std::string> argv = t.command;
  argv.insert(argv.end(), {"sh", "-c", script});
  Child terminal(argv, *display);
  ASSERT_TRUE(Poll([&] { return folder.dir.Exists("before"); }, Millis(20000)))
      << t.name << " did not start";
  const Screenshot before = ShootSettled(*display, folder.dir);
  ASSERT_FALSE(before.rgb.empty());
  folder.dir.WriteFile("go", "");
  const auto tty = WaitForTty(folder.dir);
  ASSERT_TRUE(tty);
  ASSERT_NO_FATAL_FAILURE(OpenViewer(*tty, *display, folder.dir, 640));
  if (IsSkipped()) return;
  const Screenshot shot = ShootSettled(*display, folder.dir);
  const auto picture = BoundingBox(shot, Colourful);
  ASSERT_TRUE(picture);
  ASSERT_EQ(picture->width() % 160, 0) << "160 columns of picture: " << picture->width();
  const StripesSeen seen = ReadStripes(shot, *picture, lump);
  EXPECT_EQ(seen.off, 0) << "stripes off, by up to " << seen.max_off << " levels";
  if (t.seamless) {
    EXPECT_EQ(seen.seam_share, 0.0) << "seams at the cell rows";
  } else {
    std::printf("%s: seams at the cell rows, %.2f %% of the picture\n", t.name,
                100 * seen.seam_share);
  }

  EndBySignalWithNoPictureLeft(*display, folder.dir);
  folder.dir.WriteFile("again", "");
  ASSERT_TRUE(Poll([&] { return folder.dir.Exists("after"); }));
  const Screenshot after = ShootSettled(*display, folder.dir);
  EXPECT_TRUE(after.rgb == before.rgb) << "the palette is not as it was";
}

INSTANTIATE_TEST_SUITE_P(
    UnderXvfb, StripesInCellTerminal,
    testing::Values(CellTerminal{"urxvt", {"urxvt", "-geometry", "160x64+0+0", "-e"}, true},
                    CellTerminal{"st", {"st", "-g", "160x64+0+0", "-e"}, false}),
    [](const auto& info) { return test::TestName(info.param.name); });

double AspectOf(const Box& box) { return static_cast<double>(box.width()) / box.height(); }

// xterm takes no sixel image beyond its limit (1000x1000 by default): in a
// window larger than that the picture fits within it, 4:3, where a larger
// one would show nothing at all.
TEST(Vt340Xterm, ALargeWindowShowsThePictureWithinTheSixelLimit) {
  if (const auto tool = Missing({"xterm", "Xvfb", "import", "convert"}))
    GTEST_SKIP() << "no " << *tool;
  PaletteFolder folder(ColourfulLump());
  std::unique_ptr<Child> server;
  // 200x80 cells of xterm's 6x13 font and more.
  const auto display = StartXvfb(server, "1280x1088x24");
  ASSERT_TRUE(display) << "Xvfb did not start";
  std::unique_ptr<Child> xterm;
  std::string tty;
  ASSERT_NO_FATAL_FAILURE(StartViewer({"xterm", "-ti", "vt340", "-geometry", "200x80+0+0", "-e"},
                                      *display, folder, xterm, tty));
  if (IsSkipped()) return;
  const auto picture = BoundingBox(ShootSettled(*display, folder.dir), Colourful);
  ASSERT_TRUE(picture);
  EXPECT_LE(picture->width(), 1000);
  EXPECT_LE(picture->height(), 1000);
  EXPECT_GE(picture->width(), 900) << "as large as the limit allows";
  EXPECT_NEAR(AspectOf(*picture), 4.0 / 3.0, 4.0 / 3.0 * 0.01)
      << picture->width() << "x" << picture->height();
}

struct ResizedTerminal {
  const char* name;
  std::vector<std::string> command;  // up to the shell command it runs
  bool always_starts;
};

void PrintTo(const ResizedTerminal& t, std::ostream* out) { *out << t.name; }

class FreeResize : public testing::TestWithParam<ResizedTerminal> {};

// A tiling window manager gives a window any size in pixels: here 40x12
// cells and almost a cell more each way, which the window size in pixels
// counts. The picture drawn again in it keeps the monitor's 4:3.
TEST_P(FreeResize, ThePictureKeeps4By3) {
  const ResizedTerminal& t = GetParam();
  if (const auto tool = Missing({t.command.front(), "xdotool", "Xvfb", "import", "convert"}))
    GTEST_SKIP() << "no " << *tool;
  PaletteFolder folder(ColourfulLump());
  std::unique_ptr<Child> server;
  const auto display = StartXvfb(server);
  ASSERT_TRUE(display) << "Xvfb did not start";
  std::unique_ptr<Child> terminal;
  std::string tty;
  ASSERT_NO_FATAL_FAILURE(StartViewer(t.command, *display, folder, terminal, tty,
                                      {.always = t.always_starts, .min_width = 100}));
  if (IsSkipped()) return;
  const auto window = TerminalWindow(*display);
  const auto start = SizeOf(tty);
  ASSERT_TRUE(window && start && start->columns == 80 && start->rows == 24 && start->width_px > 0);
  // The first window is whole cells: the font's cell from it.
  const int cell_w = start->width_px / start->columns;
  const int cell_h = start->height_px / start->rows;
  ASSERT_TRUE(Resize(*display, *window, window->width - 40 * cell_w + cell_w - 1,
                     window->height - 12 * cell_h + cell_h - 2));
  ASSERT_TRUE(Poll([&] {
    const auto now = SizeOf(tty);
    return now && now->columns == 40 && now->rows == 12;
  })) << "the window did not take 40x12 cells";
  const auto picture = BoundingBox(ShootSettled(*display, folder.dir), Colourful);
  ASSERT_TRUE(picture);
  EXPECT_NEAR(AspectOf(*picture), 4.0 / 3.0, 4.0 / 3.0 * 0.02)
      << picture->width() << "x" << picture->height();
}

INSTANTIATE_TEST_SUITE_P(
    UnderXvfb, FreeResize,
    testing::Values(ResizedTerminal{"xterm", {"xterm", "-geometry", "80x24+0+0", "-e"}, true},
                    ResizedTerminal{"sixel xterm",
                                    {"xterm", "-ti", "vt340", "-geometry", "80x24+0+0", "-e"},
                                    true},
                    ResizedTerminal{"mlterm", {"mlterm", "-g", "80x24+0+0", "-e"}, false}),
    [](const auto& info) { return test::TestName(info.param.name); });
// The xterm colour (16..255) a 256-colour index shows.
Rgb Xterm256(int index) {
  if (index >= 232) {
    const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {grey, grey, grey};
  }
  constexpr std::uint8_t kLevels[] = {0, 95, 135, 175, 215, 255};
  const int cube = index - 16;
  return {kLevels[cube / 36], kLevels[cube / 6 % 6], kLevels[cube % 6]};
}

struct ScreenOutside {
  const char* name;
  const char* term;  // the xterm's
  bool xterm_256;    // screen passes the 256 colours on
};

void PrintTo(const ScreenOutside& c, std::ostream* out) { *out << c.name; }

class ViewerInScreenInXterm : public testing::TestWithParam<ScreenOutside> {};

// A font of 6x13 cells that has the half block (its 8859-1 twin has none).
constexpr const char* kHalfBlockFont =
    "-misc-fixed-medium-r-semicondensed--13-120-75-75-c-60-iso10646-1";

// screen passes the 256 colours where its xterm has them and maps them to
// its 8 where not, and tells the program neither: the row below the picture
// says its colours are only the nearest the terminal shows. Where screen
// passes them, each stripe is the xterm colour nearest to the palette's.
TEST_P(ViewerInScreenInXterm, SaysTheColoursAreApproximate) {
  const ScreenOutside& c = GetParam();
  if (const auto tool = Missing({"screen", "xterm", "Xvfb", "import", "convert"}))
    GTEST_SKIP() << "no " << *tool;
  const std::string lump = ColourfulLump();
  PaletteFolder folder(lump);
  const Multiplexer screen("screen", folder.dir);
  std::unique_ptr<Child> server;
  const auto display = StartXvfb(server);
  ASSERT_TRUE(display) << "Xvfb did not start";
  std::vector<std::string> command = {"xterm",        "-tn",       c.term,       "-fn",
                                      kHalfBlockFont, "-geometry", "100x40+0+0", "-e"};
  const std::vector<std::string> prefix = screen.Prefix();
  command.insert(command.end(), prefix.begin(), prefix.end());
  std::vector<std::string> env = screen.Env();
  env.push_back("LANG=C.UTF-8");
  std::unique_ptr<Child> xterm;
  std::string tty;
  ASSERT_NO_FATAL_FAILURE(
      StartViewer(command, *display, folder, xterm, tty, {.env = env, .min_width = 300}));
  if (IsSkipped()) return;
  std::this_thread::sleep_for(Millis(300));
  const std::string text = screen.ScreenText(folder.dir);
  // (screen writes the copy in Latin-1.)
  EXPECT_NE(text.find(" av 256 f\xe4rger syns, ungef\xe4rliga; alla syns i ett"), std::string::npos)
      << text;
  const Screenshot shot = Shoot(*display, folder.dir);
  const auto picture = BoundingBox(shot, Colourful);
  ASSERT_TRUE(picture);
  // The note's light grey text under the picture.
  int note_pixels = 0;
  for (int y = picture->bottom + 1; y < shot.height; ++y) {
    for (int x = 0; x <= picture->right; ++x) {
      const Rgb p = shot.At(x, y);
      if (p.red >= 200 && p.red == p.green && p.green == p.blue) ++note_pixels;
    }
  }
  EXPECT_GT(note_pixels, 100) << "no note under the picture";
  if (!c.xterm_256) return;
  // Half cells of 3 pixels (the 6x13 font), each showing one source column.
  const int samples = picture->width() / 3;
  const int y = (picture->top + picture->bottom) / 2;
  int off = 0;
  for (int sample = 0; sample < samples; ++sample) {
    const int column = SourceColumn(sample, samples);
    if (column >= 256) continue;
    const Rgb want = StripeColour(lump, column);
    const Rgb expected = Xterm256(NearestXterm256(want.red, want.green, want.blue));
    const Rgb got = shot.At(picture->left + 3 * sample + 1, y);
    const int levels =
        std::max({std::abs(got.red - expected.red), std::abs(got.green - expected.green),
                  std::abs(got.blue - expected.blue)});
    if (levels > 2 && ++off <= 5) {
      ADD_FAILURE() << "column " << column << " (picture " << picture->left << "," << picture->top
                    << " " << picture->width() << "x" << picture->height() << "): " << +got.red
                    << "," << +got.green << "," << +got.blue << " instead of " << +expected.red
                    << "," << +expected.green << "," << +expected.blue;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(UnderXvfb, ViewerInScreenInXterm,
                         testing::Values(ScreenOutside{"EightColours", "xterm", false},
                                         ScreenOutside{"Xterm256Colours", "xterm-256color", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the questions, in each terminal ---------------------------------------

struct RealTerminal {
  const char* name;
  // The command line up to the shell command it runs.
  std::vector<std::string> command;
  std::vector<std::string> env;
  // Kitty graphics: the one terminal kind the graphics question goes to.
  bool graphics;
  // Its palette entries are asked (urxvt).
  bool palette_entries;
  // Plain X11 terminals start under any Xvfb; the others may want OpenGL
  // or a session bus a test machine lacks, and then skip.
  bool always_starts;
};

std::vector<RealTerminal> RealTerminals() {
  const std::vector<std::string> software_gl = {"LIBGL_ALWAYS_SOFTWARE=1"};
  return {
      {"xterm", {"xterm", "-geometry", "80x24+0+0", "-e"}, {}, false, false, true},
      {"urxvt", {"urxvt", "-geometry", "80x24+0+0", "-e"}, {}, false, true, true},
      {"st", {"st", "-g", "80x24+0+0", "-e"}, {}, false, false, true},
      {"mlterm", {"mlterm", "-g", "80x24+0+0", "-e"}, {}, false, false, false},
      {"xfce4-terminal",
       {"xfce4-terminal", "--disable-server", "--geometry=80x24+0+0", "-x"},
       {},
       false,
       false,
       false},
      {"alacritty", {"alacritty", "-e"}, software_gl, false, false, false},
      {"konsole", {"konsole", "--nofork", "-e"}, {"QT_QPA_PLATFORM=xcb"}, true, false, false},
      {"kitty", {"kitty"}, software_gl, true, false, false},
  };
}

void PrintTo(const RealTerminal& t, std::ostream* out) { *out << t.name; }

class QuestionsInRealTerminal : public testing::TestWithParam<RealTerminal> {};

// Every question the program may ask this terminal, at start and for the
// picture, written on its empty window in raw mode: the window looks the
// same after as before (urxvt, for one, prints a graphics question it does
// not know as text). A word written after them shows, so the screenshots do
// see the window.
TEST_P(QuestionsInRealTerminal, LeaveNothingOnTheWindow) {
  const RealTerminal& t = GetParam();
  if (const auto tool = Missing({t.command.front(), "Xvfb", "import", "convert"}))
    GTEST_SKIP() << "no " << *tool;
  ScratchDir dir;
  std::unique_ptr<Child> server;
  const auto display = StartXvfb(server);
  ASSERT_TRUE(display) << "Xvfb did not start";
  auto wait_for = [&](const char* file) {
    return "while [ ! -e " + std::string(file) + " ]; do sleep 0.05; done; ";
  };
  const std::string script =
      "cd '" + dir.path() + "' && printf '%s\\n' \"$TERM\" \"$COLORTERM\" > env.tmp && " +
      "mv env.tmp env && stty raw -echo && printf '\\033[2J\\033[H\\033[?25l' && touch ready; " +
      wait_for("go") + "cat questions; touch asked; " + wait_for("mark") +
      "printf 'seen'; touch marked; sleep 60";
  std::vector<std::string> argv = t.command;
  argv.insert(argv.end(), {"sh", "-c", script});
  Child terminal(argv, *display, -1, t.env);
  if (!Poll([&] { return dir.Exists("ready"); }, Millis(20000))) {
    if (!t.always_starts) GTEST_SKIP() << t.name << " did not start here";
    FAIL() << t.name << " did not start";
  }
  const std::string env = dir.ReadFile("env");
  const std::size_t line = env.find('\n');
  TerminalEnvironment environment;
  environment.term = env.substr(0, line);
  environment.colour_term = env.substr(line + 1, env.find('\n', line + 1) - line - 1);
  std::string questions = TerminalFacts(environment).StartupQuestions();
  // What it is sent where TMUX or STY came along from a multiplexer the
  // terminal was started in: the questions wrapped for the one outside.
  for (const bool tmux : {true, false}) {
    TerminalEnvironment stale = environment;
    (tmux ? stale.in_tmux : stale.in_screen) = true;
    questions += TerminalFacts(stale).StartupQuestions();
  }
  if (t.graphics) questions += std::string(kKittyQuery) + std::string(esc::kDeviceAttributesQuery);
  if (t.palette_entries) questions += PaletteQuery() + std::string(esc::kDeviceAttributesQuery);
  questions += std::string(kColourRegistersQuery) + std::string(kSixelGeometryQuery) +
               std::string(esc::kDeviceAttributesQuery);
  questions += std::string(kCellSizeQuery) + std::string(esc::kDeviceAttributesQuery);
  dir.WriteFile("questions", questions);

  const Screenshot before = ShootSettled(*display, dir);
  ASSERT_FALSE(before.rgb.empty()) << t.name << " never stopped drawing its first window";
  dir.WriteFile("go", "");
  ASSERT_TRUE(Poll([&] { return dir.Exists("asked"); })) << "the questions were not written";
  // Whatever a question would show has had its time once the window is still.
  std::this_thread::sleep_for(Millis(300));
  const Screenshot after = ShootSettled(*display, dir);
  EXPECT_TRUE(after.rgb == before.rgb) << "TERM=" << environment.term << ": a question shows";

  dir.WriteFile("mark", "");
  ASSERT_TRUE(Poll([&] { return dir.Exists("marked"); }));
  EXPECT_TRUE(Poll([&] { return Shoot(*display, dir).rgb != before.rgb; }, Millis(5000)))
      << "the screenshots do not see the window";
}

INSTANTIATE_TEST_SUITE_P(UnderXvfb, QuestionsInRealTerminal, testing::ValuesIn(RealTerminals()),
                         [](const auto& info) { return test::TestName(info.param.name); });

}  // namespace
}  // namespace qp::e2e
