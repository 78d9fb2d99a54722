// The command line in process, on scratch folders: its results against the
// menu's on the same random inputs, its failures (the line, the status, and
// that nothing was lost or left behind), and its usage errors.
#include "command/command_line.h"

#include "command/subcommands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "command/palette_files.h"
#include "console/text_console.h"
#include "images/image.h"
#include "images/qpic.h"
#include "ops/machine.h"
#include "ops/operations.h"
#include "palette/formats/codecs.h"
#include "palette/formats/formats.h"
#include "platform/host_files.h"
#include "platform/posix/file_system.h"
#include "runtime/failure.h"
#include "runtime/files.h"
#include "support/command_run.h"
#include "support/files_in.h"
#include "support/palettes.h"
#include "support/recording_display.h"
#include "support/scratch_dir.h"
#include "support/scripted_console.h"
#include "support/table_reading.h"
#include "viewer/vga.h"

namespace qp {
namespace {

using test::CommandRun;
using test::NoDisplay;

// One menu operation in its own folder, the keys typed one burst per wait
// ("10\r|x|x": the prompt's answer, then a key at each of two waits).
struct MenuRun {
  explicit MenuRun(std::string_view script) : files(test::FilesIn(dir.fd())) {
    backend.TypeWhenAsked();
    for (std::size_t at = 0; at <= script.size();) {
      const std::size_t bar = std::min(script.find('|', at), script.size());
      if (bar > at) backend.Type(script.substr(at, bar - at));
      at = bar + 1;
    }
  }
  int Do(void (*operation)(Machine&)) {
    try {
      operation(machine);
      return 0;
    } catch (const Failure& failure) {
      return failure.code();
    }
  }

  ScratchDir dir;
  test::ScriptedBackend backend;
  TextConsole console{backend};
  Files files;
  NoDisplay display;
  Vga vga{display};
  Machine machine{console, files, vga};
};

std::string RandomBytes(std::mt19937& random, std::size_t size) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>(byte(random));
  return bytes;
}

// Lengths a lump takes in practice and the ones that end inside a colour.
std::string RandomLump(std::mt19937& random) {
  static constexpr std::size_t kSizes[] = {0, 1, 3, 767, 768, 769, 3 * 30000};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kSizes));
  const std::size_t choice = pick(random);
  const std::size_t size = choice < std::size(kSizes)
                               ? kSizes[choice]
                               : std::uniform_int_distribution<std::size_t>(0, 9000)(random);
  return RandomBytes(random, size);
}

// The written forms of a number the prompts accept, and some they refuse.
std::string RandomOffsetText(std::mt19937& random) {
  const int value = std::uniform_int_distribution<int>(-140, 140)(random);
  char text[32];
  switch (std::uniform_int_distribution<int>(0, 5)(random)) {
    case 0:
      std::snprintf(text, sizeof text, "%d", value);
      break;
    case 1:
      std::snprintf(text, sizeof text, "%s$%X", value < 0 ? "-" : "", value < 0 ? -value : value);
      break;
    case 2:
      std::snprintf(text, sizeof text, "  +%d trailing words", value < 0 ? -value : value);
      break;
    case 3:
      std::snprintf(text, sizeof text, "%d.0", value);
      break;  // no integer
    case 4:
      std::snprintf(text, sizeof text, "\t%05d", value);
      break;
    default:
      std::snprintf(text, sizeof text, "%dx", value);
      break;
  }
  return text;
}

std::string RandomFactorText(std::mt19937& random) {
  const double value = std::uniform_real_distribution<double>(-0.5, 3.0)(random);
  char text[48];
  switch (std::uniform_int_distribution<int>(0, 6)(random)) {
    case 0:
      std::snprintf(text, sizeof text, "%.3f", value);
      break;
    case 1:
      std::snprintf(text, sizeof text, "%.2fE1", value / 10);
      break;
    case 2:
      std::snprintf(text, sizeof text, "%de-2", static_cast<int>(value * 100));
      break;
    case 3:
      std::snprintf(text, sizeof text, ".%d", static_cast<int>(value * 10) % 10);
      break;
    case 4:
      std::snprintf(text, sizeof text, "%d.", static_cast<int>(value));
      break;
    case 5:
      std::snprintf(text, sizeof text, "%.17g", value);
      break;
    default:
      std::snprintf(text, sizeof text, "1.2.%d", static_cast<int>(value));
      break;
  }
  return text;
}

// A dumped table as a user's editor may leave it: other line ends, other
// spacing, hexadecimal, blank lines at the end, now and then a bad number.
// Styles 0 and 4 keep the dump's layout, which the menu and the command
// line read alike; the others only the menu reads as it reads them.
std::string RandomTable(std::mt19937& random, const std::vector<int>& styles) {
  const std::string lump =
      RandomBytes(random, 3 * std::uniform_int_distribution<int>(0, 300)(random));
  std::string table;
  const int style =
      styles[std::uniform_int_distribution<std::size_t>(0, styles.size() - 1)(random)];
  for (std::size_t i = 0; i < lump.size(); i += 3) {
    const auto at = [&](std::size_t k) { return static_cast<std::uint8_t>(lump[i + k]); };
    char line[64];
    if (style == 0) {
      std::snprintf(line, sizeof line, "%3zu:%4d%4d%4d\r\n", i / 3 % 256, at(0), at(1), at(2));
    } else if (style == 1) {
      std::snprintf(line, sizeof line, "%zu: %d  %d\t%d\n", i / 3 % 256, at(0), at(1), at(2));
    } else if (style == 2) {
      std::snprintf(line, sizeof line, "    $%X $%x %d\r", at(0), at(1), at(2));
    } else if (style == 3) {
      std::snprintf(line, sizeof line, "  x:%4d%4d%4d comment\r\n", at(0), at(1), at(2));
    } else {
      const int bad = std::uniform_int_distribution<int>(0, 40)(random) == 0 ? 256 : at(2);
      std::snprintf(line, sizeof line, "%3zu:%4d%4d%4d\r\n", i / 3 % 256, at(0), at(1), bad);
    }
    table += line;
  }
  if (style == 1) table += "\n\n  \n";
  if (style == 3) table += "\x1a garbage after the end";
  return table;
}

// The same work through the menu and through the command line, each in a
// folder of its own holding the same input under the menu's fixed name.
struct Equivalence {
  std::string name;
  std::string input_name;
  std::string result_name;
  std::function<std::string(std::mt19937&)> input;
  std::function<std::string(std::mt19937&)> number;  // null: none asked for
  void (*operation)(Machine&);
  std::string menu_keys;  // "%" stands for the number and its Enter
};

// A table in the dump's layout, now and then with a bad number.
std::string RandomDumpedTable(std::mt19937& random) { return RandomTable(random, {0, 4}); }

std::string MenuKeys(std::string keys, const std::string& number) {
  const std::size_t at = keys.find('%');
  if (at != std::string::npos) keys.replace(at, 1, number + "\r");
  return keys;
}

class CommandEqualsMenu : public ::testing::TestWithParam<Equivalence> {};

TEST_P(CommandEqualsMenu, OnRandomInputs) {
  const Equivalence& c = GetParam();
  std::mt19937 random(20261222);
  for (int round = 0; round < 40; ++round) {
    const std::string input = c.input(random);
    const std::string number = c.number ? c.number(random) : "";
    SCOPED_TRACE("round " + std::to_string(round) + ", number '" + number + "', input of " +
                 std::to_string(input.size()) + " bytes");

    MenuRun menu(MenuKeys(c.menu_keys, number));
    menu.dir.WriteFile(c.input_name, input);
    const int menu_status = menu.Do(c.operation);

    CommandRun command;
    command.dir.WriteFile(c.input_name, input);
    // Of any length, as the menu takes it.
    std::vector<std::string> args = {c.name, "--stream"};
    if (c.number) args.push_back(number);
    const int command_status = command.Run(args);

    ASSERT_EQ(command_status, menu_status) << command.err.str();
    EXPECT_EQ(command.dir.ReadFile(c.input_name), input);
    if (menu_status == 0) {
      EXPECT_EQ(command.dir.ReadFile(c.result_name), menu.dir.ReadFile(c.result_name));
      EXPECT_EQ(command.err.str(), "");
    } else {
      // The menu leaves what it wrote before the failure; the command nothing.
      EXPECT_EQ(command.dir.List(), std::vector<std::string>{c.input_name});
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    EverySubcommand, CommandEqualsMenu,
    ::testing::Values(Equivalence{"dump", "PALETTE.LMP", "PALETTE.TXT", RandomLump, nullptr,
                                  DumpPaletteToText, "x"},
                      Equivalence{"build", "NEWPAL.TXT", "NEWPAL.LMP", RandomDumpedTable, nullptr,
                                  TextToPalette, "1|x"},
                      Equivalence{"add", "PALETTE.LMP", "NEWPAL.LMP", RandomLump, RandomOffsetText,
                                  AddGamma, "%|x|x"},
                      Equivalence{"multiply", "PALETTE.LMP", "NEWPAL.LMP", RandomLump,
                                  RandomFactorText, MultiplyGamma, "%|x|x"},
                      Equivalence{"invert", "PALETTE.LMP", "NEWPAL.LMP", RandomLump, nullptr,
                                  InvertPalette, "x|x"}),
    [](const auto& info) { return info.param.name; });

TEST(CommandFiles, NamesAndStreamsAsGiven) {
  CommandRun run;
  const std::string lump = std::string("\x00\x10\xff", 3) + std::string(765, '\x7f');
  run.dir.WriteFile("palette.lmp", lump);  // the menu would find it as PALETTE.LMP
  EXPECT_EQ(run.Run({"invert"}), kFileNotFound);
  EXPECT_EQ(run.ErrorLine(), "quakepal: PALETTE.LMP: file not found (error 2)");

  run.dir.MakeDir("out");
  ASSERT_EQ(run.Run({"invert", "palette.lmp", "out/Inverted.lmp"}), 0) << run.err.str();
  EXPECT_EQ(run.dir.ReadFile("out/Inverted.lmp").substr(0, 3), std::string("\xff\xef\x00", 3));
  EXPECT_EQ(run.dir.List("out"), std::vector<std::string>{"Inverted.lmp"});
}

TEST(CommandFiles, AReadOnlyInputIsRead) {
  CommandRun run;
  run.dir.WriteFile("PALETTE.LMP", std::string(768, '\x01'), 0444);
  ASSERT_EQ(run.Run({"add", "2"}), 0) << run.err.str();
  EXPECT_EQ(run.dir.ReadFile("NEWPAL.LMP"), std::string(768, '\x03'));
}

TEST(CommandFiles, AReplacedResultKeepsItsModeAndItsLinks) {
  CommandRun run;
  run.dir.WriteFile("PALETTE.LMP", std::string(768, '\x00'));
  run.dir.WriteFile("real.lmp", "old", 0640);
  run.dir.Symlink("real.lmp", "NEWPAL.LMP");
  ASSERT_EQ(run.Run({"invert"}), 0) << run.err.str();
  EXPECT_EQ(run.dir.ReadFile("real.lmp"), std::string(768, '\xff'));
  struct stat st;
  ASSERT_EQ(lstat(run.dir.PathOf("NEWPAL.LMP").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(run.dir.PathOf("real.lmp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A terminal for `view`: keys from a script, the card's frames recorded.
struct RecordedTerminal {
  explicit RecordedTerminal(std::string_view keys) : files(test::FilesIn(dir.fd())) {
    backend.TypeWhenAsked();
    backend.Type(keys);
  }
  TerminalRunner Runner() {
    return [this](const std::function<void(Machine&)>& show, std::string&) {
      show(machine);
      return true;
    };
  }
  ScratchDir dir;
  test::ScriptedBackend backend;
  TextConsole console{backend};
  Files files;
  test::RecordingDisplay display;
  Vga vga{display};
  Machine machine{console, files, vga};
};

TEST(CommandView, ShowsTheMenusPictureUntilAKey) {
  std::mt19937 random(5);
  const std::string lump = RandomBytes(random, 800);  // what follows 768 stays unread
  MenuRun menu("1|x");
  menu.dir.WriteFile("PALETTE.LMP", lump);
  test::RecordingDisplay menu_display;
  Vga menu_vga(menu_display);
  Machine menu_machine{menu.console, menu.files, menu_vga};
  ViewPalette(menu_machine);

  CommandRun run;
  run.dir.WriteFile("colours.lmp", lump);
  RecordedTerminal terminal("x");
  run.terminal = terminal.Runner();
  ASSERT_EQ(run.Run({"view", "colours.lmp"}), 0) << run.err.str();
  EXPECT_TRUE(terminal.backend.script_done());
  EXPECT_EQ(terminal.display.events(), menu_display.events());
  ASSERT_EQ(terminal.display.frames().size(), 1u);
  ASSERT_EQ(menu_display.frames().size(), 1u);
  EXPECT_EQ(terminal.display.frames()[0].pixels, menu_display.frames()[0].pixels);
  for (int i = 0; i < 256; ++i) {
    const Rgb& got = terminal.display.frames()[0].dac[i];
    const Rgb& want = menu_display.frames()[0].dac[i];
    EXPECT_TRUE(got.red == want.red && got.green == want.green && got.blue == want.blue) << i;
  }
}

TEST(CommandView, ShowsAPictureInThePalette) {
  const Palette palette = test::RampPalette();
  IndexedImage image{3, 2, {0, 17, 34, 51, 68, 85}};
  for (const auto& [name, bytes] :
       {std::pair<std::string, std::string>{"pic.lmp", EncodeQpic(image)},
        {"pic.png", EncodeIndexedPng(image, palette)}}) {
    SCOPED_TRACE(name);
    CommandRun run;
    run.dir.WriteFile(name, bytes);
    run.dir.WriteFile("ramps.lmp", test::AsBytes(palette));
    RecordedTerminal terminal("x");
    run.terminal = terminal.Runner();
    ASSERT_EQ(run.Run({"view", name, "ramps.lmp"}), 0) << run.err.str();
    ASSERT_EQ(terminal.display.pictures().size(), 1u);
    const IndexedPicture& shown = terminal.display.pictures()[0];
    EXPECT_EQ(shown.width, 3);
    EXPECT_EQ(shown.indices, image.indices);
    for (int i = 0; i < 256; ++i) EXPECT_TRUE(shown.palette[i] == ColourOf(palette, i)) << i;
  }
}

TEST(CommandView, FailsBeforeTheTerminalIsTouched) {
  CommandRun run;
  run.dir.WriteFile("short.lmp", std::string(767, ''));
  RecordedTerminal terminal("x");
  run.terminal = terminal.Runner();
  EXPECT_EQ(run.Run({"view", "short.lmp"}), kDiskReadPastEnd);
  EXPECT_EQ(run.ErrorLine(), "quakepal: short.lmp: the file ends too soon (error 100)");
  EXPECT_FALSE(terminal.display.ever_entered());

  run.terminal = [](const std::function<void(Machine&)>&, std::string& why) {
    why = "no tty here";
    return false;
  };
  run.dir.WriteFile("PALETTE.LMP", std::string(768, ''));
  EXPECT_EQ(run.Run({"view"}), kNoTerminalStatus);
  EXPECT_EQ(run.err.str(), "quakepal: needs a terminal (no tty here)\n");
}

// ---- Failures -----------------------------------------------------------------

struct FailureCase {
  std::string what;
  std::function<void(const ScratchDir&)> setup;
  std::vector<std::string> args;
  int status;
  std::string line;  // the one line on standard error
};

const std::string kLump768(768, '\x42');

void WithLump(const ScratchDir& dir) { dir.WriteFile("PALETTE.LMP", kLump768); }

const FailureCase kFailures[] = {
    {"missing input",
     [](const ScratchDir&) {},
     {"invert"},
     2,
     "quakepal: PALETTE.LMP: file not found (error 2)"},
    {"missing folder",
     WithLump,
     {"dump", "no/such.lmp"},
     3,
     "quakepal: no/such.lmp: path not found (error 3)"},
    {"input is a folder",
     [](const ScratchDir& d) { d.MakeDir("sub"); },
     {"invert", "sub"},
     5,
     "quakepal: sub: access denied (error 5)"},
    {"empty name", WithLump, {"invert", ""}, 2, "quakepal: '': file not found (error 2)"},
    {"result in a missing folder",
     WithLump,
     {"invert", "PALETTE.LMP", "no/x.lmp"},
     3,
     "quakepal: no/x.lmp: the folder 'no': No such file or directory (error 3)"},
    {"result is a folder",
     [](const ScratchDir& d) {
       WithLump(d);
       d.MakeDir("sub");
     },
     {"invert", "PALETTE.LMP", "sub"},
     5,
     "quakepal: sub: is a folder (error 5)"},
    {"result is read-only",
     [](const ScratchDir& d) {
       WithLump(d);
       d.WriteFile("NEWPAL.LMP", "keep", 0444);
     },
     {"invert"},
     5,
     "quakepal: NEWPAL.LMP: the file is read-only (error 5)"},
    {"result is the input",
     WithLump,
     {"invert", "PALETTE.LMP", "PALETTE.LMP"},
     5,
     "quakepal: PALETTE.LMP: is the same file as the input PALETTE.LMP (error 5)"},
    {"result is the input through a link",
     [](const ScratchDir& d) {
       WithLump(d);
       d.Symlink("PALETTE.LMP", "link.lmp");
     },
     {"add", "1", "PALETTE.LMP", "link.lmp"},
     5,
     "quakepal: link.lmp: is the same file as the input PALETTE.LMP (error 5)"},
    {"result is the input through a hard link",
     [](const ScratchDir& d) {
       WithLump(d);
       ASSERT_EQ(link(d.PathOf("PALETTE.LMP").c_str(), d.PathOf("hard.lmp").c_str()), 0);
     },
     {"dump", "hard.lmp", "PALETTE.LMP"},
     5,
     "quakepal: PALETTE.LMP: is the same file as the input hard.lmp (error 5)"},
    {"lump ends inside a colour",
     [](const ScratchDir& d) {
       d.WriteFile("PALETTE.LMP", std::string(770, '\x01'));
       d.WriteFile("PALETTE.TXT", "the old table");
     },
     {"dump", "--stream"},
     100,
     "quakepal: PALETTE.LMP: byte 770: the file ends inside colour 256 (a lump holds three bytes "
     "a colour) (error 100)"},
    {"table with a component out of range",
     [](const ScratchDir& d) {
       d.WriteFile("NEWPAL.TXT", "  0:   1   2   3\r\n  1:   4 256   6\r\n");
       d.WriteFile("NEWPAL.LMP", "the old lump");
     },
     {"build"},
     106,
     "quakepal: NEWPAL.TXT: line 2: expected a number 0 to 255, found 256 (error 106)"},
    {"offset out of range",
     WithLump,
     {"add", "128"},
     106,
     "quakepal: OFFSET '128': not an integer from -128 to 127 (error 106)"},
    {"offset missing",
     WithLump,
     {"add", " "},
     106,
     "quakepal: OFFSET ' ': not an integer from -128 to 127 (error 106)"},
    {"factor no number",
     WithLump,
     {"multiply", "1,5"},
     106,
     "quakepal: FACTOR '1,5': not a real number (error 106)"},
    {"result on a full disk",
     WithLump,
     {"invert", "PALETTE.LMP", "/dev/full"},
     101,
     "quakepal: /dev/full: disk full (error 101)"},
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.what; }

bool IsFile(const ScratchDir& dir, const std::string& name) {
  struct stat st;
  return stat(dir.PathOf(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

class CommandFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CommandFailure, SaysWhyAndLeavesEverythingAsItWas) {
  const FailureCase& c = GetParam();
  CommandRun run;
  c.setup(run.dir);
  const std::vector<std::string> before = run.dir.List();
  std::vector<std::string> contents;
  for (const std::string& name : before) {
    contents.push_back(IsFile(run.dir, name) ? run.dir.ReadFile(name) : "");
  }

  EXPECT_EQ(run.Run(c.args), c.status);
  EXPECT_EQ(run.err.str(), c.line + "\n");
  EXPECT_EQ(run.out.str(), "");
  // No temporary left, nothing new, nothing changed.
  ASSERT_EQ(run.dir.List(), before);
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (IsFile(run.dir, before[i])) {
      EXPECT_EQ(run.dir.ReadFile(before[i]), contents[i]) << before[i];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) {
                           std::string name;
                           for (char ch : info.param.what)
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

// Files whose system calls fail part way: the refusal the system gave,
// reported on the file it came from.
class FaultyFile : public SystemFile {
 public:
  FaultyFile(std::unique_ptr<SystemFile> file, std::size_t pass, int error)
      : file_(std::move(file)), pass_(pass), error_(error) {}
  int Read(std::uint8_t* into, std::size_t n, std::size_t& got) override {
    if (passed_ >= pass_) {
      got = 0;
      return error_;
    }
    const int error = file_->Read(into, std::min(n, pass_ - passed_), got);
    passed_ += got;
    return error;
  }
  int Write(const std::uint8_t* data, std::size_t n, std::size_t& done) override {
    const std::size_t take = std::min(n, pass_ - passed_);
    const int error = file_->Write(data, take, done);
    passed_ += done;
    return error != 0 ? error : take < n ? error_ : 0;
  }
  int Close() override { return file_->Close(); }
  bool RegularFile(FileIdentity& identity) const override { return file_->RegularFile(identity); }

 private:
  std::unique_ptr<SystemFile> file_;
  std::size_t pass_;
  std::size_t passed_ = 0;
  int error_;
};

class FaultyFiles : public HostFiles {
 public:
  FaultyFiles(int dir_fd, bool reads, std::size_t pass, int error)
      : HostFiles(std::make_unique<PosixFileCalls>(dir_fd)),
        reads_(reads),
        pass_(pass),
        error_(error) {}
  std::unique_ptr<SystemFile> Open(const std::string& name, Access access, FilePolicy policy,
                                   int& error) override {
    std::unique_ptr<SystemFile> file = HostFiles::Open(name, access, policy, error);
    if (!file || !reads_) return file;
    return std::make_unique<FaultyFile>(std::move(file), pass_, error_);
  }
  std::unique_ptr<SystemFile> Create(const std::string& name,
                                     const std::vector<FileIdentity>& in_use, FilePolicy policy,
                                     int& error) override {
    std::unique_ptr<SystemFile> file = HostFiles::Create(name, in_use, policy, error);
    if (!file || reads_) return file;
    return std::make_unique<FaultyFile>(std::move(file), pass_, error_);
  }

 private:
  bool reads_;
  std::size_t pass_;
  int error_;
};

// The line is the failure's alone: what it is about (the nearest place
// that knew says it first), its own words or those of its number.
TEST(CommandFailure, TheLineIsBuiltFromTheFailureAlone) {
  const struct {
    Failure failure;
    std::string line;
  } cases[] = {
      {Failure(kReadFault).About("PALETTE.LMP").About("later"),
       "quakepal: PALETTE.LMP: read fault (error 161)"},
      {Failure(kInvalidNumber, "line 4: expected three numbers 0..255").About("PAL.TXT"),
       "quakepal: PAL.TXT: line 4: expected three numbers 0..255 (error 106)"},
      {Failure(kDiskWriteError), "quakepal: disk full (error 101)"},
      {Failure(1, "needs a terminal (none)").Unnumbered().About("x"),
       "quakepal: needs a terminal (none)"},
  };
  for (const auto& c : cases) EXPECT_EQ(FailureLine(c.failure), c.line);
}

TEST(CommandFailure, ASystemFaultMidwayLeavesTheOldResult) {
  struct Case {
    bool reads;
    int error;
    std::string line;
  } cases[] = {
      {true, kReadFault, "quakepal: PALETTE.LMP: read fault (error 161)"},
      {false, kDiskWriteError, "quakepal: NEWPAL.LMP: disk full (error 101)"},
  };
  for (const Case& c : cases) {
    CommandRun run;
    run.files = std::make_unique<FaultyFiles>(run.dir.fd(), c.reads, 100000, c.error);
    run.dir.WriteFile("PALETTE.LMP", std::string(300000, '\x05'));
    run.dir.WriteFile("NEWPAL.LMP", "the result of yesterday");
    EXPECT_EQ(run.Run({"invert", "--stream"}), c.error);
    EXPECT_EQ(run.err.str(), c.line + "\n");
    EXPECT_EQ(run.dir.ReadFile("NEWPAL.LMP"), "the result of yesterday");
    EXPECT_EQ(run.dir.List(), (std::vector<std::string>{"NEWPAL.LMP", "PALETTE.LMP"}));
  }
}

// Standard error taken for a terminal, and a clock a tenth of a second
// further at every look.
class ErrorOnTerminal : public HostFiles {
 public:
  explicit ErrorOnTerminal(int dir_fd) : HostFiles(std::make_unique<PosixFileCalls>(dir_fd)) {}
  bool IsTerminal(StandardStream stream) override { return stream == StandardStream::kError; }
};

TEST(CommandProgress, ALongRunShowsALineOnATerminalAndClearsIt) {
  CommandRun run;
  run.files = std::make_unique<ErrorOnTerminal>(run.dir.fd());
  auto time = std::chrono::steady_clock::time_point();
  run.now = [&time] { return time += std::chrono::milliseconds(100); };
  const std::size_t size = 40 * 65536;
  run.dir.WriteFile("PALETTE.LMP", std::string(size, ''));
  ASSERT_EQ(run.Run({"invert", "--stream"}), 0);
  const std::string err = run.err.str();
  const std::string total = " of " + std::to_string(size) + " bytes)";
  EXPECT_NE(err.find("\rquakepal: PALETTE.LMP: "), std::string::npos) << err;
  EXPECT_NE(err.find("% (" + std::to_string(20 * 65536) + total), std::string::npos) << err;
  EXPECT_EQ(err.find('\x1b'), std::string::npos) << "an escape sequence";
  // Cleared at the end: blanks over the longest line, the cursor back.
  const std::size_t last = err.rfind('\r', err.size() - 2);
  EXPECT_EQ(err.back(), '\r');
  EXPECT_EQ(err.substr(last + 1, err.size() - last - 2), std::string(err.size() - last - 2, ' '));

  // A short run shows nothing, and neither does a long one off a terminal.
  run.now = [&time] { return time += std::chrono::milliseconds(1); };
  ASSERT_EQ(run.Run({"invert", "--stream", "PALETTE.LMP", "again.lmp"}), 0);
  EXPECT_EQ(run.err.str(), "");
}

// Twelve small pictures in `folder` (empty: here) and the palette, with
// standard error a terminal and a clock a tenth of a second further at
// every look.
struct ManyPicturesOnATerminal : test::CommandRun {
  explicit ManyPicturesOnATerminal(const std::string& folder) {
    files = std::make_unique<ErrorOnTerminal>(dir.fd());
    now = [this] { return time += std::chrono::milliseconds(100); };
    const Palette palette = test::RampPalette();
    dir.WriteFile("PALETTE.LMP", test::AsBytes(palette));
    if (!folder.empty()) dir.MakeDir(folder);
    for (int n = 0; n < 12; ++n) {
      pictures.push_back((folder.empty() ? "" : folder + "/") + "p" + std::to_string(n) + ".png");
      dir.WriteFile(pictures.back(), EncodeIndexedPng(IndexedImage{2, 2, {1, 2, 3, 4}}, palette));
    }
  }
  std::vector<std::string> pictures;
  std::chrono::steady_clock::time_point time;
};

TEST(CommandProgress, ARemapOfManyFilesCountsThemOnATerminal) {
  ManyPicturesOnATerminal run("");
  std::vector<std::string> args = {"remap", "--out-dir", "out"};
  args.insert(args.end(), run.pictures.begin(), run.pictures.end());
  ASSERT_EQ(run.Run(args), 0) << run.err.str();
  const std::string err = run.err.str();
  EXPECT_NE(err.find("\rquakepal: remap: "), std::string::npos) << err;
  EXPECT_NE(err.find(" of 12 files)"), std::string::npos) << err;
  EXPECT_EQ(err.find(".png: "), std::string::npos) << "no line of a file's bytes: " << err;
  EXPECT_NE(err.find("\rquakepal: remap: 12 files, 48 pixels, 0 changed"), std::string::npos)
      << "the summary, after the line is cleared: " << err;
}

TEST(CommandProgress, AnAuditOfManyFilesCountsThemOnATerminalBesideItsReport) {
  ManyPicturesOnATerminal run("art");
  // Pictures of 2x2 are no texture size: every file has a line in the report.
  ASSERT_EQ(run.Run({"audit", "art"}), 1) << run.err.str();
  const std::string err = run.err.str();
  EXPECT_NE(err.find("\rquakepal: audit: "), std::string::npos) << err;
  EXPECT_NE(err.find(" of 12 files)"), std::string::npos) << err;
  EXPECT_EQ(err.find('\x1b'), std::string::npos) << "an escape sequence";
  // Cleared, blanks over it, before the closing line.
  const std::string closing = "quakepal: audit: 12 of 12 files need a look\n";
  ASSERT_TRUE(err.ends_with(closing)) << err;
  const std::size_t cleared = err.rfind('\r', err.size() - closing.size() - 2);
  EXPECT_EQ(err.substr(cleared + 1, err.size() - closing.size() - cleared - 2),
            std::string(err.size() - closing.size() - cleared - 2, ' '));
  // The report is on standard output alone, a line for each file.
  EXPECT_EQ(run.out.str().find('\r'), std::string::npos) << run.out.str();
  for (int n = 0; n < 12; ++n) {
    EXPECT_NE(run.out.str().find("p" + std::to_string(n) + ".png"), std::string::npos) << n;
  }
}

// ---- Usage --------------------------------------------------------------------

TEST(CommandUsage, MistakesInTheCallGetTheUsageStatus) {
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
    std::string usage_line;  // "" when no subcommand is known
  } cases[] = {
      {{"frobnicate"}, "quakepal: unknown subcommand 'frobnicate'", ""},
      {{"Dump"}, "quakepal: unknown subcommand 'Dump'", ""},
      {{"--frob"}, "quakepal: unrecognized option '--frob'", ""},
      {{"add"},
       "quakepal: missing operand",
       "Usage: quakepal add [OPTION]... OFFSET [PALETTE [RESULT]]"},
      {{"invert", "a", "b", "c"},
       "quakepal: extra operand 'c'",
       "Usage: quakepal invert [OPTION]... [PALETTE [RESULT]]"},
      {{"dump", "--fast"},
       "quakepal: unrecognized option '--fast'",
       "Usage: quakepal dump [OPTION]... [PALETTE [TABLE]]"},
      {{"build", "--fill=yes"},
       "quakepal: option '--fill' takes no value",
       "Usage: quakepal build [OPTION]... [TABLE [LUMP]]"},
      {{"wad", "repalette", "old.wad", "new.wad", "--palette=new.lmp"},
       "quakepal: missing option '--from'",
       "Usage: quakepal wad repalette [OPTION]... OLD.wad NEW.wad"},
      {{"wad", "repalette", "old.wad", "new.wad", "--from=old.lmp"},
       "quakepal: missing option '--palette'",
       "Usage: quakepal wad repalette [OPTION]... OLD.wad NEW.wad"},
      {{"wad", "extract", "gfx.wad"},
       "quakepal: missing option '--out-dir'",
       "Usage: quakepal wad extract [OPTION]... FILE [NAME]..."},
  };
  for (const Case& c : cases) {
    CommandRun run;
    EXPECT_EQ(run.Run(c.args), kUsageStatus) << c.first_line;
    std::string expected = c.first_line + "\n";
    if (!c.usage_line.empty()) expected += c.usage_line + "\n";
    // The help that tells more: the subcommand's own, when one was named.
    const std::string help =
        c.usage_line.empty()
            ? "quakepal"
            : c.usage_line.substr(7, c.usage_line.find(" [OPTION]") - 7);  // after "Usage: "
    expected += "Try '" + help + " --help' for more information.\n";
    EXPECT_EQ(run.err.str(), expected);
    EXPECT_EQ(run.dir.List(), std::vector<std::string>{});
  }
}

TEST(CommandUsage, NegativeNumbersAndDashesAreOperands) {
  CommandRun run;
  run.dir.WriteFile("-", std::string(3, '\x10'));
  run.dir.WriteFile("--x", std::string(3, '\x20'));
  EXPECT_EQ(run.Run({"add", "--stream", "-16", "./-", "out.lmp"}), 0) << run.err.str();
  EXPECT_EQ(run.dir.ReadFile("out.lmp"), std::string(3, '\0'));
  EXPECT_EQ(run.Run({"add", "--stream", "-$10", "--", "--x", "out.lmp"}), 0) << run.err.str();
  EXPECT_EQ(run.dir.ReadFile("out.lmp"), std::string(3, '\x10'));
}

TEST(CommandUsage, HelpListsEverySubcommandWithin80Columns) {
  CommandRun run;
  ASSERT_EQ(run.Run({"--help"}), 0);
  const std::string help = run.out.str();
  for (const char* name :
       {"dump [PALETTE [TABLE]]", "build [TABLE [LUMP]]", "add OFFSET [PALETTE [RESULT]]",
        "multiply FACTOR [PALETTE [RESULT]]", "invert [PALETTE [RESULT]]",
        "view [LUMP] | PICTURE [PALETTE] | COLORMAP [PALETTE]"}) {
    EXPECT_NE(help.find(std::string("\n  ") + name + "\n"), std::string::npos) << name;
  }
  EXPECT_NE(help.find(std::to_string(kUsageStatus) + " for a usage error"), std::string::npos);
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;

  for (const char* name : {"dump", "build", "add", "multiply", "invert", "view"}) {
    ASSERT_EQ(run.Run({name, "--help"}), 0) << name;
    EXPECT_TRUE(run.out.str().starts_with(std::string("Usage: quakepal ") + name)) << run.out.str();
  }
  ASSERT_EQ(run.Run({"--version"}), 0);
  EXPECT_TRUE(run.out.str().starts_with("quakepal ")) << run.out.str();
  EXPECT_EQ(run.err.str(), "");
}

std::string SourceText(const std::string& path) {
  std::ifstream in(std::string(QP_SOURCE_DIR) + "/" + path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A subcommand added to the table and forgotten in the manual or the
// completion shows here.
TEST(CommandUsage, TheManPageAndTheCompletionKnowEverySubcommand) {
  const std::string man = SourceText("docs/quakepal.1");
  const std::string completion = SourceText("tools/completion/quakepal.bash");
  for (const Subcommand& subcommand : Subcommands()) {
    const std::string name(subcommand.name);
    EXPECT_NE(man.find("\n.B quakepal " + name + "\n"), std::string::npos) << name << ": synopsis";
    // A name of two words ("wad list") is quoted to stay one bold word.
    const std::string entry = name.find(' ') == std::string::npos ? name : "\"" + name + "\"";
    EXPECT_NE(man.find("\n.BR " + entry + " \""), std::string::npos) << name << ": its entry";
    // Each word where it is completed: the family first, then its members.
    for (std::size_t from = 0, to = 0; from < name.size(); from = to + 1) {
      to = std::min(name.find(' ', from), name.size());
      const std::string word = name.substr(from, to - from);
      EXPECT_NE(completion.find(" " + word + " "), std::string::npos) << name << ": completion";
    }
  }
  CommandRun run;
  ASSERT_EQ(run.Run({"--version"}), 0);
  const std::string version = run.out.str().substr(0, run.out.str().find('\n'));
  EXPECT_TRUE(man.starts_with(".TH QUAKEPAL 1 "));
  EXPECT_NE(man.find("\"" + version + "\""), std::string::npos)
      << "the man page is not of " << version;
}

// A format added to the table and forgotten where its name is listed
// shows here.
TEST(CommandUsage, TheHelpAndTheCompletionNameEveryFormat) {
  std::string names, built;
  for (const FormatFacts& facts : AllFormats()) {
    names += (names.empty() ? "" : " ") + std::string(facts.name);
    if (facts.format == PaletteFormat::kPng && !PngSupported()) continue;
    built += (built.empty() ? "" : " ") + std::string(facts.name);
  }
  EXPECT_EQ(FormatNames(), built);
  EXPECT_NE(SourceText("tools/completion/quakepal.bash").find("\"" + names + "\""),
            std::string::npos);
  CommandRun run;
  ASSERT_EQ(run.Run({"convert", "--help"}), 0);
  EXPECT_NE(run.out.str().find("format: " + built + "\n"), std::string::npos) << run.out.str();
}

}  // namespace
}  // namespace qp
