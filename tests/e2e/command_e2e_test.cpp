// The real program's command line in pipes, with no terminal at all: the
// results through standard input and output equal those through files, and
// a signal in the middle of a result leaves no temporary file behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness/program_screen.h"
#include "e2e/harness/pty_session.h"
#include "palette/formats/colormap.h"
#include "support/pak_builder.h"
#include "support/palettes.h"
#include "support/scratch_dir.h"
#include "support/table_reading.h"
#include "viewer/cells.h"

namespace qp {
namespace {

struct Ran {
  int code = -1;  // exit status, -1 when a signal ended it
  int signal = 0;
  std::string out;
  std::string err;
};

// A child in its own session: no controlling terminal it could open.
class Child {
 public:
  // `limit_file_size`: files the child writes may grow to that many bytes.
  Child(const std::vector<std::string>& args, const std::string& dir,
        rlim_t limit_file_size = RLIM_INFINITY) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
      ADD_FAILURE() << "pipe: " << std::strerror(errno);
      return;
    }
    std::vector<std::string> argv_text = {QP_PROGRAM};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      // As a shell starts a command, whatever the test runner inherited.
      for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) signal(sig, SIG_DFL);
      const struct rlimit fsize = {limit_file_size, limit_file_size};
      setrlimit(RLIMIT_FSIZE, &fsize);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
      if (chdir(dir.c_str()) != 0) _exit(127);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    stderr_ = err[0];
    signal(SIGPIPE, SIG_IGN);
  }
  ~Child() {
    for (int fd : {stdin_, stdout_, stderr_}) {
      if (fd >= 0) close(fd);
    }
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  void Write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = write(stdin_, bytes.data(), bytes.size());
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  void CloseStdin() {
    close(stdin_);
    stdin_ = -1;
  }
  void Kill(int sig) { kill(pid_, sig); }

  // Reads both outputs to their end, then the status.
  Ran Finish() {
    Ran ran;
    std::vector<pollfd> fds = {{stdout_, POLLIN, 0}, {stderr_, POLLIN, 0}};
    int open = 2;
    char buffer[65536];
    while (open > 0 && poll(fds.data(), fds.size(), 20000) > 0) {
      for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n <= 0) {
          fds[i].fd = -1;
          --open;
        } else {
          (i == 0 ? ran.out : ran.err).append(buffer, static_cast<std::size_t>(n));
        }
      }
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    if (WIFEXITED(status)) ran.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) ran.signal = WTERMSIG(status);
    return ran;
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int stdin_ = -1, stdout_ = -1, stderr_ = -1;
};

Ran RunQuakepal(const std::vector<std::string>& args, const std::string& dir,
                std::string_view input = {}) {
  Child child(args, dir);
  std::thread writer([&] {
    child.Write(input);
    child.CloseStdin();
  });
  Ran ran = child.Finish();
  writer.join();
  return ran;
}

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>(random() & 0xff);
  return bytes;
}

TEST(CommandInPipes, StreamsGiveWhatFilesGive) {
  const std::string lump = RandomBytes(3 * 100000, 7);  // more than one buffer
  struct Case {
    std::vector<std::string> args;  // before the two file operands
    std::string input;
  } cases[] = {
      {{"invert", "--stream"}, lump},
      {{"add", "--stream", "-17"}, lump},
      {{"multiply", "--stream", "1.25"}, lump},
      {{"dump", "--stream"}, lump},
      {{"build", "--stream"}, test::DumpedTable(lump.substr(0, 768 * 3), "\n")},
      {{"invert"}, lump.substr(0, 768)},
      {{"multiply", "--from=txt", "1.25"}, test::DumpedTable(lump.substr(0, 768), "\n")},
      {{"build"}, test::DumpedTable(lump.substr(0, 768))},
      {{"convert", "--from=lmp", "--to=gpl"}, lump.substr(0, 768)},
      {{"convert", "--to=pcx"},
       test::PakBuilder().Add("gfx/palette.lmp", lump.substr(0, 768)).Build()},
      {{"colormap"}, lump.substr(0, 768)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    ScratchDir dir;
    dir.WriteFile("in", c.input);
    std::vector<std::string> with_files = c.args;
    with_files.insert(with_files.end(), {"in", "out"});
    const Ran from_files = RunQuakepal(with_files, dir.path());
    ASSERT_EQ(from_files.code, 0) << from_files.err;

    std::vector<std::string> with_streams = c.args;
    with_streams.insert(with_streams.end(), {"-", "-"});
    const Ran piped = RunQuakepal(with_streams, dir.path(), c.input);
    EXPECT_EQ(piped.code, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    EXPECT_TRUE(piped.out == dir.ReadFile("out")) << piped.out.size() << " bytes";
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"in", "out"}));
  }
}

TEST(CommandInPipes, AFailureIsOneLineAndTheStatus) {
  ScratchDir dir;
  const Ran ran =
      RunQuakepal({"dump", "--stream", "-", "table.txt"}, dir.path(), std::string(770, 'x'));
  EXPECT_EQ(ran.code, 100);
  EXPECT_EQ(ran.err,
            "quakepal: standard input: byte 770: the file ends inside colour 256 (a lump holds "
            "three bytes a colour) (error 100)\n");
  EXPECT_EQ(dir.List(), std::vector<std::string>{});

  const Ran usage = RunQuakepal({"invert", "a", "b", "c"}, dir.path());
  EXPECT_EQ(usage.code, 99);
  EXPECT_EQ(usage.out, "");
}

// Every signal whose default ends the process, SIGKILL too, in the middle
// of a result: nothing named was ever made beside it, and the old result is
// there as it was.
TEST(CommandInPipes, ASignalLeavesNoTemporaryAndTheOldResult) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL, SIGALRM, SIGUSR1, SIGXCPU, SIGVTALRM}) {
    SCOPED_TRACE(strsignal(sig));
    ScratchDir dir;
    dir.WriteFile("out.lmp", "yesterday");
    Child child({"invert", "--stream", "-", "out.lmp"}, dir.path());
    // More than a pipe holds: once written, the program is reading, its
    // result begun; standard input stays open.
    child.Write(std::string(1 << 20, '\x01'));
    child.Kill(sig);
    const Ran ran = child.Finish();
    EXPECT_EQ(ran.signal, sig);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"out.lmp"});
    EXPECT_EQ(dir.ReadFile("out.lmp"), "yesterday");
  }
}

// A file-size limit refuses the write that crosses it: a failure like a
// full disk, reported, the old result kept and no temporary left.
TEST(CommandInPipes, AFileSizeLimitFailsTheResultAndLeavesNoTemporary) {
  ScratchDir dir;
  dir.WriteFile("out.lmp", "yesterday");
  Child child({"invert", "--stream", "-", "out.lmp"}, dir.path(), 1000);
  std::thread writer([&] {
    child.Write(std::string(100000, '\x01'));
    child.CloseStdin();
  });
  const Ran ran = child.Finish();
  writer.join();
  EXPECT_EQ(ran.signal, 0);
  EXPECT_EQ(ran.code, 101);
  EXPECT_EQ(ran.err, "quakepal: out.lmp: disk full (error 101)\n");
  EXPECT_EQ(dir.List(), std::vector<std::string>{"out.lmp"});
  EXPECT_EQ(dir.ReadFile("out.lmp"), "yesterday");
}

// In a terminal, a subcommand but `view` still only writes its lines: no
// query, no mode, no escape sequence of any kind. Any argument at all is the
// command line: one that names no subcommand is a usage error, never the
// menu.
TEST(CommandInTerminal, WritesPlainLinesOnly) {
  e2e::PaletteFolder folder;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string line;  // a line of what it writes; "" for any
  } cases[] = {
      {{"invert", "missing.lmp"}, 2, "quakepal: missing.lmp: file not found (error 2)"},
      {{"dump"}, 0, ""},
      {{"--help"}, 0, ""},
      {{"x"}, 99, "quakepal: unknown subcommand 'x'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    e2e::PtyOptions options = e2e::InFolder(folder.dir);
    options.args = c.args;
    e2e::PtySession s(options);
    const auto status = s.WaitForExit();
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(s.WaitForQuiet(e2e::Millis(50)));
    EXPECT_EQ(s.Output().find('\x1b'), std::string::npos) << s.Output();
    EXPECT_TRUE(status->Exited(c.status)) << status->ToString();
    EXPECT_NE(s.Output().find(c.line), std::string::npos) << s.Output();
    e2e::ExpectTerminalRestored(s);
  }
}

// Until half blocks cover the 160x60 window from corner to corner and the
// program has written all it will.
bool WaitForPictureOverTheWindow(e2e::PtySession& s) {
  const std::string half_block = "\xE2\x96\x8C";
  return s.WaitFor(
             [&](const e2e::PtySession& p) {
               return p.Cell(0, 0).text == half_block && p.Cell(59, 159).text == half_block;
             },
             "the picture over the whole window") &&
         s.WaitForQuiet(e2e::Millis(150));
}

// `view` is the one subcommand with a terminal: the picture in the
// monitor's 4:3 fills a window of that shape (160x60 cells of 1:2) until a
// key, then the terminal is as it was, whether the lump came by name or
// through standard input.
TEST(CommandView, ThePictureUntilAKeyThenTheTerminalAsItWas) {
  for (const bool piped : {false, true}) {
    SCOPED_TRACE(piped ? "view -" : "view");
    e2e::PaletteFolder folder;
    e2e::PtyOptions options = e2e::InFolder(folder.dir);
    options.env["COLORTERM"] = std::nullopt;  // character cells
    options.columns = 160;
    options.rows = 60;
    options.args = {"view"};
    if (piped) {
      options.args.push_back("-");
      options.stdin_kind = e2e::StdinKind::kPipe;
    }
    e2e::PtySession s(options);
    if (piped) {
      s.WriteStdin(e2e::Lump());
      s.CloseStdin();
    }
    ASSERT_TRUE(WaitForPictureOverTheWindow(s)) << s.Screen();
    EXPECT_FALSE(s.CursorVisible());
    s.SendKeys("x");
    const auto status = s.WaitForExit();
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(status->Exited(0)) << status->ToString();
    e2e::ExpectTerminalRestored(s);
  }
}

// `view COLORMAP PALETTE`: the 64 rows of the 256 colours as one 4:3
// picture through the palette viewer's displays, each cell the table's
// entry under it in the palette's own colours; a key ends it as before.
TEST(CommandView, AColormapShowsItsRowsInThePalettesColours) {
  e2e::PaletteFolder folder;
  const std::string lump = test::ColourfulLump();
  Palette palette{};
  std::copy(lump.begin(), lump.end(), palette.begin());
  const Colormap table = MakeColormap(palette);
  folder.dir.WriteFile("colours.lmp", lump);
  folder.dir.WriteFile("COLORMAP.LMP", WriteColormap(table, 32));
  e2e::PtyOptions options = e2e::InFolder(folder.dir);
  options.columns = 160;
  options.rows = 60;
  options.args = {"view", "COLORMAP.LMP", "colours.lmp"};
  e2e::PtySession s(options);
  ASSERT_TRUE(WaitForPictureOverTheWindow(s)) << s.Screen();
  const auto packed = [&](int row, int column) {
    const Rgb c = ColourOf(palette, table[row * 256 + column]);
    return static_cast<std::uint32_t>(c.red << 16 | c.green << 8 | c.blue);
  };
  for (int row : {0, 20, 31, 59}) {
    const int source_row = SourceRow(row, 60, 64);
    for (int col = 0; col < 160; ++col) {
      const e2e::CellInfo cell = s.Cell(row, col);
      ASSERT_EQ(cell.fg, e2e::kRgbColour) << row << "," << col;
      ASSERT_EQ(cell.fg_rgb, packed(source_row, SourceColumn(2 * col, 320, 256)))
          << row << "," << col;
      ASSERT_EQ(cell.bg_rgb, packed(source_row, SourceColumn(2 * col + 1, 320, 256)))
          << row << "," << col;
    }
  }
  s.SendKeys("x");
  const auto status = s.WaitForExit();
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(status->Exited(0)) << status->ToString();
  e2e::ExpectTerminalRestored(s);
}

}  // namespace
}  // namespace qp
