// Faults injected under the real program: full disks, folders and read-only
// files where lumps should be, missing folders, too few descriptors, I/O
// errors and names the system refuses. Each must end in its runtime error
// report and exit status, leave PALETTE.LMP as it was, and leave in the
// files written so far every byte that reached them before the failure.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/harness/program_screen.h"
#include "e2e/harness/pty_session.h"
#include "support/scratch_dir.h"

namespace qp::e2e {
namespace {

const std::string kShim = QP_BINARY_DIR "/libeio_shim.so";

std::string Inverted(const std::string& lump) {
  std::string out = lump;
  for (char& c : out) c = static_cast<char>(255 - static_cast<unsigned char>(c));
  return out;
}

// One thing the user does: keys, sent once `wait_for` is on screen (a
// prompt flushes keys typed before it appears).
struct Step {
  std::string wait_for;
  std::string keys;
};

// Menu entries as the user walks through them.
const std::vector<Step> kDump = {{kMenuLast, "1"}};
const std::vector<Step> kConvertDefault = {{kMenuLast, "2"}, {"2. Konvertera annan fil", "1"}};
const std::vector<Step> kAddGamma = {{kMenuLast, "3"}, {"Gamma:", "10\r"}, {"Fortsätt", "x"}};
const std::vector<Step> kMultiplyGamma = {{kMenuLast, "4"}, {"Gamma:", "1.5\r"}, {"Fortsätt", "x"}};
const std::vector<Step> kInvert = {{kMenuLast, "6"}, {"Pucko", "x"}};
const std::vector<Step> kView = {{kMenuLast, "5"}, {"3. Kolla annan fil", "1"}};

std::vector<Step> ConvertNamed(const std::string& typed) {
  return {{kMenuLast, "2"}, {"2. Konvertera annan fil", "2"}, {"Textfilens namn:", typed + "\r"}};
}

void LimitDescriptors(rlim_t limit) {
  struct rlimit nofile = {limit, limit};
  setrlimit(RLIMIT_NOFILE, &nofile);
}

// Files may grow to `limit` bytes; a write beyond brings SIGXFSZ, whose
// default action would end the program, and fails.
void LimitFileSize(rlim_t limit) {
  signal(SIGXFSZ, SIG_DFL);
  struct rlimit fsize = {limit, limit};
  setrlimit(RLIMIT_FSIZE, &fsize);
}

std::string SanitizerOptionsWith(const char* extra) {
  const char* current = std::getenv("ASAN_OPTIONS");
  std::string options = current ? current : "";
  if (!options.empty()) options += ":";
  return options + extra;
}

// The shim comes before the sanitizer runtime in a sanitizer build.
std::map<std::string, std::optional<std::string>> ShimEnv(
    std::map<std::string, std::optional<std::string>> settings) {
  settings["LD_PRELOAD"] = kShim;
  settings["ASAN_OPTIONS"] = SanitizerOptionsWith("verify_asan_link_order=0");
  return settings;
}

struct FaultCase {
  const char* what;
  std::function<void(const ScratchDir&)> prepare;
  std::vector<Step> steps;
  int error;
  bool probe_warns = false;
  std::function<void(const ScratchDir&)> check_files = {};
  std::function<void()> child_setup = {};
  std::map<std::string, std::optional<std::string>> env = {};
  // A text the failure must come before (a later stage's).
  const char* never_shown = nullptr;
};

bool ShowsReport(const PtySession& s, int error, std::string* line) {
  char head[32];
  std::snprintf(head, sizeof head, "Runtime error %03d at ", error);
  const std::regex report(std::string("^") + head + "[0-9A-F]{4}:[0-9A-F]{4}\\.");
  for (const std::string& row : s.Rows()) {
    if (std::regex_search(row, report)) {
      if (line) *line = row;
      return true;
    }
  }
  return false;
}

// Runs one case and checks what every fault must leave behind; returns the
// report line.
std::string RunFault(const FaultCase& c, const ScratchDir& dir, const std::string& palette_before) {
  PtyOptions options = InFolder(dir);
  options.env = c.env;
  options.child_setup = c.child_setup;
  PtySession s(options);
  if (c.probe_warns) {
    EXPECT_TRUE(s.WaitForText(kWarning)) << "the probe's warning";
    s.SendKeys("x");
  }
  for (const Step& step : c.steps) {
    if (!s.WaitForText(step.wait_for)) {
      ADD_FAILURE() << "no \"" << step.wait_for << "\"";
      return {};
    }
    s.SendKeys(step.keys);
  }
  const auto status = s.WaitForExit(Millis(10000));
  if (!status) {
    ADD_FAILURE() << "still running";
    return {};
  }
  std::string line;
  EXPECT_TRUE(ShowsReport(s, c.error, &line)) << s.Screen();
  EXPECT_TRUE(status->Exited(c.error)) << status->ToString();
  if (c.never_shown) {
    EXPECT_EQ(s.Screen().find(c.never_shown), std::string::npos) << s.Screen();
  }
  ExpectTerminalRestored(s);
  if (!palette_before.empty()) {
    EXPECT_TRUE(dir.ReadFile("PALETTE.LMP") == palette_before) << "PALETTE.LMP changed";
  }
  if (c.check_files) c.check_files(dir);
  return line;
}

std::string PaletteIfFile(const ScratchDir& dir) {
  struct stat st;
  if (lstat(dir.PathOf("PALETTE.LMP").c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return dir.ReadFile("PALETTE.LMP");
}

void RunCases(const std::vector<FaultCase>& cases) {
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    c.prepare(dir);
    RunFault(c, dir, PaletteIfFile(dir));
  }
}

void ExpectPrefix(const ScratchDir& dir, const char* name, const std::string& full,
                  long long min_size, long long max_size) {
  ASSERT_TRUE(dir.Exists(name)) << name;
  const std::string got = dir.ReadFile(name);
  const long long size = static_cast<long long>(got.size());
  EXPECT_GE(size, min_size) << name;
  EXPECT_LE(size, max_size) << name;
  EXPECT_TRUE(full.compare(0, got.size(), got) == 0) << name << " is not what was written";
}

void ExpectAbsent(const ScratchDir& dir, const char* name) {
  EXPECT_FALSE(dir.Exists(name)) << name << " was created";
}

const std::string kPalette = Lump(768);
// Larger than the file buffers, so bytes reach the disk before the failure.
const std::string kBigPalette = Lump(300000);

void WithPalette(const ScratchDir& d) { d.WriteFile("PALETTE.LMP", kPalette); }
void WithBigPalette(const ScratchDir& d) { d.WriteFile("PALETTE.LMP", kBigPalette); }

// A full disk: every write to NEWPAL.LMP or PALETTE.TXT fails with ENOSPC.
// The write fails where the program made it, though it is buffered: the
// report lands over the stage 3 text (whose tail stays visible), before
// stage 4 is shown, and before a later fault of the same run (a bad table
// line, a lump ending inside a line) could take its place.
TEST(FaultsDisk, FullDiskEndsWith101AtTheWritingStatement) {
  struct Case {
    const char* what;
    const char* result;
    std::string lump;
    std::string table;
    std::vector<Step> steps;
    const char* stage3_tail;
  };
  const std::string bad_second_line = "  0:   1   2   3\r\n  1:   4   x   6\r\n";
  const Case cases[] = {
      {"dump", "PALETTE.TXT", kPalette, {}, kDump, "TTE"},
      // 7 lines and a label complete the first block before byte 22 is missed.
      {"dump of a lump ending inside its eighth line", "PALETTE.TXT", Lump(22), {}, kDump, "TTE"},
      {"convert", "NEWPAL.LMP", kPalette, Dumped(kPalette), kConvertDefault, "ILE"},
      {"convert of a table whose second line is bad", "NEWPAL.LMP", kPalette, bad_second_line,
       kConvertDefault, "ILE"},
      {"add gamma", "NEWPAL.LMP", kPalette, {}, kAddGamma, "ILE"},
      {"multiply gamma", "NEWPAL.LMP", kPalette, {}, kMultiplyGamma, "ILE"},
      {"invert", "NEWPAL.LMP", kPalette, {}, kInvert, "TE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.WriteFile("PALETTE.LMP", c.lump);
    if (!c.table.empty()) dir.WriteFile("NEWPAL.TXT", c.table);
    dir.Symlink("/dev/full", c.result);
    FaultCase fault{c.what, {}, c.steps, 101};
    fault.never_shown = "CLOSING FILES";
    const std::string line = RunFault(fault, dir, c.lump);
    EXPECT_TRUE(std::regex_match(line, std::regex(std::string(".*\\.") + c.stage3_tail)))
        << "not over the stage 3 text: " << line;
  }
}

// A disk that fills up part way (a file size limit, as `ulimit -f` sets):
// what fit stays, and the report is a full disk's.
TEST(FaultsDisk, DiskFillingUpKeepsWhatWasWritten) {
  constexpr rlim_t kRoom = 100000;  // not a multiple of any buffer size
  auto prepare = [](const ScratchDir& d) {
    WithBigPalette(d);
    d.WriteFile("NEWPAL.TXT", Dumped(kBigPalette), 0644);
  };
  const std::string inverted = Inverted(kBigPalette);
  const std::string dumped = Dumped(kBigPalette);
  RunCases({
      {"invert", prepare, kInvert, 101, false,
       [&](const ScratchDir& d) { ExpectPrefix(d, "NEWPAL.LMP", inverted, kRoom, kRoom); },
       [] { LimitFileSize(kRoom); }},
      {"convert", prepare, kConvertDefault, 101, false,
       [&](const ScratchDir& d) { ExpectPrefix(d, "NEWPAL.LMP", kBigPalette, kRoom, kRoom); },
       [] { LimitFileSize(kRoom); }},
      // A text file keeps whole 128-byte blocks; the disk may cut the last.
      {"dump", WithBigPalette, kDump, 101, false,
       [&](const ScratchDir& d) { ExpectPrefix(d, "PALETTE.TXT", dumped, kRoom - 127, kRoom); },
       [] { LimitFileSize(kRoom); }},
  });
}

// PALETTE.LMP that cannot be opened as a lump: the probe warns at start, and
// every operation that reads it ends with 5 before creating its output.
TEST(FaultsAccess, UnusablePaletteIsAccessDenied) {
  auto folder = [](const ScratchDir& d) { d.MakeDir("PALETTE.LMP"); };
  auto read_only = [](const ScratchDir& d) { d.WriteFile("PALETTE.LMP", kPalette, 0444); };
  auto no_newpal = [](const ScratchDir& d) { ExpectAbsent(d, "NEWPAL.LMP"); };
  auto no_table = [](const ScratchDir& d) { ExpectAbsent(d, "PALETTE.TXT"); };
  RunCases({
      {"folder, dump", folder, kDump, 5, true, no_table},
      {"folder, add gamma", folder, kAddGamma, 5, true, no_newpal},
      {"folder, invert", folder, kInvert, 5, true, no_newpal},
      {"read-only, dump", read_only, kDump, 5, true, no_table},
      {"read-only, multiply gamma", read_only, kMultiplyGamma, 5, true, no_newpal},
      {"read-only, invert", read_only, kInvert, 5, true, no_newpal},
  });
}

// A result without write permission is read-only, for root too: refused
// at its open, after the opening stage, and left as it was.
TEST(FaultsAccess, ReadOnlyResultIsRefusedWith5AndLeftUntouched) {
  const std::string before = "keep me";
  auto read_only = [&](const char* name) {
    return [&before, name](const ScratchDir& d) {
      WithPalette(d);
      d.WriteFile("NEWPAL.TXT", Dumped(kPalette));
      d.WriteFile(name, before, 0444);
    };
  };
  auto untouched = [&](const char* name) {
    return [&before, name](const ScratchDir& d) {
      EXPECT_EQ(d.ReadFile(name), before) << name;
      struct stat st;
      ASSERT_EQ(stat(d.PathOf(name).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0444u) << name;
    };
  };
  auto with = [](FaultCase c, const char* later_stage) {
    c.never_shown = later_stage;
    return c;
  };
  RunCases({
      with({"dump", read_only("PALETTE.TXT"), kDump, 5, false, untouched("PALETTE.TXT")},
           "CONVERTING PALETTE"),
      with({"convert", read_only("NEWPAL.LMP"), kConvertDefault, 5, false, untouched("NEWPAL.LMP")},
           "CONVERTING FILE"),
      with({"add gamma", read_only("NEWPAL.LMP"), kAddGamma, 5, false, untouched("NEWPAL.LMP")},
           "PROCESSING FILE"),
      with({"multiply gamma", read_only("NEWPAL.LMP"), kMultiplyGamma, 5, false,
            untouched("NEWPAL.LMP")},
           "PROCESSING FILE"),
      with({"invert", read_only("NEWPAL.LMP"), kInvert, 5, false, untouched("NEWPAL.LMP")},
           "INVERTING PALETTE"),
  });
}

// Standard input redirected from NEWPAL.LMP is in use only by an operation
// that reads it: a table typed as "standard input" is refused as the
// result, while invert, which never reads it, replaces it.
TEST(FaultsAccess, ResultIsRefusedOnlyWhenTheOperationItselfReadsIt) {
  const std::string table = Dumped(kPalette);
  auto stdin_from_newpal = [](const ScratchDir& d) {
    const std::string path = d.PathOf("NEWPAL.LMP");
    return [path] {
      const int fd = open(path.c_str(), O_RDONLY);
      if (fd >= 0) dup2(fd, 0);
    };
  };
  {
    SCOPED_TRACE("the table is standard input");
    ScratchDir dir;
    WithPalette(dir);
    dir.WriteFile("NEWPAL.LMP", table);
    FaultCase c{"",
                {},
                ConvertNamed(""),
                5,
                false,
                [&](const ScratchDir& d) { EXPECT_EQ(d.ReadFile("NEWPAL.LMP"), table); },
                stdin_from_newpal(dir)};
    c.never_shown = "CONVERTING FILE";
    RunFault(c, dir, kPalette);
  }
  {
    SCOPED_TRACE("invert reads PALETTE.LMP only");
    ScratchDir dir;
    WithPalette(dir);
    dir.WriteFile("NEWPAL.LMP", table);
    PtyOptions options = InFolder(dir);
    options.child_setup = stdin_from_newpal(dir);
    PtySession s(options);
    ASSERT_TRUE(s.WaitForText(kMenuLast));
    s.SendKeys("6");
    ASSERT_TRUE(s.WaitForText("Pucko"));
    s.SendKeys("x");
    ASSERT_TRUE(s.WaitForText("ALL DONE")) << s.Screen();
    EXPECT_EQ(dir.ReadFile("NEWPAL.LMP"), Inverted(kPalette));
    s.SendKeys("x");
    ASSERT_TRUE(WaitForMenu(s));
    EscEndsWithStatus0(s);
  }
}

// The report is the terminal's, as the whole screen is: standard output
// redirected to a file gets nothing of it (DOS wrote it to standard output).
// The file holds only the line written into it before the program started.
TEST(FaultsReport, GoesToTheTerminalWhereverStandardOutputGoes) {
  ScratchDir dir;
  ScratchDir elsewhere;
  const std::string out = elsewhere.PathOf("stdout");
  elsewhere.WriteFile("stdout", "");
  FaultCase c{"no PALETTE.LMP", {}, kInvert, 2, true};
  c.child_setup = [out] {
    const int fd = open(out.c_str(), O_WRONLY | O_APPEND);
    if (fd >= 0 && dup2(fd, 1) == 1) (void)!write(1, "redirected\n", 11);
  };
  EXPECT_NE(RunFault(c, dir, {}), "");
  EXPECT_EQ(elsewhere.ReadFile("stdout"), "redirected\n");
}

// Names typed at the table prompt that do not lead to a file.
TEST(FaultsNames, TypedNamesTheSystemCannotOpen) {
  auto no_newpal = [](const ScratchDir& d) { ExpectAbsent(d, "NEWPAL.LMP"); };
  // The line takes 126 characters; in UTF-8 each of these is three bytes,
  // more than a name may have here.
  std::string boxes;
  for (int i = 0; i < 300; ++i) boxes += "═";
  RunCases({
      {"a missing folder", WithPalette, ConvertNamed("nodir/x.txt"), 3, false, no_newpal},
      {"a missing folder deeper down", WithPalette, ConvertNamed("a/b/c/x.txt"), 3, false,
       no_newpal},
      {"a file used as a folder",
       [](const ScratchDir& d) {
         WithPalette(d);
         d.WriteFile("plain", "x");
       },
       ConvertNamed("plain/x.txt"), 3, false, no_newpal},
      {"300 characters, cut to the line's 126", WithPalette, ConvertNamed(std::string(300, 'a')), 2,
       false, no_newpal},
      {"a name longer than the system takes", WithPalette, ConvertNamed(boxes), 3, false,
       no_newpal},
      {"a symbolic link that leads to itself",
       [](const ScratchDir& d) {
         WithPalette(d);
         d.Symlink("loop.txt", "loop.txt");
       },
       ConvertNamed("loop.txt"), 3, false, no_newpal},
      {"a folder on the path that is a link loop",
       [](const ScratchDir& d) {
         WithPalette(d);
         d.Symlink("a", "b");
         d.Symlink("b", "a");
       },
       ConvertNamed("a/x.txt"), 3, false, no_newpal},
  });
}

// The viewer catches its open failure: a name the system refuses is its
// error line and a key wait, back to the menu, never a crash.
TEST(FaultsNames, ViewerShowsItsErrorLineForAnOverlongName) {
  ScratchDir dir;
  WithPalette(dir);
  PtySession s(InFolder(dir));
  std::string boxes;
  for (int i = 0; i < 200; ++i) boxes += "═";
  ASSERT_TRUE(s.WaitForText(kMenuLast));
  s.SendKeys("5");
  ASSERT_TRUE(s.WaitForText("3. Kolla annan fil"));
  s.SendKeys("3");
  ASSERT_TRUE(s.WaitForText("Palettfilens namn:"));
  s.SendKeys(boxes + "\r");
  ASSERT_TRUE(s.WaitForText(" ERROR OPENING FILE: ")) << s.Screen();
  EXPECT_FALSE(s.Status()) << s.Screen();
  s.SendKeys("x");
  ASSERT_TRUE(s.WaitFor([](const PtySession& p) { return p.Row(14).empty() && p.Row(13) != ""; },
                        "the menu alone"));
  EscEndsWithStatus0(s);
  EXPECT_EQ(dir.ReadFile("PALETTE.LMP"), kPalette);
}

// The lowest descriptor number the program leaves free at its menu; found
// by looking, since sanitizer builds hold more than plain ones.
int LowestFreeDescriptorAtMenu(const ScratchDir& dir) {
  PtySession s(InFolder(dir));
  if (!s.WaitForText(kMenuLast)) return -1;
  // An open takes the lowest free number, and fails once that reaches the
  // limit.
  const std::string folder = "/proc/" + std::to_string(s.Pid()) + "/fd/";
  int lowest_free = 0;
  while (access((folder + std::to_string(lowest_free)).c_str(), F_OK) == 0) ++lowest_free;
  s.SendKeys("\x1b");
  s.WaitForExit();
  return lowest_free;
}

// Too few descriptors: the probe's open fails like a missing file, and the
// operation's first open that finds none left ends the program with 4.
TEST(FaultsDescriptors, TooManyOpenFilesEndsWith4) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer runtime opens files of its own (/proc/self/maps) for its
  // checks; a program without a free descriptor gets false reports from it.
  GTEST_SKIP() << "the sanitizer runtime needs free descriptors";
#endif
  ScratchDir probe_dir;
  WithPalette(probe_dir);
  const int free_fd = LowestFreeDescriptorAtMenu(probe_dir);
  ASSERT_GT(free_fd, 2);
  const rlim_t limit = static_cast<rlim_t>(free_fd);
  // No descriptor is left either for the leak check at exit.
  const std::map<std::string, std::optional<std::string>> env = {
      {"ASAN_OPTIONS", SanitizerOptionsWith("detect_leaks=0")}};
  auto no_newpal = [](const ScratchDir& d) { ExpectAbsent(d, "NEWPAL.LMP"); };
  RunCases({
      {"none left for PALETTE.LMP", WithPalette, kInvert, 4, true, no_newpal,
       [limit] { LimitDescriptors(limit); }, env},
      {"none left for NEWPAL.LMP", WithPalette, kInvert, 4, false, no_newpal,
       [limit] { LimitDescriptors(limit + 1); }, env},
      {"none left for PALETTE.TXT", WithPalette, kDump, 4, false,
       [](const ScratchDir& d) { ExpectAbsent(d, "PALETTE.TXT"); },
       [limit] { LimitDescriptors(limit + 1); }, env},
  });
}

// The device reports an I/O error: 161 on a read, 162 on a write, and what
// was written before the error stays on disk.
TEST(FaultsDevice, IoErrorsEndWith161Or162) {
  if (access(kShim.c_str(), R_OK) != 0) GTEST_SKIP() << "shim not built: " << kShim;
  constexpr int kPassed = 100000;
  const std::string inverted = Inverted(kBigPalette);
  auto with_table = [](const ScratchDir& d) {
    WithPalette(d);
    d.WriteFile("NEWPAL.TXT", Dumped(kPalette));
  };
  auto empty_newpal = [](const ScratchDir& d) { EXPECT_EQ(d.FileSize("NEWPAL.LMP"), 0); };
  RunCases({
      // Laid out by hand: a case to two or three lines.
      // clang-format off
      {"reading PALETTE.LMP to invert", WithPalette, kInvert, 161, false, empty_newpal, {},
       ShimEnv({{"QP_SHIM_EIO_READ", "PALETTE.LMP"}})},
      {"reading PALETTE.LMP to dump", WithPalette, kDump, 161, false,
       [](const ScratchDir& d) { EXPECT_EQ(d.FileSize("PALETTE.TXT"), 0); }, {},
       ShimEnv({{"QP_SHIM_EIO_READ", "PALETTE.LMP"}})},
      // In text mode still: the picture needs all 768 bytes first.
      {"reading PALETTE.LMP to view it", WithPalette, kView, 161, false, {}, {},
       ShimEnv({{"QP_SHIM_EIO_READ", "PALETTE.LMP"}})},
      {"reading the table", with_table, kConvertDefault, 161, false, empty_newpal, {},
       ShimEnv({{"QP_SHIM_EIO_READ", "NEWPAL.TXT"}})},
      {"reading PALETTE.LMP part way", WithBigPalette, kAddGamma, 161, false,
       [](const ScratchDir& d) { EXPECT_LE(d.FileSize("NEWPAL.LMP"), 100000); }, {},
       ShimEnv({{"QP_SHIM_EIO_READ", "PALETTE.LMP"}, {"QP_SHIM_EIO_AFTER", "100000"}})},
      {"writing NEWPAL.LMP", WithPalette, kInvert, 162, false,
       [](const ScratchDir& d) { EXPECT_EQ(d.FileSize("NEWPAL.LMP"), 0); }, {},
       ShimEnv({{"QP_SHIM_EIO_WRITE", "NEWPAL.LMP"}})},
      {"writing NEWPAL.LMP after 500 bytes", WithPalette, kInvert, 162, false,
       [](const ScratchDir& d) { ExpectPrefix(d, "NEWPAL.LMP", Inverted(kPalette), 500, 500); },
       {}, ShimEnv({{"QP_SHIM_EIO_WRITE", "NEWPAL.LMP"}, {"QP_SHIM_EIO_AFTER", "500"}})},
      {"writing NEWPAL.LMP after 100000 bytes", WithBigPalette, kInvert, 162, false,
       [&](const ScratchDir& d) { ExpectPrefix(d, "NEWPAL.LMP", inverted, kPassed, kPassed); },
       {}, ShimEnv({{"QP_SHIM_EIO_WRITE", "NEWPAL.LMP"}, {"QP_SHIM_EIO_AFTER", "100000"}})},
      {"writing PALETTE.TXT after 1000 bytes", WithPalette, kDump, 162, false,
       [](const ScratchDir& d) { ExpectPrefix(d, "PALETTE.TXT", Dumped(kPalette), 0, 1000); },
       {}, ShimEnv({{"QP_SHIM_EIO_WRITE", "PALETTE.TXT"}, {"QP_SHIM_EIO_AFTER", "1000"}})},
      // clang-format on
  });
}

// A result that is a pipe whose reader goes away (`head -c 100 NEWPAL.LMP`):
// the write fails as a device write does, reported, the terminal restored.
TEST(FaultsDevice, PipeWhoseReaderLeavesIsAWriteFailure) {
  ScratchDir dir;
  WithBigPalette(dir);
  const std::string fifo = dir.PathOf("NEWPAL.LMP");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // Opened without waiting, so a program that never opens the pipe leaves
  // the reader to its timeout rather than blocked.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::thread head([reader] {
    pollfd in{reader, POLLIN, 0};
    char bytes[100];
    if (poll(&in, 1, 10000) > 0) {
      [[maybe_unused]] ssize_t n = read(reader, bytes, sizeof bytes);
    }
    close(reader);
  });
  RunFault({"", {}, kInvert, 162}, dir, kBigPalette);
  head.join();
}

// Each failing statement of each operation has a location of its own, also
// where the operations share their code: the open of PALETTE.LMP, the
// creation of the result.
TEST(FaultsLocations, EveryOperationFailsAtItsOwnLocation) {
  auto missing_palette = [](const ScratchDir&) {};
  auto folder_for = [](const char* name) {
    return [name](const ScratchDir& d) {
      WithPalette(d);
      d.WriteFile("NEWPAL.TXT", Dumped(kPalette));
      d.MakeDir(name);
    };
  };
  const std::vector<FaultCase> cases = {
      {"dump, no PALETTE.LMP", missing_palette, kDump, 2, true},
      {"add gamma, no PALETTE.LMP", missing_palette, kAddGamma, 2, true},
      {"multiply gamma, no PALETTE.LMP", missing_palette, kMultiplyGamma, 2, true},
      {"invert, no PALETTE.LMP", missing_palette, kInvert, 2, true},
      {"dump, PALETTE.TXT a folder", folder_for("PALETTE.TXT"), kDump, 5},
      {"convert, NEWPAL.LMP a folder", folder_for("NEWPAL.LMP"), kConvertDefault, 5},
      {"add gamma, NEWPAL.LMP a folder", folder_for("NEWPAL.LMP"), kAddGamma, 5},
      {"multiply gamma, NEWPAL.LMP a folder", folder_for("NEWPAL.LMP"), kMultiplyGamma, 5},
      {"invert, NEWPAL.LMP a folder", folder_for("NEWPAL.LMP"), kInvert, 5},
  };
  std::map<std::string, std::string> seen;  // location -> case
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    c.prepare(dir);
    const std::string line = RunFault(c, dir, PaletteIfFile(dir));
    ASSERT_GE(line.size(), 30u) << line;
    const std::string at = line.substr(line.find(" at ") + 4, 9);
    const auto [where, fresh] = seen.emplace(at, c.what);
    EXPECT_TRUE(fresh) << at << " is also where \"" << where->second << "\" failed";
  }
}

// A read and a write failing report different places; every refusal of the
// same write statement reports the same place.
TEST(FaultsDevice, ReadAndWriteFaultsReportDifferentLocations) {
  if (access(kShim.c_str(), R_OK) != 0) GTEST_SKIP() << "shim not built: " << kShim;
  auto location = [](const char* variable, const char* name, int error) {
    ScratchDir dir;
    WithPalette(dir);
    const FaultCase c{"", WithPalette, kInvert, error, false, {}, {}, ShimEnv({{variable, name}})};
    const std::string line = RunFault(c, dir, kPalette);
    return line.substr(line.find(" at ") + 4, 9);
  };
  const std::string read_at = location("QP_SHIM_EIO_READ", "PALETTE.LMP", 161);
  const std::string write_at = location("QP_SHIM_EIO_WRITE", "NEWPAL.LMP", 162);
  EXPECT_NE(read_at, write_at);
  // A full disk refuses the same statement's write, buffered as it is: not
  // the close that would have sent the bytes.
  ScratchDir full;
  WithPalette(full);
  full.Symlink("/dev/full", "NEWPAL.LMP");
  const std::string line = RunFault({"", {}, kInvert, 101}, full, kPalette);
  EXPECT_EQ(line.substr(line.find(" at ") + 4, 9), write_at) << line;
}

}  // namespace
}  // namespace qp::e2e
