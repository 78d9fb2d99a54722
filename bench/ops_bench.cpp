// Throughput and peak memory of the file operations on a large palette,
// each run through the real program in a pseudo-terminal, printed beside
// `cp` of the same bytes in the same run.
//
// The lump is 256 MiB by default (QP_BENCH_MIB to change it). The dump and
// the way back are compared with `cp` of the table, the larger of their two
// files. Goals: within 2x of cp, and a peak resident size under 8 MiB.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_util.h"
#include "e2e/harness/program_screen.h"
#include "e2e/harness/pty_session.h"
#include "support/scratch_dir.h"

extern char** environ;

namespace {

using qp::e2e::Millis;
using qp::e2e::PtySession;
using qp::bench::PeakResidentKiB;
using qp::bench::SecondsSince;
using Clock = std::chrono::steady_clock;

const Millis kLongWait{600000};

[[noreturn]] void Die(const std::string& why, const PtySession* s = nullptr) {
  std::fprintf(stderr, "ops_bench: %s\n", why.c_str());
  if (s) std::fprintf(stderr, "%s\n", s->Screen().c_str());
  std::exit(1);
}

long long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

double TimeCp(const std::string& from, const std::string& to) {
  const char* argv[] = {"cp", from.c_str(), to.c_str(), nullptr};
  const Clock::time_point start = Clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, "cp", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    Die("cannot start cp");
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = SecondsSince(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Die("cp failed");
  unlink(to.c_str());
  return seconds;
}

struct Measure {
  double seconds = 0;
  long peak_kib = 0;
};

// Starts the program, opens the operation with `open` (keys up to the last
// one before the work), then times from `go` to the closing text.
Measure RunOperation(const qp::ScratchDir& dir, const std::function<void(PtySession&)>& open,
                     const std::string& go) {
  PtySession s(qp::e2e::InFolder(dir));
  if (!qp::e2e::WaitForMenu(s)) Die("no menu", &s);
  open(s);
  const Clock::time_point start = Clock::now();
  s.SendKeys(go);
  if (!s.WaitForText("ALL DONE", kLongWait)) Die("the operation did not finish", &s);
  Measure m{SecondsSince(start), PeakResidentKiB(s.Pid())};
  s.SendKeys("x");
  if (!qp::e2e::WaitForMenu(s)) Die("no menu after the operation", &s);
  s.SendKeys("\x1b");
  const auto status = s.WaitForExit(Millis(10000));
  if (!status || !status->Exited(0)) Die("the program did not end with 0", &s);
  return m;
}

void Wait(PtySession& s, const char* text) {
  if (!s.WaitForText(text)) Die(std::string("waiting for ") + text, &s);
}

void Report(const char* name, long long bytes, const Measure& m, double cp_seconds,
            long long cp_bytes) {
  const double mib = 1024.0 * 1024.0;
  const double ratio = m.seconds / cp_seconds;
  std::printf("%-18s %8.3f s %8.1f MiB/s | cp %8.3f s %8.1f MiB/s | %5.2fx cp %s | peak %5.2f MiB %s\n",
              name, m.seconds, static_cast<double>(bytes) / mib / m.seconds, cp_seconds,
              static_cast<double>(cp_bytes) / mib / cp_seconds, ratio,
              ratio <= 2.0 ? "ok" : "SLOW", static_cast<double>(m.peak_kib) / 1024.0,
              m.peak_kib >= 0 && m.peak_kib < 8 * 1024 ? "ok" : "HIGH");
}

}  // namespace

int main() {
  const char* mib_env = std::getenv("QP_BENCH_MIB");
  const long long mib = mib_env ? std::atoll(mib_env) : 256;
  const long long size = mib * 1024 * 1024 / 3 * 3;
  qp::ScratchDir dir;
  const std::string lump_path = dir.PathOf("PALETTE.LMP");
  {
    std::vector<char> block(1 << 20);
    std::ofstream out(lump_path, std::ios::binary);
    unsigned x = 12345;
    for (long long left = size; left > 0;) {
      for (char& c : block) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 23);
      const long long n = std::min<long long>(left, static_cast<long long>(block.size()));
      out.write(block.data(), n);
      left -= n;
    }
  }
  std::printf("ops_bench: through the real program in a pty (%s), lump of %lld bytes\n",
              qp::e2e::ProgramPath().c_str(), size);

  const Measure dump = RunOperation(dir, [](PtySession&) {}, "1");
  const std::string table_path = dir.PathOf("PALETTE.TXT");
  const long long table_size = FileSize(table_path);
  Report("dump to text", table_size, dump, TimeCp(table_path, dir.PathOf("COPY")), table_size);

  if (rename(table_path.c_str(), dir.PathOf("NEWPAL.TXT").c_str()) != 0) Die("rename");
  const Measure back = RunOperation(dir, [](PtySession& s) { s.SendKeys("2"); Wait(s, "Konvertera annan"); }, "1");
  if (FileSize(dir.PathOf("NEWPAL.LMP")) != size) Die("text to palette gave another size");
  Report("text to palette", table_size, back, TimeCp(dir.PathOf("NEWPAL.TXT"), dir.PathOf("COPY")),
         table_size);
  unlink(dir.PathOf("NEWPAL.TXT").c_str());

  struct Byteop {
    const char* name;
    const char* menu_key;
    const char* typed;  // nullptr: no prompt
    const char* panel_end;
  } byteops[] = {
      {"add gamma", "3", "10\r", "Vilken annan"},
      {"multiply gamma", "4", "1.5\r", "Annan tangent"},
      {"invert", "6", nullptr, "Inverterar"},
  };
  for (const Byteop& op : byteops) {
    // A new file, as cp writes one: truncating the last result would add
    // the cost of freeing its pages.
    unlink(dir.PathOf("NEWPAL.LMP").c_str());
    const Measure m = RunOperation(dir, [&](PtySession& s) {
      s.SendKeys(op.menu_key);
      if (op.typed) {
        Wait(s, "Gamma:");
        s.SendKeys(op.typed);
      }
      Wait(s, op.panel_end);
    }, "x");
    Report(op.name, size, m, TimeCp(lump_path, dir.PathOf("COPY")), size);
  }
  return 0;
}
