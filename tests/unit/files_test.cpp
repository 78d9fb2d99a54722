#include "runtime/files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "support/files_in.h"
#include "support/filled_pipe.h"
#include "support/scratch_dir.h"

namespace qp {
namespace {

constexpr int kNoFailure = -1;

// The DOS number a call fails with, kNoFailure when it succeeds.
int FailureCode(const std::function<void()>& call) {
  try {
    call();
  } catch (const Failure& failure) {
    return failure.code();
  }
  return kNoFailure;
}

// Runs `body` in a forked child and gives its exit status; a child that
// hangs is killed after the timeout and reported as -1.
int ExitStatusInChild(const std::function<int()>& body,
                      std::chrono::seconds timeout = std::chrono::seconds(20)) {
  const pid_t pid = fork();
  if (pid == 0) {
    int status = 250;
    try {
      status = body();
    } catch (...) {
    }
    _exit(status);
  }
  if (pid < 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadAll(InputFile& file) {
  std::string bytes;
  while (!file.AtEnd()) bytes.push_back(static_cast<char>(file.Get()));
  return bytes;
}

std::string Pattern(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// ---- error numbers ----------------------------------------------------------

TEST(DosErrorFromErrno, MapsEachErrnoAsTheOperationDemands) {
  struct Case {
    int err;
    FileOp op;
    int dos;
  };
  const Case cases[] = {
      {ENOENT, FileOp::kOpen, 2},   {ENOTDIR, FileOp::kOpen, 3},   {ENAMETOOLONG, FileOp::kOpen, 3},
      {ELOOP, FileOp::kOpen, 3},    {EPIPE, FileOp::kWrite, 162},  {EMFILE, FileOp::kOpen, 4},
      {ENFILE, FileOp::kOpen, 4},   {EACCES, FileOp::kOpen, 5},    {EPERM, FileOp::kOpen, 5},
      {EISDIR, FileOp::kOpen, 5},   {EISDIR, FileOp::kRead, 5},    {ENOSPC, FileOp::kWrite, 101},
      {EFBIG, FileOp::kWrite, 101}, {EDQUOT, FileOp::kWrite, 101}, {EROFS, FileOp::kOpen, 150},
      {EROFS, FileOp::kWrite, 150}, {ENXIO, FileOp::kOpen, 152},   {ENODEV, FileOp::kRead, 152},
      {EIO, FileOp::kRead, 161},    {EIO, FileOp::kWrite, 162},    {EIO, FileOp::kOpen, 162},
      {EIO, FileOp::kClose, 162},   {EBADF, FileOp::kRead, 162},   {EINVAL, FileOp::kWrite, 162},
      {ENOSPC, FileOp::kOpen, 162},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosErrorFromErrno(c.err, c.op), c.dos)
        << "errno " << c.err << " op " << static_cast<int>(c.op);
  }
}

TEST(DosErrorForOpen, MissingFileIs2ButAMissingFolderOnThePathIs3) {
  ScratchDir dir;
  dir.MakeDir("SUB");
  dir.WriteFile("plain.txt", "x");
  struct Case {
    const char* path;
    int dos;
  };
  const Case cases[] = {
      {"NOPE.LMP", 2},          {"SUB/NOPE.LMP", 2},       {"SUB/NOPE.LMP/", 2},
      {"NODIR/NOPE.LMP", 3},    {"SUB/NODIR/NOPE.LMP", 3}, {"plain.txt/NOPE.LMP", 3},
      {"/no-such-dir-qp/x", 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosErrorForOpen(ENOENT, dir.fd(), c.path), c.dos) << c.path;
  }
  EXPECT_EQ(DosErrorForOpen(EACCES, dir.fd(), "NODIR/x"), 5);
}

// ---- opening: what each service refuses and with which number ---------------

enum class Service { kOpenLump, kOpenText, kCreateLump, kCreateText };

int FailureOf(Files& files, Service service, const std::string& name) {
  return FailureCode([&] {
    // One service a row, as the enum lists them.
    // clang-format off
    switch (service) {
      case Service::kOpenLump: files.OpenLump(name); break;
      case Service::kOpenText: files.OpenText(name); break;
      case Service::kCreateLump: files.CreateLump(name); break;
      case Service::kCreateText: files.CreateText(name); break;
    }
    // clang-format on
  });
}

TEST(Files, RefusesEachFaultWithItsDosNumber) {
  ScratchDir dir;
  dir.MakeDir("PALETTE.LMP");  // a folder named like a lump
  dir.WriteFile("READONLY.LMP", "abc", 0444);
  dir.WriteFile("plain.txt", "x");
  Files files = test::FilesIn(dir.fd());
  const std::string too_long_component(300, 'N');
  std::string too_long_path;
  for (int i = 0; i < 40; ++i) too_long_path += std::string(200, 'd') + "/";
  too_long_path += "X.LMP";

  struct Case {
    Service service;
    std::string name;
    int dos;
  };
  const Case cases[] = {
      {Service::kOpenLump, "MISSING.LMP", 2},
      {Service::kOpenText, "MISSING.TXT", 2},
      {Service::kOpenLump, "NODIR/PALETTE.LMP", 3},
      {Service::kOpenText, "NODIR/NEWPAL.TXT", 3},
      {Service::kCreateLump, "NODIR/NEWPAL.LMP", 3},
      {Service::kCreateText, "NODIR/PALETTE.TXT", 3},
      {Service::kOpenLump, "plain.txt/PALETTE.LMP", 3},
      {Service::kOpenLump, "PALETTE.LMP", 5},
      {Service::kOpenLump, "palette.lmp", 5},
      {Service::kOpenText, "PALETTE.LMP", 5},
      {Service::kCreateLump, "PALETTE.LMP", 5},
      {Service::kCreateText, "PALETTE.LMP", 5},
      // The read-only attribute holds for root too; a table only reads.
      {Service::kOpenLump, "READONLY.LMP", 5},
      {Service::kOpenText, "READONLY.LMP", kNoFailure},
      {Service::kCreateLump, "READONLY.LMP", 5},
      {Service::kCreateText, "readonly.lmp", 5},
      {Service::kOpenLump, too_long_component, 3},
      {Service::kCreateLump, too_long_component, 3},
      {Service::kOpenLump, too_long_path, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FailureOf(files, c.service, c.name), c.dos)
        << "service " << static_cast<int>(c.service) << " name " << c.name.substr(0, 40);
  }
  EXPECT_EQ(dir.ReadFile("READONLY.LMP"), "abc");
}

TEST(Files, ProbeTellsWhetherALumpWouldOpenAndNeverThrows) {
  ScratchDir dir;
  dir.WriteFile("palette.lmp", "abc");
  dir.WriteFile("READONLY.LMP", "abc", 0444);
  dir.MakeDir("FOLDER.LMP");
  Files files = test::FilesIn(dir.fd());
  struct Case {
    const char* name;
    bool opens;
  };
  const Case cases[] = {
      {"PALETTE.LMP", true},   {"palette.lmp", true}, {"MISSING.LMP", false},
      {"READONLY.LMP", false}, {"FOLDER.LMP", false}, {"NODIR/PALETTE.LMP", false},
  };
  for (const Case& c : cases) EXPECT_EQ(files.CanOpenLump(c.name), c.opens) << c.name;
}

TEST(Files, TooManyOpenFilesIs4) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer runtime opens files of its own on its first report check,
  // which a table without a free descriptor turns into false reports.
  GTEST_SKIP() << "needs free descriptors for the sanitizer runtime";
#endif
  ScratchDir dir;
  dir.WriteFile("PALETTE.LMP", "abc");
  // Only in a child: the test process keeps its own limit.
  constexpr int kCannotLowerLimit = 201;
  const int status = ExitStatusInChild([&] {
    const int lowest_free = fcntl(dir.fd(), F_DUPFD, 0);
    if (lowest_free < 0) return 200;
    close(lowest_free);
    const rlimit limit{static_cast<rlim_t>(lowest_free), static_cast<rlim_t>(lowest_free)};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return kCannotLowerLimit;
    Files files = test::FilesIn(dir.fd());
    if (files.CanOpenLump("PALETTE.LMP")) return 202;
    const int create = FailureOf(files, Service::kCreateLump, "NEWPAL.LMP");
    if (create != 4) return 203;
    return FailureOf(files, Service::kOpenLump, "PALETTE.LMP");
  });
  // Under valgrind, whose own descriptors sit above any limit we could set.
  if (status == kCannotLowerLimit) GTEST_SKIP() << "RLIMIT_NOFILE cannot be lowered here";
  EXPECT_EQ(status, 4);
}

TEST(Files, FailuresCarryTheCallersLocation) {
  ScratchDir dir;
  Files files = test::FilesIn(dir.fd());
  int line = 0;
  try {
    line = __LINE__ + 1;
    files.OpenLump("MISSING.LMP");
    FAIL() << "opened a missing file";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.location().line, line);
    EXPECT_EQ(failure.location().unit, UnitNumber(__FILE__));
  }
  InputFile empty = InputFile::FromBytes("");
  try {
    line = __LINE__ + 1;
    empty.ReadByte();
    FAIL() << "read past the end";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code(), kDiskReadPastEnd);
    EXPECT_EQ(failure.location().line, line);
  }
}

// ---- names --------------------------------------------------------------------

TEST(Files, NamesResolveAsOnDosExactMatchFirst) {
  ScratchDir dir;
  dir.WriteFile("palette.lmp", "quake's own");
  dir.WriteFile("both.lmp", "lower");
  dir.WriteFile("BOTH.LMP", "upper");
  dir.MakeDir("Sub");
  dir.MakeDir("Sub/Inner");
  dir.WriteFile("Sub/Inner/Data.Txt", "nested");
  dir.WriteFile("\xC3\xA4.lmp", "a-umlaut");  // "ä.lmp" in UTF-8
  const std::string typed_80(80, 'A');
  dir.WriteFile(typed_80, "whole name");
  dir.WriteFile(typed_80.substr(0, 79), "cut name");
  Files files = test::FilesIn(dir.fd());
  struct Case {
    std::string typed;  // CP437, as typed at a prompt
    std::string content;
  };
  const Case cases[] = {
      {"PALETTE.LMP", "quake's own"},
      {"Palette.Lmp", "quake's own"},
      {"both.lmp", "lower"},
      {"BOTH.LMP", "upper"},
      {"SUB/INNER/DATA.TXT", "nested"},
      {"sub/inner/data.txt", "nested"},
      {"./SUB/../sub/Inner/DATA.txt", "nested"},
      {dir.path() + "/SUB/INNER/DATA.TXT", "nested"},
      {"\x84.LMP", "a-umlaut"},  // CP437 ä
      {typed_80, "whole name"},
  };
  for (const Case& c : cases) {
    InputFile file = files.OpenText(c.typed);
    EXPECT_EQ(ReadAll(file), c.content) << c.typed;
    file.Close();
  }
  // Only ASCII letters fold: Ä (8Eh) is another name than ä.
  EXPECT_EQ(FailureOf(files, Service::kOpenText, "\x8E.LMP"), kFileNotFound);
}

TEST(ResolveDosPath, KeepsWhatNothingMatchesAsGiven) {
  ScratchDir dir;
  dir.MakeDir("Sub");
  dir.WriteFile("Sub/file.txt", "");
  struct Case {
    const char* path;
    const char* resolved;
  };
  const Case cases[] = {
      {"SUB/FILE.TXT", "Sub/file.txt"},
      {"SUB//FILE.TXT", "Sub//file.txt"},
      {"SUB/NEW.TXT", "Sub/NEW.TXT"},
      {"NODIR/SUB/FILE.TXT", "NODIR/SUB/FILE.TXT"},
      {"sub/../SUB/./FILE.TXT", "Sub/../Sub/./file.txt"},
      {"SUB/", "Sub/"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveDosPath(dir.fd(), c.path), c.resolved) << c.path;
}

TEST(Files, CreatingTruncatesTheFileThatMatchesIgnoringCase) {
  ScratchDir dir;
  dir.WriteFile("newpal.lmp", std::string(1000, 'x'));
  dir.MakeDir("out");
  Files files = test::FilesIn(dir.fd());
  OutputFile lump = files.CreateLump("NEWPAL.LMP");
  lump.Write("new");
  lump.Close();
  OutputFile text = files.CreateText("OUT/PALETTE.TXT");
  text.Write("t");
  text.Close();
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"newpal.lmp", "out"}));
  EXPECT_EQ(dir.ReadFile("newpal.lmp"), "new");
  EXPECT_EQ(dir.List("out"), (std::vector<std::string>{"PALETTE.TXT"}));
}

// A result that is, through a link, the very file being read would be
// emptied before a byte of it was read: refused with 5, the source intact.
TEST(Files, CreatingAFileThatIsOpenForReadingIsRefusedWith5) {
  ScratchDir dir;
  const std::string palette(768, '\x2a');
  dir.WriteFile("PALETTE.LMP", palette);
  dir.Symlink("PALETTE.LMP", "NEWPAL.LMP");
  ASSERT_EQ(link(dir.PathOf("PALETTE.LMP").c_str(), dir.PathOf("HARD.LMP").c_str()), 0);
  dir.WriteFile("NEWPAL.TXT", "  0:   1   2   3\r\n");
  Files files = test::FilesIn(dir.fd());
  {
    InputFile source = files.OpenLump("PALETTE.LMP");
    for (const char* name : {"NEWPAL.LMP", "hard.lmp"}) {
      try {
        files.CreateLump(name);
        ADD_FAILURE() << name << " was created over the open source";
      } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), 5) << name;
      }
    }
    EXPECT_EQ(source.ReadByte(), 0x2a);
  }
  {
    InputFile table = files.OpenText("NEWPAL.TXT");
    try {
      files.CreateLump("NEWPAL.TXT");
      ADD_FAILURE() << "the table being read was truncated";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.code(), 5);
    }
  }
  EXPECT_EQ(dir.ReadFile("PALETTE.LMP"), palette);
  EXPECT_EQ(dir.ReadFile("NEWPAL.TXT"), "  0:   1   2   3\r\n");
  // Once nothing reads it, the same name is truncated as usual.
  OutputFile lump = files.CreateLump("NEWPAL.LMP");
  lump.Write("abc");
  lump.Close();
  EXPECT_EQ(dir.ReadFile("PALETTE.LMP"), "abc");
}

// Only what is read now counts: standard input redirected from the result
// is in use only while a table is read from it.
TEST(Files, StandardInputIsInUseOnlyWhileItIsRead) {
  ScratchDir dir;
  dir.WriteFile("NEWPAL.LMP", "  0:   1   2   3\r\n");
  const int redirected = openat(dir.fd(), "NEWPAL.LMP", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(redirected, 0);
  Files files = test::FilesIn(dir.fd(), redirected);
  {
    InputFile table = files.OpenText("");
    EXPECT_EQ(FailureCode([&] { files.CreateLump("newpal.lmp"); }), kAccessDenied);
    EXPECT_EQ(table.Get(), ' ');
  }
  EXPECT_EQ(dir.ReadFile("NEWPAL.LMP"), "  0:   1   2   3\r\n");
  OutputFile lump = files.CreateLump("NEWPAL.LMP");
  lump.Write("x");
  lump.Close();
  EXPECT_EQ(dir.ReadFile("NEWPAL.LMP"), "x");
  close(redirected);
}

TEST(Files, CreatedFilesGetReadWriteBitsLessTheUmask) {
  ScratchDir dir;
  const mode_t old_mask = umask(027);
  Files files = test::FilesIn(dir.fd());
  files.CreateLump("NEWPAL.LMP").Close();
  umask(old_mask);
  struct stat st;
  ASSERT_EQ(fstatat(dir.fd(), "NEWPAL.LMP", &st, 0), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // A file this run creates without write bits is still its own to write:
  // only one that was there before is read-only.
  umask(0222);
  OutputFile text = files.CreateText("PALETTE.TXT");
  umask(old_mask);
  text.Write("abc");
  text.Close();
  EXPECT_EQ(dir.ReadFile("PALETTE.TXT"), "abc");
}

// ---- standard input -----------------------------------------------------------

// Typed lines as the keyboard gives them, one per read.
class FakeKeyboard : public SystemFile {
 public:
  explicit FakeKeyboard(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  int Read(std::uint8_t* into, std::size_t n, std::size_t& got) override {
    got = 0;
    if (next_ == lines_.size()) return 0;
    const std::string& line = lines_[next_++];
    got = std::min(n, line.size());
    std::memcpy(into, line.data(), got);
    return 0;
  }
  int Write(const std::uint8_t*, std::size_t, std::size_t& done) override {
    done = 0;
    return kAccessDenied;
  }
  int Close() override { return 0; }
  bool RegularFile(FileIdentity&) const override { return false; }

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
};

TEST(Files, AnEmptyNameReadsStandardInputAndLeavesItOpen) {
  const std::string text = "  0:   1   2   3\r\n";
  const test::FilledPipe stdin_pipe(text);
  ASSERT_GE(stdin_pipe.read_fd(), 0);
  ScratchDir dir;
  Files files = test::FilesIn(dir.fd(), stdin_pipe.read_fd());
  InputFile input = files.OpenText("");
  EXPECT_EQ(ReadAll(input), text);
  EXPECT_TRUE(input.AtEnd());  // stays at the end without reading again
  input.Close();
  EXPECT_NE(fcntl(stdin_pipe.read_fd(), F_GETFD), -1) << "standard input was closed";
  EXPECT_TRUE(files.CanOpenLump(""));
  EXPECT_NE(fcntl(stdin_pipe.read_fd(), F_GETFD), -1);
}

// Standard input that is the keyboard: each open of the empty name reads
// the typed lines instead, and the descriptor is not touched.
TEST(Files, AnEmptyNameReadsTheKeyboardWhenStandardInputIsIt) {
  const test::FilledPipe stdin_pipe("not typed");
  ScratchDir dir;
  Files files = test::FilesIn(dir.fd(), stdin_pipe.read_fd());
  int opened = 0;
  files.set_typed_input([&opened] {
    ++opened;
    return std::make_unique<FakeKeyboard>(std::vector<std::string>{"  0: 1 2 3\r\n", "\x1a\r\n"});
  });
  InputFile table = files.OpenText("");
  EXPECT_EQ(ReadAll(table), "  0: 1 2 3\r\n\x1a\r\n");
  table.Close();
  InputFile lump = files.OpenLump("");
  EXPECT_EQ(lump.ReadByte(), ' ');
  EXPECT_EQ(opened, 2);
  char left[16] = {};
  EXPECT_EQ(read(stdin_pipe.read_fd(), left, sizeof left), 9) << "standard input was read";
}

TEST(InputFile, ReadErrorsBecomeTheirDosNumber) {
  ScratchDir dir;
  const int write_only = openat(dir.fd(), "w", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(write_only, 0);
  struct Case {
    int stdin_fd;
    int dos;
  };
  const Case cases[] = {
      {dir.fd(), 5},      // EISDIR: a folder is no file
      {write_only, 162},  // EBADF: anything unnamed is a general failure
  };
  for (const Case& c : cases) {
    Files files = test::FilesIn(dir.fd(), c.stdin_fd);
    InputFile input = files.OpenLump("");
    EXPECT_EQ(FailureCode([&] { input.Get(); }), c.dos);
  }
  close(write_only);
}

// ---- reading ------------------------------------------------------------------

TEST(InputFile, NotOpenFailsEveryCallWith103) {
  InputFile file;
  const std::function<void()> calls[] = {
      [&] { file.Get(); },   [&] { file.Peek(); },      [&] { file.ReadByte(); },
      [&] { file.AtEnd(); }, [&] { file.Available(); }, [&] { file.Close(); },
  };
  for (const auto& call : calls) EXPECT_EQ(FailureCode(call), kFileNotOpen);
}

TEST(InputFile, ReadsEveryByteAcrossRefillsThenFailsWith100) {
  ScratchDir dir;
  // Crosses the buffer boundary with a tail, and the empty file.
  for (std::size_t size :
       {std::size_t{0}, std::size_t{3}, std::size_t{64 * 1024}, kInputBufferSize + 18'929}) {
    const std::string bytes = Pattern(size);
    dir.WriteFile("PALETTE.LMP", bytes);
    Files files = test::FilesIn(dir.fd());
    InputFile lump = files.OpenLump("PALETTE.LMP");
    std::string read;
    for (std::size_t i = 0; i < size; ++i) {
      ASSERT_FALSE(lump.AtEnd()) << size << " at " << i;
      EXPECT_EQ(lump.Peek(), static_cast<std::uint8_t>(bytes[i]));
      read.push_back(static_cast<char>(lump.ReadByte()));
    }
    EXPECT_EQ(read, bytes) << size;
    EXPECT_TRUE(lump.AtEnd());
    EXPECT_EQ(lump.Get(), -1);
    EXPECT_EQ(FailureCode([&] { lump.ReadByte(); }), kDiskReadPastEnd) << size;
    lump.Close();
    EXPECT_EQ(FailureCode([&] { lump.Get(); }), kFileNotOpen);
  }
}

TEST(InputFile, BytesInMemoryReadLikeAFile) {
  InputFile file = InputFile::FromBytes("abc");
  EXPECT_EQ(file.Peek(), 'a');
  EXPECT_EQ(file.Get(), 'a');
  auto rest = file.Available();
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0], 'b');
  file.Consume(1);
  EXPECT_EQ(file.ReadByte(), 'c');
  EXPECT_TRUE(file.Available().empty());
  EXPECT_EQ(FailureCode([&] { file.ReadByte(); }), kDiskReadPastEnd);
  file.Close();
  EXPECT_FALSE(file.is_open());
}

TEST(Files, StreamsA200MiBFileThroughTheBuffers) {
  ScratchDir dir;
  constexpr std::size_t kSize = 200u << 20;
  {
    Files files = test::FilesIn(dir.fd());
    OutputFile out = files.CreateLump("BIG.LMP");
    const std::string chunk = Pattern(1 << 20);
    for (std::size_t done = 0; done < kSize; done += chunk.size()) out.Write(chunk);
    out.Close();
  }
  ASSERT_EQ(dir.FileSize("BIG.LMP"), static_cast<long long>(kSize));
  Files files = test::FilesIn(dir.fd());
  InputFile in = files.OpenLump("BIG.LMP");
  OutputFile copy = files.CreateLump("COPY.LMP");
  std::size_t total = 0;
  std::uint64_t sum = 0;
  for (auto block = in.Available(); !block.empty(); block = in.Available()) {
    for (std::uint8_t byte : block) sum += byte;
    copy.Write(block.data(), block.size());
    total += block.size();
    in.Consume(block.size());
  }
  in.Close();
  copy.Close();
  EXPECT_EQ(total, kSize);
  const std::string chunk = Pattern(1 << 20);
  std::uint64_t expected = 0;
  for (unsigned char byte : chunk) expected += byte;
  EXPECT_EQ(sum, expected * 200);
  EXPECT_EQ(dir.FileSize("COPY.LMP"), static_cast<long long>(kSize));
}

// ---- writing ------------------------------------------------------------------

TEST(OutputFile, AFullDiskIs101) {
  ScratchDir dir;
  dir.Symlink("/dev/full", "NEWPAL.LMP");
  dir.Symlink("/dev/full", "PALETTE.TXT");
  Files files = test::FilesIn(dir.fd());
  // Small output fails when it is closed, large output already while written.
  for (std::size_t size : {std::size_t{768}, std::size_t{300'000}}) {
    OutputFile lump = files.CreateLump("NEWPAL.LMP");
    EXPECT_EQ(FailureCode([&] {
                lump.Write(Pattern(size));
                lump.Close();
              }),
              kDiskWriteError)
        << size;
    OutputFile text = files.CreateText("palette.txt");
    EXPECT_EQ(FailureCode([&] {
                text.Write(Pattern(size));
                text.Close();
              }),
              kDiskWriteError)
        << size;
  }
}

TEST(OutputFile, NotOpenFailsWith103) {
  OutputFile file;
  EXPECT_EQ(FailureCode([&] { file.WriteByte(1); }), kFileNotOpen);
  EXPECT_EQ(FailureCode([&] { file.Write("x"); }), kFileNotOpen);
  EXPECT_EQ(FailureCode([&] { file.Close(); }), kFileNotOpen);
}

TEST(OutputFile, AFailureLeavesALumpWholeAndATextInCompletedBlocks) {
  struct Case {
    OutputKind kind;
    std::size_t written;
    std::size_t kept;
  };
  const Case cases[] = {
      {OutputKind::kLump, 1, 1},           {OutputKind::kLump, 1000, 1000},
      {OutputKind::kLump, 70'000, 70'000}, {OutputKind::kText, 127, 0},
      {OutputKind::kText, 128, 128},       {OutputKind::kText, 300, 256},
      {OutputKind::kText, 70'000, 69'888},  // a full buffer went out already
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    Files files = test::FilesIn(dir.fd());
    const std::string bytes = Pattern(c.written);
    const int code = FailureCode([&] {
      OutputFile out =
          c.kind == OutputKind::kLump ? files.CreateLump("OUT") : files.CreateText("OUT");
      for (char byte : bytes) out.WriteByte(static_cast<std::uint8_t>(byte));
      throw Failure(kInvalidNumber);  // the failure ends the program unclosed
    });
    EXPECT_EQ(code, kInvalidNumber);
    EXPECT_EQ(dir.ReadFile("OUT"), bytes.substr(0, c.kept))
        << "kind " << static_cast<int>(c.kind) << " written " << c.written;
  }
}

// The buffer goes out later than the statements that filled it; a write
// that fails is still reported at the statement the original would have
// failed in: the one that wrote the byte the disk refused (for a text file,
// the one that completed its block; for the last block, the closing one).
TEST(OutputFile, ABufferedWriteFailsAtTheStatementThatMadeIt) {
  struct Case {
    const char* what;
    OutputKind kind;
    rlim_t room;
    int statement;  // 1 and 2: the writes; 3: the close
    long long kept;
  };
  const Case cases[] = {
      {"lump, no room", OutputKind::kLump, 0, 1, 0},
      {"lump, room for the first write", OutputKind::kLump, 100, 2, 100},
      {"lump, room within the second write", OutputKind::kLump, 150, 2, 150},
      {"text, no room: the block the second write completed", OutputKind::kText, 0, 2, 0},
      {"text, room for one block: the rest is the close's", OutputKind::kText, 128, 3, 128},
  };
  for (const Case& c : cases) {
    // The bytes copied in by Write, or made in place in Room and committed.
    for (bool in_place : {false, true}) {
      ScratchDir dir;
      const int statement = ExitStatusInChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{c.room, c.room};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 200;
        Files files = test::FilesIn(dir.fd());
        OutputFile out =
            c.kind == OutputKind::kLump ? files.CreateLump("OUT") : files.CreateText("OUT");
        auto put = [&](const std::string& bytes, Where where) {
          if (!in_place) return out.Write(bytes, where);
          const std::span<std::uint8_t> room = out.Room(where);
          std::memcpy(room.data(), bytes.data(), bytes.size());
          out.Commit(bytes.size());
        };
        unsigned lines[3] = {};
        try {
          lines[0] = __LINE__ + 1;
          put(std::string(100, 'a'), Where::current());
          lines[1] = __LINE__ + 1;
          put(std::string(100, 'b'), Where::current());
          files.Settle();  // what the screen's next write would do
          lines[2] = __LINE__ + 1;
          out.Close();
          return 0;
        } catch (const Failure& failure) {
          if (failure.code() != kDiskWriteError) return 201;
          for (int i = 0; i < 3; ++i) {
            if (failure.location().line == lines[i]) return i + 1;
          }
          return 202;
        }
      });
      EXPECT_EQ(statement, c.statement) << c.what << (in_place ? ", in place" : "");
      EXPECT_EQ(dir.FileSize("OUT"), c.kept) << c.what << (in_place ? ", in place" : "");
    }
  }
}

// Bytes made in place, in pieces of every size up to whole buffers: the
// room is written out whenever it is used up, and the file gets them all
// in order.
TEST(OutputFile, RoomIsTheFreeEndOfTheBufferWrittenOutWhenUsedUp) {
  ScratchDir dir;
  Files files = test::FilesIn(dir.fd());
  const std::string bytes = Pattern(3'000'000);
  OutputFile out = files.CreateLump("OUT");
  std::mt19937 random(5);
  for (std::size_t done = 0; done < bytes.size();) {
    const std::span<std::uint8_t> room = out.Room();
    ASSERT_FALSE(room.empty());
    const std::size_t n =
        std::min({room.size(), bytes.size() - done, std::size_t{random() % 400'000}});
    std::memcpy(room.data(), bytes.data() + done, n);
    out.Commit(n);
    done += n;
  }
  out.Close();
  EXPECT_EQ(dir.ReadFile("OUT"), bytes);
}

// Two statements taking turns byte by byte, as a table's components do:
// the buffer goes out in pieces, and the refused byte is still the right
// statement's.
TEST(OutputFile, StatementsTakingTurnsByteByByteKeepTheirPlaces) {
  for (OutputKind kind : {OutputKind::kLump, OutputKind::kText}) {
    ScratchDir dir;
    constexpr rlim_t kRoom = 20'001;  // byte 20,001 (odd: the second's) is refused
    const int statement = ExitStatusInChild([&] {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{kRoom, kRoom};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 200;
      Files files = test::FilesIn(dir.fd());
      OutputFile out =
          kind == OutputKind::kLump ? files.CreateLump("OUT") : files.CreateText("OUT");
      unsigned lines[2] = {};
      try {
        for (int i = 0; i < 30'000; i += 2) {
          lines[0] = __LINE__ + 1;
          out.WriteByte('a');
          lines[1] = __LINE__ + 1;
          out.WriteByte('b');
        }
        out.Close();
        return 0;
      } catch (const Failure& failure) {
        if (failure.code() != kDiskWriteError) return 201;
        if (failure.location().line == lines[0]) return 1;
        if (failure.location().line == lines[1]) return 2;
        return 202;
      }
    });
    // A text file's refused byte belongs to the block the second completed.
    EXPECT_EQ(statement, 2) << static_cast<int>(kind);
    EXPECT_EQ(dir.FileSize("OUT"), static_cast<long long>(kRoom)) << static_cast<int>(kind);
  }
}

// A failure unwinding an unclosed result writes what it holds; that write
// failing came first, had the original written as it went, and is the one
// to report.
TEST(Files, AWriteThatFailsAsAFailureUnwindsItComesFirst) {
  ScratchDir dir;
  dir.Symlink("/dev/full", "FULL");
  Files files = test::FilesIn(dir.fd());
  struct Case {
    const char* what;
    OutputKind kind;
    std::size_t written;
    int reported;
  };
  const Case cases[] = {
      {"a lump keeps every byte", OutputKind::kLump, 3, kDiskWriteError},
      {"a text file only whole blocks", OutputKind::kText, 127, kInvalidNumber},
      {"a text file with a whole block", OutputKind::kText, 128, kDiskWriteError},
  };
  for (const Case& c : cases) {
    unsigned write_line = 0;
    try {
      OutputFile out =
          c.kind == OutputKind::kLump ? files.CreateLump("FULL") : files.CreateText("FULL");
      write_line = __LINE__ + 1;
      out.Write(std::string(c.written, 'x'));
      throw Failure(kInvalidNumber);
    } catch (const Failure& caught) {
      const Failure first = files.FirstFailure(caught);
      EXPECT_EQ(first.code(), c.reported) << c.what;
      if (c.reported == kDiskWriteError) {
        EXPECT_EQ(first.location().line, write_line) << c.what;
      }
      // Taken: the next failure is reported as it comes.
      EXPECT_EQ(files.FirstFailure(caught).code(), kInvalidNumber) << c.what;
    }
  }
}

TEST(OutputFile, CloseWritesEverything) {
  for (OutputKind kind : {OutputKind::kLump, OutputKind::kText}) {
    ScratchDir dir;
    Files files = test::FilesIn(dir.fd());
    const std::string bytes = Pattern(300);
    OutputFile out = kind == OutputKind::kLump ? files.CreateLump("OUT") : files.CreateText("OUT");
    out.Write(bytes.substr(0, 100));
    for (char byte : bytes.substr(100)) out.WriteByte(static_cast<std::uint8_t>(byte));
    out.Close();
    EXPECT_FALSE(out.is_open());
    EXPECT_EQ(dir.ReadFile("OUT"), bytes);
  }
}

TEST(OutputFile, MovingHandsTheFileOverWithoutWritingTwice) {
  ScratchDir dir;
  Files files = test::FilesIn(dir.fd());
  OutputFile first = files.CreateLump("A");
  first.Write("abc");
  OutputFile second = std::move(first);
  EXPECT_FALSE(first.is_open());
  second.Write("def");
  second = files.CreateLump("B");  // A is left as a failure would leave it
  second.Write("ghi");
  second.Close();
  EXPECT_EQ(dir.ReadFile("A"), "abcdef");
  EXPECT_EQ(dir.ReadFile("B"), "ghi");
}

// ---- the I/O-error shim the end-to-end tests preload ----------------------------

int RunUnderShim(const std::vector<std::string>& env, const std::vector<std::string>& argv) {
  return ExitStatusInChild([&] {
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 1);
    dup2(devnull, 2);
    setenv("LD_PRELOAD", QP_BINARY_DIR "/libeio_shim.so", 1);
    for (const std::string& pair : env) putenv(const_cast<char*>(pair.c_str()));
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    return 127;
  });
}

TEST(EioShim, FailsReadsAndWritesOfTheNamedFileOnly) {
  ScratchDir dir;
  if (access(QP_BINARY_DIR "/libeio_shim.so", R_OK) != 0) GTEST_SKIP() << "shim not built";
  dir.WriteFile("IN.LMP", "hello");
  const std::string in = dir.PathOf("IN.LMP");
  const std::string out = "of=" + dir.PathOf("OUT.LMP");
  // cat and dd report an I/O error with status 1.
  EXPECT_EQ(RunUnderShim({"QP_SHIM_EIO_READ=IN.LMP"}, {"/bin/cat", in}), 1);
  EXPECT_EQ(RunUnderShim({"QP_SHIM_EIO_READ=OTHER.LMP"}, {"/bin/cat", in}), 0);
  EXPECT_EQ(RunUnderShim({"QP_SHIM_EIO_WRITE=OUT.LMP"}, {"/bin/dd", "if=" + in, out}), 1);
  EXPECT_EQ(RunUnderShim({"QP_SHIM_EIO_WRITE=IN.LMP"}, {"/bin/dd", "if=" + in, out}), 0);
  EXPECT_EQ(dir.ReadFile("OUT.LMP"), "hello");
  // With an allowance the first bytes pass and the copy stops after them.
  EXPECT_EQ(RunUnderShim({"QP_SHIM_EIO_WRITE=OUT.LMP", "QP_SHIM_EIO_AFTER=3"},
                         {"/bin/dd", "if=" + in, out}),
            1);
  EXPECT_EQ(dir.ReadFile("OUT.LMP"), "hel");
}

}  // namespace
}  // namespace qp
