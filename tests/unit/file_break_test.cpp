// Ctrl-Break at the file services: a call that starts work notices it, one
// that waits on a FIFO is interrupted for it, and a write that keeps what a
// failure leaves is never stopped by it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "runtime/failure.h"
#include "runtime/files.h"
#include "support/files_in.h"
#include "support/scratch_dir.h"

namespace qp {
namespace {

// Files whose break check answers what `broken` says, counting the asks.
struct Watched {
  explicit Watched(const ScratchDir& dir) {
    auto system = test::FileSystemIn(dir.fd());
    system->WatchForBreak([this] {
      ++asks;
      return asks > break_after;
    });
    files = std::make_unique<Files>(std::move(system));
  }
  int asks = 0;
  int break_after = 1 << 30;
  std::unique_ptr<Files> files;
};

bool IsBreak(const std::function<void()>& call) {
  try {
    call();
  } catch (const Failure& failure) {
    return failure.is_break();
  }
  return false;
}

TEST(FilesUnderCtrlBreak, OpensAndReadsNoticeItBeforeTheyStart) {
  ScratchDir dir;
  dir.WriteFile("PALETTE.LMP", std::string(768, '\x10'));
  Watched w(dir);
  InputFile lump = w.files->OpenLump("PALETTE.LMP");
  w.break_after = w.asks;
  EXPECT_TRUE(IsBreak([&] { lump.ReadByte(); }));
  EXPECT_TRUE(IsBreak([&] { w.files->OpenText("PALETTE.LMP"); }));
  EXPECT_TRUE(IsBreak([&] { w.files->CreateLump("NEWPAL.LMP"); }));
  EXPECT_FALSE(dir.Exists("NEWPAL.LMP"));
}

// Nobody ever writes to the FIFO: the open would wait for good. The watch
// interrupts it, the second ask says break.
TEST(FilesUnderCtrlBreak, AnOpenThatWaitsOnAFifoEndsOnIt) {
  ScratchDir dir;
  ASSERT_EQ(mkfifo(dir.PathOf("TABLE.TXT").c_str(), 0644), 0);
  Watched w(dir);
  w.break_after = 1;
  EXPECT_TRUE(IsBreak([&] { w.files->OpenText("TABLE.TXT"); }));
  EXPECT_GE(w.asks, 2);
}

// A lump abandoned by a failure still puts every byte it was given on
// disk, even with the break that ended the program waiting.
TEST(FilesUnderCtrlBreak, AWriteOfWhatAFailureLeavesIsNotStopped) {
  ScratchDir dir;
  Watched w(dir);
  {
    OutputFile lump = w.files->CreateLump("NEWPAL.LMP");
    lump.Write(std::string("\x01\x02\x06"));
    w.break_after = w.asks;
  }
  EXPECT_EQ(dir.ReadFile("NEWPAL.LMP"), "\x01\x02\x06");
}

}  // namespace
}  // namespace qp
