// The program in terminal emulators under Xvfb, read back from screenshots:
// a light xterm shows the farewell as readable as the DOS screen did, and
// kitty shows the picture in the monitor's 4:3 and takes it down when a
// signal ends the program.
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/harness/program_screen.h"
#include "e2e/harness/pty_session.h"
#include "e2e/harness/x_display.h"
#include "support/scratch_dir.h"

namespace qp::e2e {
namespace {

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
  return {best >> 16 & 255, best >> 8 & 255, best & 255};
}

bool Yellowish(const Rgb& c) { return c.red > 200 && c.green > 200 && c.blue < 80; }

void SkipWithout(const std::vector<std::string>& tools) {
  for (const std::string& tool : tools) {
    if (!Have(tool)) GTEST_SKIP() << "no " << tool;
  }
}

// An xterm in black on white: the farewell's yellow name, on the DOS black
// drawn under it, reads as it did; the rows below it are white again.
TEST(LightXterm, TheFarewellReadsAsOnTheDosScreen) {
  SkipWithout({"xterm", "Xvfb", "import", "convert"});
  PaletteFolder folder;
  std::unique_ptr<Child> server;
  const auto display = StartXvfb(server);
  ASSERT_TRUE(display) << "Xvfb did not start";
  const std::string script = "cd '" + folder.dir.path() + "' && tty > tty && '" + ProgramPath() +
                             "'; echo done > ended; sleep 30";
  Child xterm({"xterm", "-bg", "white", "-fg", "black", "-geometry", "100x30+0+0", "-e", "sh",
               "-c", script},
              *display);
  const auto tty = WaitForTty(folder.dir);
  ASSERT_TRUE(tty) << "xterm did not start";
  ASSERT_TRUE(Poll([&] { return InRawMode(*tty); })) << "the program did not start";
  if (!TypeInto(*tty, "\x1b")) GTEST_SKIP() << "keys cannot be typed into the tty (TIOCSTI)";
  ASSERT_TRUE(Poll([&] { return folder.dir.Exists("ended"); })) << "the program did not end";
  std::this_thread::sleep_for(Millis(300));
  const Screenshot shot = Shoot(*display, folder.dir);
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
      << "behind the name: " << background.red << "," << background.green << ","
      << background.blue;
  EXPECT_GT(Contrast(*yellow, background), 7.0) << "the name reads";
  // Well below the farewell the window is the terminal's own white again.
  const Box below{0, name->bottom + 6 * name->height(), name->right, name->bottom + 8 * name->height()};
  const Rgb under = Commonest(shot, below);
  EXPECT_EQ(under, (Rgb{255, 255, 255}));
}

bool Colourful(const Rgb& c) {
  return std::max({c.red, c.green, c.blue}) - std::min({c.red, c.green, c.blue}) > 60;
}

// kitty draws with OpenGL: under Xvfb only through the software renderer.
TEST(KittyUnderXvfb, ThePictureIn4By3AndGoneWhenASignalEndsTheProgram) {
  SkipWithout({"kitty", "Xvfb", "import", "convert"});
  // Colour 0 is no black, so the band on the right counts as picture.
  std::string lump;
  for (int i = 0; i < 256; ++i) {
    lump += static_cast<char>((i * 7 + 20) & 255);
    lump += static_cast<char>(255 - i);
    lump += static_cast<char>((i * 3) & 255);
  }
  PaletteFolder folder(lump);
  std::unique_ptr<Child> server;
  const auto display = StartXvfb(server);
  ASSERT_TRUE(display) << "Xvfb did not start";
  const std::string script = "cd '" + folder.dir.path() +
                             "' && tty > tty && sh -c 'echo $$ > pid; exec \"$0\"' '" +
                             ProgramPath() + "'; echo $? > status; sleep 30";
  Child kitty({"kitty", "-o", "initial_window_width=900", "-o", "initial_window_height=600", "-o",
               "remember_window_size=no", "sh", "-c", script},
              *display, -1, {"LIBGL_ALWAYS_SOFTWARE=1"});
  const auto tty = WaitForTty(folder.dir);
  if (!tty) GTEST_SKIP() << "kitty did not start (no OpenGL here?)";
  ASSERT_TRUE(Poll([&] { return InRawMode(*tty); })) << "the program did not start";
  std::this_thread::sleep_for(Millis(300));
  if (!TypeInto(*tty, "5")) GTEST_SKIP() << "keys cannot be typed into the tty (TIOCSTI)";
  std::this_thread::sleep_for(Millis(300));
  ASSERT_TRUE(TypeInto(*tty, "1"));
  std::optional<Box> picture;
  ASSERT_TRUE(Poll(
      [&] {
        picture = BoundingBox(Shoot(*display, folder.dir), Colourful);
        return picture && picture->width() > 320;
      },
      Millis(15000)))
      << "no picture on the screen";
  std::this_thread::sleep_for(Millis(500));
  picture = BoundingBox(Shoot(*display, folder.dir), Colourful);
  ASSERT_TRUE(picture);
  const double aspect = static_cast<double>(picture->width()) / picture->height();
  EXPECT_NEAR(aspect, 4.0 / 3.0, 4.0 / 3.0 * 0.02) << picture->width() << "x" << picture->height();

  const int pid = std::stoi(folder.dir.ReadFile("pid"));
  ASSERT_GT(pid, 1);
  kill(pid, SIGTERM);
  ASSERT_TRUE(Poll([&] { return folder.dir.Exists("status"); })) << "the program did not end";
  EXPECT_EQ(folder.dir.ReadFile("status"), "143\n") << "ended by the signal";
  // The shell's prompt is no longer under an image.
  EXPECT_TRUE(Poll([&] { return !BoundingBox(Shoot(*display, folder.dir), Colourful); },
                   Millis(5000)))
      << "the picture outlived the program";
}

}  // namespace
}  // namespace qp::e2e
