// The file services on Windows: the system's refusals as DOS numbers, and
// the rules DOS kept (read-only files, a file in use) on real files.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/host_files.h"
#include "platform/windows/file_system.h"
#include "runtime/failure.h"

namespace qp {
namespace {

namespace fs = std::filesystem;

// Checks the Windows file services from the error table up to real files, a waiting pipe and the
// kinds of names. Two tables feed parameterized tests: system errors with the operation that met
// them, and names with the kind they should have. The WindowsFiles tests work through a HostFiles
// over WindowsFileCalls, in a fresh folder that SetUp makes the current directory, so relative
// names land there. That directory belongs to the whole process, so these tests cannot run side by
// side in threads of one process. The pipe tests go round HostFiles and wrap a bare handle, with a
// break check that counts how often it is asked.
struct ErrorCase {
  DWORD error;
  FileOp op;
  int dos;
};

class WindowsErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(WindowsErrors, MapOntoDosNumbers) {
  EXPECT_EQ(DosErrorFromWindows(GetParam().error, GetParam().op), GetParam().dos)
      << "system error " << GetParam().error;
}

// The operation decides as well as the error: a full disk is 101 on a write but 162 on a close,
// and a CRC error is 161 on a read but 162 on a write. A row for one operation therefore says
// nothing about the others.
INSTANTIATE_TEST_SUITE_P(Table, WindowsErrors,
                         testing::Values(ErrorCase{ERROR_FILE_NOT_FOUND, FileOp::kOpen, 2},
                                         ErrorCase{ERROR_PATH_NOT_FOUND, FileOp::kOpen, 3},
                                         ErrorCase{ERROR_INVALID_NAME, FileOp::kOpen, 3},
                                         ErrorCase{ERROR_TOO_MANY_OPEN_FILES, FileOp::kOpen, 4},
                                         ErrorCase{ERROR_ACCESS_DENIED, FileOp::kOpen, 5},
                                         ErrorCase{ERROR_SHARING_VIOLATION, FileOp::kOpen, 5},
                                         ErrorCase{ERROR_DISK_FULL, FileOp::kWrite, 101},
                                         ErrorCase{ERROR_HANDLE_DISK_FULL, FileOp::kWrite, 101},
                                         ErrorCase{ERROR_DISK_FULL, FileOp::kClose, 162},
                                         ErrorCase{ERROR_WRITE_PROTECT, FileOp::kWrite, 150},
                                         ErrorCase{ERROR_NOT_READY, FileOp::kOpen, 152},
                                         ErrorCase{ERROR_READ_FAULT, FileOp::kRead, 161},
                                         ErrorCase{ERROR_CRC, FileOp::kRead, 161},
                                         ErrorCase{ERROR_CRC, FileOp::kWrite, 162},
                                         ErrorCase{ERROR_GEN_FAILURE, FileOp::kRead, 162},
                                         ErrorCase{ERROR_INVALID_FUNCTION, FileOp::kOpen, 162}));

// A folder of its own under the system's temporary folder, gone at the end
// (read-only files too).
class WindowsFiles : public testing::Test {
 protected:
  void SetUp() override {
    // Static, so the number goes on counting across the fixture objects, one of which is made per
    // test. With the process id it keeps apart both the tests of one run and runs going on at the
    // same time.
    static std::atomic<int> serial{0};
    dir_ = fs::temp_directory_path() /
           ("qp-files-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(serial++));
    fs::create_directories(dir_);
    // After the folder exists, since a missing folder cannot become the current one.
    SetCurrentDirectoryW(dir_.wstring().c_str());
  }
  void TearDown() override {
    // Windows does not remove a folder that is a process's current directory, so step out of it
    // first.
    SetCurrentDirectoryW(fs::temp_directory_path().wstring().c_str());
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      // A read-only file cannot be deleted here until the attribute is gone, and MakeReadOnly
      // leaves such files behind.
      SetFileAttributesW(entry.path().wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    fs::remove_all(dir_);
  }

  void Write(const std::string& name, const std::string& bytes) {
    // The stream is a temporary: it is flushed and closed at the end of the statement, so no
    // handle of the test's own is left on the file. Binary mode keeps \r\n and the other bytes as
    // given.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  // A file that cannot be opened reads as an empty string, so a comparison with expected text
  // fails without a separate check.
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void MakeReadOnly(const std::string& name) {
    // A fatal assertion leaves this helper alone; the calling test is marked failed but goes on.
    ASSERT_TRUE(SetFileAttributesW((dir_ / name).wstring().c_str(), FILE_ATTRIBUTE_READONLY));
  }

  // Gives 0 for success, else the DOS number, and checks that a null file and a nonzero error go
  // together. Starting at -1 shows up a call that returns a file without setting the error. The
  // file is closed again on return, so it does not count as in use afterwards.
  int OpenError(const std::string& name, FileSystem::Access access) {
    int error = -1;
    std::unique_ptr<SystemFile> file = files_.Open(name, access, kMenuFiles, error);
    EXPECT_EQ(file == nullptr, error != 0);
    return error;
  }
  // Works like OpenError but hands over in_use_, the files counted as being read. When it succeeds
  // it leaves a new or emptied file behind, so use it on names whose contents no longer matter.
  int CreateError(const std::string& name) {
    int error = -1;
    std::unique_ptr<SystemFile> file = files_.Create(name, in_use_, kMenuFiles, error);
    EXPECT_EQ(file == nullptr, error != 0);
    return error;
  }

  fs::path dir_;
  HostFiles files_{std::make_unique<WindowsFileCalls>()};
  std::vector<FileIdentity> in_use_;  // what CreateError passes as being read
};

TEST_F(WindowsFiles, RefusedOpensGiveTheDosNumbers) {
  fs::create_directory(dir_ / "folder");
  // A missing file in a folder that exists is 2, a missing folder on the way is 3, with either
  // slash. A folder opened or created as a file is refused with 5.
  EXPECT_EQ(OpenError("MISSING.LMP", FileSystem::Access::kReadWrite), 2);
  EXPECT_EQ(OpenError("nowhere/PALETTE.LMP", FileSystem::Access::kReadOnly), 3);
  EXPECT_EQ(OpenError("nowhere\\PALETTE.LMP", FileSystem::Access::kReadOnly), 3);
  EXPECT_EQ(OpenError("folder", FileSystem::Access::kReadOnly), 5);
  EXPECT_EQ(CreateError("folder"), 5);
  EXPECT_EQ(CreateError("nowhere/OUT.TXT"), 3);
}

TEST_F(WindowsFiles, ReadOnlyFileIsNoLumpButReadsAsText) {
  Write("PALETTE.LMP", "abc");
  MakeReadOnly("PALETTE.LMP");
  EXPECT_EQ(OpenError("PALETTE.LMP", FileSystem::Access::kReadWrite), 5);
  EXPECT_EQ(OpenError("PALETTE.LMP", FileSystem::Access::kReadOnly), 0);
  EXPECT_EQ(CreateError("PALETTE.LMP"), 5);
  // The refused create must not have emptied the file on its way to the error.
  EXPECT_EQ(Read("PALETTE.LMP"), "abc");
}

TEST_F(WindowsFiles, FileInUseIsNotCreatedAnew) {
  Write("PALETTE.LMP", "source");
  int error = -1;
  std::unique_ptr<SystemFile> source =
      files_.Open("palette.lmp", FileSystem::Access::kReadWrite, kMenuFiles, error);
  ASSERT_EQ(error, 0);
  // in_use_ is empty here, so the refusal has to come from the handle still open, not from the
  // list. The two spellings differ in case and mean the same file.
  EXPECT_EQ(CreateError("PALETTE.LMP"), 5);
  // Closed before the check, so that the plain stream in Read does not depend on how this handle
  // shares the file.
  source.reset();
  EXPECT_EQ(Read("PALETTE.LMP"), "source");
}

TEST_F(WindowsFiles, FileBeingReadIsNotCreatedAnewWhateverTheName) {
  Write("PALETTE.TXT", "source");
  int error = -1;
  std::unique_ptr<SystemFile> source =
      files_.Open("PALETTE.TXT", FileSystem::Access::kReadOnly, kMenuFiles, error);
  ASSERT_EQ(error, 0);
  FileIdentity identity;
  // The identity is taken from the open file and stays usable after the close.
  ASSERT_TRUE(source->RegularFile(identity));
  // With no handle left open, the identity in in_use_ alone can cause the refusals below.
  source.reset();
  in_use_ = {identity};
  EXPECT_EQ(CreateError("palette.txt"), 5);
  // The full path reaches the same file by another spelling, so comparing names as text would miss
  // it.
  EXPECT_EQ(CreateError(dir_.string() + "\\PALETTE.TXT"), 5);
  EXPECT_EQ(Read("PALETTE.TXT"), "source");
  // A name that is not the listed file is still created: the list blocks its own entries, not all
  // creation.
  EXPECT_EQ(CreateError("OTHER.TXT"), 0);
}

TEST_F(WindowsFiles, BreakTypedEndsTheNextCall) {
  Write("PAL.TXT", "12 200 7\r\n");
  bool typed = false;
  // The check refers to the local variable, so nothing may ask files_ for a break once this test's
  // body has ended.
  files_.WatchForBreak([&typed] { return typed; });
  int error = -1;
  std::unique_ptr<SystemFile> in =
      files_.Open("PAL.TXT", FileSystem::Access::kReadOnly, kMenuFiles, error);
  ASSERT_EQ(error, 0);
  // Set after the open, which would otherwise be the call that ends with the break.
  typed = true;
  std::uint8_t buffer[16];
  // Starts at 1 so that the 0 expected below proves the read set it.
  std::size_t got = 1;
  EXPECT_EQ(in->Read(buffer, sizeof buffer, got), kBreakStatus);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(CreateError("OUT.TXT"), kBreakStatus);
  // The break must be noticed before the file is made, not after.
  EXPECT_FALSE(fs::exists(dir_ / "OUT.TXT"));
}

// A lump abandoned by a failure still puts every byte it was given on
// disk, even with the break that ended the program waiting.
TEST_F(WindowsFiles, AWriteOfWhatAFailureLeavesIsNotStopped) {
  bool typed = false;
  files_.WatchForBreak([&typed] { return typed; });
  int error = -1;
  std::unique_ptr<SystemFile> out = files_.Create("NEWPAL.LMP", {}, kMenuFiles, error);
  ASSERT_EQ(error, 0);
  // The break is waiting from here on, yet the write and the close below must return 0, not
  // kBreakStatus.
  typed = true;
  std::size_t done = 0;
  const std::uint8_t bytes[] = {1, 2, 6};
  EXPECT_EQ(out->Write(bytes, sizeof bytes, done), 0);
  EXPECT_EQ(done, sizeof bytes);
  EXPECT_EQ(out->Close(), 0);
  // None of the three bytes is zero, so the literal compares at its full length.
  EXPECT_EQ(Read("NEWPAL.LMP"), "\x01\x02\x06");
}

TEST_F(WindowsFiles, CreateTruncatesAndWritesEveryByte) {
  Write("OUT.TXT", std::string(1000, 'x'));
  int error = -1;
  std::unique_ptr<SystemFile> out = files_.Create("out.txt", {}, kMenuFiles, error);
  ASSERT_EQ(error, 0);
  // More than a 16-bit count can hold, so a write passed on in one piece with such a count would
  // fall short.
  std::string bytes(300000, '\0');
  // Multiples of 7 cut to a byte run through all 256 values before repeating, among them zero, \r,
  // \n and 0x1A. Any text translation on the way would change the result.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  std::size_t done = 0;
  EXPECT_EQ(out->Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), done), 0);
  EXPECT_EQ(done, bytes.size());
  EXPECT_EQ(out->Close(), 0);
  EXPECT_EQ(Read("OUT.TXT"), bytes);
}

// A result that cannot take the old file's place without losing something
// (another name of it, another program's hold on it) is written into it.
TEST_F(WindowsFiles, ResultsKeepOtherNamesAndOtherProgramsHolds) {
  Write("OUT.LMP", "old");
  ASSERT_TRUE(CreateHardLinkW((dir_ / "OTHER.LMP").wstring().c_str(),
                              (dir_ / "OUT.LMP").wstring().c_str(), nullptr));
  // Two names, one file: a result put in place by renaming would leave OTHER.LMP with the old
  // bytes.
  EXPECT_EQ(files_.Facts("OUT.LMP", StandardStream::kOutput).links, 2u);
  // As an editor or a sync client holds a file: read, sharing all but deletion.
  const HANDLE held = CreateFileW((dir_ / "HELD.LMP").wstring().c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // The handle above does not share deletion, which is what keeps the file from being replaced.
  // OTHER.LMP has a second name but no holder, so the two facts are told apart.
  EXPECT_TRUE(files_.Facts("HELD.LMP", StandardStream::kOutput).held_open);
  EXPECT_FALSE(files_.Facts("OTHER.LMP", StandardStream::kOutput).held_open);
  for (const char* name : {"OUT.LMP", "HELD.LMP"}) {
    SCOPED_TRACE(name);
    int error = -1;
    // Created with kCommandLineFiles, unlike the other tests here, which pass kMenuFiles.
    std::unique_ptr<SystemFile> out = files_.Create(name, {}, kCommandLineFiles, error);
    ASSERT_EQ(error, 0);
    std::size_t done = 0;
    EXPECT_EQ(out->Write(reinterpret_cast<const std::uint8_t*>("result"), 6, done), 0);
    EXPECT_EQ(out->Close(), 0);
    EXPECT_EQ(Read(name), "result");
  }
  // OTHER.LMP was never written by name; it shows the result because the bytes went into the file
  // it shares with OUT.LMP.
  EXPECT_EQ(Read("OTHER.LMP"), "result");
  // The holder still has the file it opened, and it holds the result.
  char seen[8] = {};
  DWORD got = 0;
  // The handle was opened on an empty new file and has not been read, so its position is still 0
  // and the read starts at the result's first byte.
  EXPECT_TRUE(ReadFile(held, seen, sizeof seen, &got, nullptr));
  EXPECT_EQ(std::string(seen, got), "result");
  CloseHandle(held);
  EXPECT_FALSE(files_.Facts("HELD.LMP", StandardStream::kOutput).held_open);
}

TEST_F(WindowsFiles, ReadsToTheEndByName) {
  Write("PAL.TXT", "12 200 7\r\n");
  int error = -1;
  std::unique_ptr<SystemFile> in =
      files_.Open("pal.txt", FileSystem::Access::kReadOnly, kMenuFiles, error);
  ASSERT_EQ(error, 0);
  std::uint8_t buffer[64];
  std::size_t got = 0;
  EXPECT_EQ(in->Read(buffer, sizeof buffer, got), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "12 200 7\r\n");
  // The end of a file is no error: the status stays 0 and the count of 0 tells the caller to stop.
  EXPECT_EQ(in->Read(buffer, sizeof buffer, got), 0);
  EXPECT_EQ(got, 0u);
}

TEST_F(WindowsFiles, NamesAreUtf8) {
  int error = -1;
  std::unique_ptr<SystemFile> out =
      files_.Create("F\xC3\x84RG.TXT", {}, kMenuFiles, error);  // "FÄRG.TXT"
  ASSERT_EQ(error, 0);
  out.reset();
  // Looked up by its wide name, which does not go through the UTF-8 conversion under test. Bytes
  // taken for a code page would have made a name of other characters.
  EXPECT_TRUE(fs::exists(dir_ / L"F\u00c4RG.TXT"));
}

TEST_F(WindowsFiles, FoldersAreListedSortedAndMade) {
  fs::create_directories(dir_ / "art" / "lights");
  Write("art/wall.png", "w");
  Write("art/#water.png", "x");
  std::ofstream(dir_ / L"art" / L"F\u00c4RG.png", std::ios::binary) << "y";  // "FÄRG.png"
  int error = -1;
  const std::vector<FolderEntry> entries = files_.ListFolder("art", error);
  // Four entries: the three files and the subfolder, with no "." or ".." among them. Fatal because
  // the checks below index them.
  ASSERT_EQ(entries.size(), 4u);
  // The order is that of the characters' codes, '#' before 'F' before 'l' before 'w', and folders
  // stand among the files rather than ahead of them.
  EXPECT_EQ(entries[0].name, "#water.png");
  EXPECT_EQ(entries[1].name, "F\xC3\x84RG.png");
  EXPECT_EQ(entries[2].name, "lights");
  EXPECT_TRUE(entries[2].folder);
  EXPECT_EQ(entries[3].name, "wall.png");
  EXPECT_FALSE(entries[3].folder);
  // Cleared so that the nonzero value below must come from the second call. An empty list alone
  // could also mean an empty folder.
  error = 0;
  EXPECT_TRUE(files_.ListFolder("nowhere", error).empty());
  EXPECT_NE(error, 0);
  EXPECT_EQ(files_.MakeFolder("out"), 0);
  EXPECT_EQ(files_.MakeFolder("out"), 0);  // there already: nothing to do
  EXPECT_TRUE(fs::is_directory(dir_ / "out"));
  // One level is made at a time: a missing parent is an error, not created along the way.
  EXPECT_EQ(files_.MakeFolder("nowhere/out"), 3);
}

// A read of a pipe that waits for its writer, with a break check that
// counts its asks and says yes from the `break_at`th on. The writer is a
// thread that writes `late` once the read has been asked about `asks_first`
// times, or after 10 s: a read the watch never cancels then ends the test
// instead of hanging it.
class WaitingPipeRead : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreatePipe(&read_end_, &write_end_, nullptr, 0));
    // Counts the ask first and then compares, so break_at_ = 2 answers no once and yes from the
    // second ask on.
    check_ = [this] { return ++asks_ >= break_at_; };
  }
  void TearDown() override {
    // The order matters: stop_ lets the writer leave its loop early, the join waits until it no
    // longer uses the pipe, and then its end is closed. A thread still joinable when the fixture
    // is destroyed would terminate the program.
    stop_ = true;
    if (writer_.joinable()) writer_.join();
    CloseHandle(write_end_);
  }

  void WriteLate(std::string late, int asks_first) {
    // The text is captured by value, since the parameter is gone by the time the thread writes.
    writer_ = std::thread([this, late, asks_first] {
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!stop_ && asks_ < asks_first && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      // A test that is already over gets no late bytes.
      if (stop_) return;
      DWORD written = 0;
      WriteFile(write_end_, late.data(), static_cast<DWORD>(late.size()), &written, nullptr);
    });
  }
  // One read of the pipe's end through the file services.
  int ReadOnce(std::string& got) {
    // The file refers to check_, which is a member and so outlives it.
    std::unique_ptr<SystemFile> in = FileOfHandle(read_end_, true, check_);
    std::uint8_t buffer[64];
    std::size_t n = 0;
    const int status = in->Read(buffer, sizeof buffer, n);
    // Set on a break too, so that a test can see that no bytes came along with the status.
    got.assign(reinterpret_cast<const char*>(buffer), n);
    return status;
  }

  HANDLE read_end_ = nullptr;
  HANDLE write_end_ = nullptr;
  // Atomic because the break check raises it while the writer thread polls it.
  std::atomic<int> asks_{0};
  // Out of reach in practice, so a test that does not set it never sees a break.
  int break_at_ = 1 << 30;
  BreakCheck check_;  // the file refers to it
  std::atomic<bool> stop_{false};
  std::thread writer_;
};

// The first ask, before the read, finds nothing; the one after the watch
// cancelled the wait says break.
TEST_F(WaitingPipeRead, EndsOnABreakTypedWhileItWaits) {
  break_at_ = 2;
  // The writer's threshold is out of reach as well, so it would write only after its 10 seconds. A
  // working watch ends the read long before that.
  WriteLate("too late", 1 << 30);
  std::string got;
  EXPECT_EQ(ReadOnce(got), kBreakStatus);
  EXPECT_EQ(got, "");
  // Exactly two: the yes ends the read without another ask.
  EXPECT_EQ(asks_, 2);
}

// Without a break the cancelled wait is taken up again, and the bytes that
// come at last are read.
TEST_F(WaitingPipeRead, GoesOnWaitingWithoutABreak) {
  // Three asks are the one before the read and two after cancelled waits, so the bytes come when
  // the wait has been taken up again at least once.
  WriteLate("12 200 7\r\n", 3);
  std::string got;
  EXPECT_EQ(ReadOnce(got), 0);
  EXPECT_EQ(got, "12 200 7\r\n");
  // At least, not exactly: the writer looks every 5 ms, and further asks may pass before its bytes
  // arrive.
  EXPECT_GE(asks_, 3);
}

}  // namespace
}  // namespace qp

namespace qp {
namespace {

// A name as a user would type it and the kind KindOfName should find; no file of that name is
// needed.
struct NameCase {
  const char* name;
  NameKind kind;
};

class WindowsNames : public testing::TestWithParam<NameCase> {};

TEST_P(WindowsNames, AreFilesDevicesOrStreamsAsWindowsDefinesThem) {
  EXPECT_EQ(KindOfName(GetParam().name), GetParam().kind) << GetParam().name;
}

// A device name counts in either case, after a folder, and with a colon or an extension behind it.
// It must match as a whole, so console.txt is a file, and so are COM10 and LPT0, whose numbers are
// not a single digit from 1 to 9. The colon after a drive letter does not make a stream, while a
// later one does: C:PALETTE.LMP is a file, C:\x.lmp:s a stream.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowsNames,
    testing::Values(
        NameCase{"PALETTE.LMP", NameKind::kFile}, NameCase{"C:PALETTE.LMP", NameKind::kFile},
        NameCase{"C:\\quake\\id1\\pak0.pak", NameKind::kFile},
        NameCase{"console.txt", NameKind::kFile}, NameCase{"COM10", NameKind::kFile},
        NameCase{"LPT0", NameKind::kFile}, NameCase{"CON", NameKind::kConsole},
        NameCase{"con", NameKind::kConsole}, NameCase{"CON:", NameKind::kConsole},
        NameCase{"con.txt", NameKind::kConsole}, NameCase{"sub\\CON", NameKind::kConsole},
        NameCase{"NUL", NameKind::kNull}, NameCase{"nul.lmp", NameKind::kNull},
        NameCase{"PRN", NameKind::kOtherDevice}, NameCase{"aux", NameKind::kOtherDevice},
        NameCase{"COM1", NameKind::kOtherDevice}, NameCase{"lpt9.txt", NameKind::kOtherDevice},
        NameCase{"x.lmp:s", NameKind::kStream}, NameCase{"C:\\x.lmp:s", NameKind::kStream},
        NameCase{"x.lmp:s:$DATA", NameKind::kStream}));

}  // namespace
}  // namespace qp
