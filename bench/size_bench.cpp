// Size: a 1 GiB lump through every operation, and tables of several GiB and
// with one 100 MiB line back into lumps, all through the real program in a
// pseudo-terminal. Prints the time each took, its ratio to `cp` of the
// larger of its input and output right after it (a time on its own says
// more about the disk than about the program), and the program's peak
// resident memory, which must stay constant (goal: at most 4 MiB) whatever
// the size. The big files are removed afterwards.
//
// QP_SIZE_BENCH_MIB sets the lump's size in MiB (default 1024); the run
// scales itself down, saying so, when the disk has no room for it.
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_util.h"
#include "e2e/harness/pty_session.h"

namespace {

namespace fs = std::filesystem;
using qp::bench::PeakResidentKiB;
using qp::bench::SameBytes;
using qp::bench::SecondsSince;
using qp::e2e::Millis;
using qp::e2e::PtyOptions;
using qp::e2e::PtySession;
using Clock = std::chrono::steady_clock;

constexpr std::uintmax_t kMiB = 1024 * 1024;
constexpr Millis kLongest{60 * 60 * 1000};  // one operation on a slow disk
constexpr std::uintmax_t kLongLine = 100 * kMiB;
constexpr long kMemoryGoalKiB = 4 * 1024;
const std::string kMenuLast = "ESC  Avschlutta";

// Written in blocks; every byte value occurs and neighbours differ.
void WriteLump(const fs::path& path, std::uintmax_t size) {
  std::vector<char> block(kMiB);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (std::uintmax_t done = 0; done < size;) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uintmax_t>(block.size(), size - done));
    for (std::size_t i = 0; i < n; ++i)
      block[i] = static_cast<char>((done + i) * 7 + (done + i) / 251);
    out.write(block.data(), static_cast<std::streamsize>(n));
    done += n;
  }
}

// "  0:", 100 MiB of blanks, then the three values: tokens skip blanks.
void WriteLongLineTable(const fs::path& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "  0:";
  const std::string blanks(kMiB, ' ');
  for (std::uintmax_t done = 0; done < kLongLine; done += blanks.size()) out << blanks;
  out << "1 2 3\r\n";
}

struct Step {
  std::string wait_for;
  std::string keys;
};

struct Run {
  std::string what;
  std::vector<Step> steps;  // the last key starts the work
  std::string done_text;    // on screen when the work is done
  std::uintmax_t bytes;     // the larger of input and output, for throughput
  fs::path larger;          // that file, copied for the ratio; none for the viewer
  std::function<bool()> check;
};

struct Figures {
  bool ok = false;
  double seconds = 0;
  long peak_kib = -1;
};

Figures Measure(const fs::path& dir, const Run& run) {
  // The result made afresh, as cp makes its copy: emptying the gigabyte the
  // run before left costs the disk time of its own.
  fs::remove(dir / "NEWPAL.LMP");
  // Nothing of the run before left to write back: its gigabytes would
  // otherwise go to the disk during this one and count as its time.
  sync();
  Figures figures;
  PtyOptions options;
  options.working_dir = dir.string();
  PtySession s(options);
  for (const Step& step : run.steps) {
    if (!s.WaitForText(step.wait_for)) return figures;
    s.SendKeys(step.keys);
  }
  const auto start = Clock::now();
  const bool done = s.WaitFor(
      [&](const PtySession& p) {
        for (const std::string& row : p.Rows()) {
          if (row.find(run.done_text) != std::string::npos || row.find("Runtime error") == 0) {
            return true;
          }
        }
        return false;
      },
      run.done_text, kLongest);
  figures.seconds = SecondsSince(start);
  figures.peak_kib = PeakResidentKiB(s.Pid());
  bool failed = false;
  for (const std::string& row : s.Rows()) failed = failed || row.rfind("Runtime error", 0) == 0;
  if (!done || failed) {
    std::fprintf(stderr, "%s", s.Screen().c_str());
    return figures;
  }
  s.SendKeys("x");
  if (!s.WaitForText(kMenuLast)) return figures;
  s.SendKeys("\x1b");
  const auto status = s.WaitForExit();
  figures.ok = status && status->Exited(0) && (!run.check || run.check());
  return figures;
}

std::uintmax_t FreeBytes(const fs::path& dir) {
  struct statvfs st {};
  if (statvfs(dir.c_str(), &st) != 0) return 0;
  return static_cast<std::uintmax_t>(st.f_bavail) * st.f_frsize;
}

// The dump writes 18 bytes of text per 3 bytes of lump.
std::uintmax_t DumpSize(std::uintmax_t lump) { return lump / 3 * 18; }

// The time `cp` takes, from a disk with nothing left to write back, as
// each run starts; -1 when it fails.
double CopySeconds(const fs::path& from, const fs::path& to) {
  sync();
  const auto start = Clock::now();
  const std::string command = "cp '" + from.string() + "' '" + to.string() + "'";
  const int rc = std::system(command.c_str());
  const double seconds = SecondsSince(start);
  fs::remove(to);
  return rc == 0 ? seconds : -1;
}

// "1.23x cp": a run's time over that of `cp` of `file`, copied beside it
// now; blank for a run with no such file, or where the copy finds no room.
std::string CopyRatio(const fs::path& file, double seconds, const fs::path& dir) {
  char text[32] = "";
  if (!file.empty() && fs::exists(file) && FreeBytes(dir) > fs::file_size(file) + 64 * kMiB) {
    const double copy = CopySeconds(file, dir / "copy");
    if (copy > 0) std::snprintf(text, sizeof text, "%5.2fx cp (%5.2f s)", seconds / copy, copy);
  }
  return text;
}

}  // namespace

int main() {
  std::uintmax_t lump_size = 1024 * kMiB;
  if (const char* mib = std::getenv("QP_SIZE_BENCH_MIB")) {
    lump_size = std::strtoull(mib, nullptr, 10) * kMiB;
  }
  lump_size -= lump_size % 3;  // whole colours: the dump reads back exactly

  const fs::path dir = fs::path(QP_BINARY_DIR) / "size-bench";
  fs::remove_all(dir);
  fs::create_directories(dir);

  // Room for the lump, NEWPAL.LMP, the dump and the long line at once.
  auto needed = [](std::uintmax_t lump) {
    return 2 * lump + DumpSize(lump) + kLongLine + 64 * kMiB;
  };
  const std::uintmax_t free_bytes = FreeBytes(dir);
  bool dump_back = true;
  if (needed(lump_size) > free_bytes) {
    // Without the dump read back first, then smaller lumps.
    dump_back = false;
    while (lump_size > 3 * kMiB && 2 * lump_size + kLongLine + 64 * kMiB > free_bytes) {
      lump_size = lump_size / 2 - (lump_size / 2) % 3;
    }
    std::printf("only %ju MiB free: a %ju MiB lump, the dump not read back\n", free_bytes / kMiB,
                lump_size / kMiB);
  }

  const fs::path palette = dir / "PALETTE.LMP";
  const fs::path newpal = dir / "NEWPAL.LMP";
  const fs::path dumped = dir / "PALETTE.TXT";
  const fs::path table = dir / "NEWPAL.TXT";
  WriteLump(palette, lump_size);
  std::printf("lump: %ju bytes (%.2f GiB)\n", lump_size,
              static_cast<double>(lump_size) / (1024.0 * kMiB));

  auto newpal_size_is = [&](std::uintmax_t size) {
    return [&newpal, size] { return fs::exists(newpal) && fs::file_size(newpal) == size; };
  };
  std::vector<Run> runs = {
      {"dump to text",
       {{kMenuLast, "1"}},
       "ALL DONE",
       DumpSize(lump_size),
       dumped,
       [&] { return fs::exists(dumped) && fs::file_size(dumped) == DumpSize(lump_size); }},
      {"add gamma",
       {{kMenuLast, "3"}, {"Gamma:", "10\r"}, {"Fortsätt", "x"}},
       "ALL DONE",
       lump_size,
       palette,
       newpal_size_is(lump_size)},
      {"multiply gamma",
       {{kMenuLast, "4"}, {"Gamma:", "1.5\r"}, {"Fortsätt", "x"}},
       "ALL DONE",
       lump_size,
       palette,
       newpal_size_is(lump_size)},
      {"invert",
       {{kMenuLast, "6"}, {"Pucko", "x"}},
       "ALL DONE",
       lump_size,
       palette,
       newpal_size_is(lump_size)},
      {"view (reads 768 bytes)", {{kMenuLast, "5"}, {"Kolla annan fil", "1"}}, "", 768, {}, {}},
  };
  // The viewer's "done": its picture covers the top row the menu leaves
  // empty; any key then returns.
  runs.back().done_text = "\xe2\x96\x8c";  // U+258C, the cell picture's glyph

  bool all_ok = true;
  long worst_kib = 0;
  auto report = [&](const Run& run, const Figures& f) {
    all_ok = all_ok && f.ok;
    worst_kib = std::max(worst_kib, f.peak_kib);
    std::printf("%-34s %8.2f s  %7.1f MiB/s  %-19s  peak RSS %6.1f MiB%s\n", run.what.c_str(),
                f.seconds, static_cast<double>(run.bytes) / kMiB / f.seconds,
                CopyRatio(run.larger, f.seconds, dir).c_str(),
                static_cast<double>(f.peak_kib) / 1024.0, f.ok ? "" : "  FAILED");
    std::fflush(stdout);
  };
  for (const Run& run : runs) {
    if (run.what == "dump to text" && !dump_back &&
        FreeBytes(dir) < DumpSize(lump_size) + 64 * kMiB) {
      std::printf("%-34s skipped: no room for %ju MiB of text\n", run.what.c_str(),
                  DumpSize(lump_size) / kMiB);
      continue;
    }
    report(run, Measure(dir, run));
  }

  const Run convert_default = {"", {{kMenuLast, "2"}, {"annan fil", "1"}}, "ALL DONE", 0, table,
                               {}};
  if (fs::exists(dumped) && dump_back) {
    fs::rename(dumped, table);
    Run back = convert_default;
    back.what = "text to palette (the dump)";
    back.bytes = DumpSize(lump_size);
    back.check = [&] { return SameBytes(newpal.string(), palette.string()); };
    report(back, Measure(dir, back));
  }
  fs::remove(dumped);
  fs::remove(newpal);

  WriteLongLineTable(table);
  Run long_line = convert_default;
  long_line.what = "text to palette (a 100 MiB line)";
  long_line.bytes = fs::file_size(table);
  long_line.check = [&] {
    std::ifstream in(newpal, std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return got == std::string("\x01\x02\x03", 3);
  };
  report(long_line, Measure(dir, long_line));

  fs::remove_all(dir);
  std::printf("peak RSS of the program over all runs: %.1f MiB (goal: at most %ld MiB) %s\n",
              static_cast<double>(worst_kib) / 1024.0, kMemoryGoalKiB / 1024,
              worst_kib > 0 && worst_kib <= kMemoryGoalKiB ? "ok" : "MISSED");
  return all_ok ? 0 : 1;
}
