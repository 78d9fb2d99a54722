// The command line's speed on one large lump, in one run: `quakepal invert`
// on files and through pipes beside the menu's invert (the real program in
// a pseudo-terminal), cp, ImageMagick's -negate and a numpy one-liner doing
// the same pass. The machine is shared, so what counts are the ratios to the
// command on files within each round; each is the median over the rounds.
//
// Goal: the command at least as fast as the menu's operation doing the same
// (the menu's time with its result put on the disk, as the command does
// before it replaces a result, over the command's >= 1, within the noise).
//
// The peak of a spawned process is its ru_maxrss, which also counts the
// pages it shared with the bench before its exec (some 6 MiB): a floor, not
// its own figure. The menu's is read from /proc while it runs.
//
// QP_COMMAND_BENCH_MIB: the lump's size in MiB (default 256).
// QP_COMMAND_BENCH_ROUNDS: rounds (default 3).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench_util.h"
#include "e2e/harness/program_screen.h"
#include "e2e/harness/pty_session.h"
#include "support/scratch_dir.h"

extern char** environ;

namespace {

using qp::bench::SameBytes;
using qp::bench::SecondsSince;
using qp::e2e::Millis;
using qp::e2e::PtySession;
using Clock = std::chrono::steady_clock;

constexpr long long kMiB = 1024 * 1024;
constexpr int kWidth = 8192;  // the lump as an RGB picture this wide, for ImageMagick
const Millis kLongWait{30 * 60 * 1000};

struct Measure {
  double seconds = 0;
  long peak_kib = -1;
  bool ok = false;
};

// A process from start to end; stdin and stdout redirected when named.
Measure RunProcess(const std::vector<std::string>& args, const std::string& in = {},
                   const std::string& out = {}) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!in.empty()) posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  if (!out.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  Measure m;
  const Clock::time_point start = Clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    m.seconds = SecondsSince(start);
    m.peak_kib = usage.ru_maxrss;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  posix_spawn_file_actions_destroy(&actions);
  return m;
}

// Menu 6 from the key that starts it to its closing text.
Measure RunMenuInvert(const qp::ScratchDir& dir) {
  PtySession s(qp::e2e::InFolder(dir));
  Measure m;
  if (!qp::e2e::WaitForMenu(s)) return m;
  s.SendKeys("6");
  if (!s.WaitForText("Inverterar")) return m;
  const Clock::time_point start = Clock::now();
  s.SendKeys("x");
  if (!s.WaitForText("ALL DONE", kLongWait)) return m;
  m.seconds = SecondsSince(start);
  m.peak_kib = qp::bench::PeakResidentKiB(s.Pid());
  s.SendKeys("x");
  if (!qp::e2e::WaitForMenu(s)) return m;
  s.SendKeys("\x1b");
  const auto status = s.WaitForExit(Millis(10000));
  m.ok = status && status->Exited(0);
  return m;
}

struct Runner {
  std::string name;
  std::string output;  // the file it writes, compared with the command's
  std::function<Measure(const qp::ScratchDir&)> run;
};

bool Have(const std::string& program) {
  return RunProcess({"sh", "-c", "command -v " + program + " >/dev/null"}).ok;
}

std::vector<Runner> Runners(long long size) {
  const std::string program = QP_PROGRAM;
  std::vector<Runner> runners = {
      {"quakepal invert (files)", "CMD.OUT",
       [=](const qp::ScratchDir& d) {
         return RunProcess(
             {program, "invert", "--stream", d.PathOf("PALETTE.LMP"), d.PathOf("CMD.OUT")});
       }},
      {"quakepal invert - - (pipes)", "PIPE.OUT",
       [=](const qp::ScratchDir& d) {
         return RunProcess({program, "invert", "--stream", "-", "-"}, d.PathOf("PALETTE.LMP"),
                           d.PathOf("PIPE.OUT"));
       }},
      {"menu 6 in a pty", "NEWPAL.LMP", [](const qp::ScratchDir& d) { return RunMenuInvert(d); }},
      // The command puts its result on the disk before it replaces the
      // target; the menu leaves it in the page cache. This is the menu
      // doing as much.
      {"menu 6 + fsync of its result", "NEWPAL.LMP",
       [](const qp::ScratchDir& d) {
         Measure m = RunMenuInvert(d);
         const Clock::time_point start = Clock::now();
         const int fd = open(d.PathOf("NEWPAL.LMP").c_str(), O_WRONLY);
         m.ok = m.ok && fd >= 0 && fsync(fd) == 0;
         if (fd >= 0) close(fd);
         m.seconds += SecondsSince(start);
         return m;
       }},
      {"cp", "",
       [](const qp::ScratchDir& d) {
         return RunProcess({"cp", d.PathOf("PALETTE.LMP"), d.PathOf("CP.OUT")});
       }},
  };
  // The Debian binaries themselves, whatever stands in front of them on PATH.
  if (Have("/usr/bin/convert")) {
    const std::string geometry = std::to_string(kWidth) + "x" + std::to_string(size / 3 / kWidth);
    runners.push_back({"ImageMagick -negate", "IM.OUT", [=](const qp::ScratchDir& d) {
                         return RunProcess({"/usr/bin/convert", "-size", geometry, "-depth", "8",
                                            "rgb:" + d.PathOf("PALETTE.LMP"), "-negate",
                                            "rgb:" + d.PathOf("IM.OUT")});
                       }});
  }
  if (RunProcess({"/usr/bin/python3", "-c", "import numpy"}).ok) {
    runners.push_back({"numpy 255-a", "NP.OUT", [](const qp::ScratchDir& d) {
                         return RunProcess(
                             {"/usr/bin/python3", "-c",
                              "import numpy as n,sys;"
                              "(255-n.fromfile(sys.argv[1],n.uint8)).tofile(sys.argv[2])",
                              d.PathOf("PALETTE.LMP"), d.PathOf("NP.OUT")});
                       }});
  }
  return runners;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Every byte value occurs and neighbours differ.
void WriteLump(const std::string& path, long long size) {
  std::vector<char> block(kMiB);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  unsigned x = 4711;
  for (long long left = size; left > 0;) {
    for (char& c : block) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 23);
    const long long n = std::min<long long>(left, static_cast<long long>(block.size()));
    out.write(block.data(), n);
    left -= n;
  }
}

int EnvInt(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoi(value) : fallback;
}

}  // namespace

int main() {
  // Whole rows of the picture ImageMagick is told about.
  const long long row = 3LL * kWidth;
  const long long size =
      std::max<long long>(1, EnvInt("QP_COMMAND_BENCH_MIB", 256) * kMiB / row) * row;
  const int rounds = std::max(1, EnvInt("QP_COMMAND_BENCH_ROUNDS", 3));
  qp::ScratchDir dir;
  WriteLump(dir.PathOf("PALETTE.LMP"), size);
  const std::vector<Runner> runners = Runners(size);
  std::printf("command_bench: invert of a %.1f MiB lump, %d rounds, order alternated\n",
              static_cast<double>(size) / kMiB, rounds);

  std::map<std::string, std::vector<double>> seconds;
  std::map<std::string, long> peak;
  std::map<std::string, bool> failed;
  for (int round = 0; round < rounds; ++round) {
    std::vector<const Runner*> order;
    for (const Runner& r : runners) order.push_back(&r);
    if (round % 2) std::reverse(order.begin(), order.end());
    for (const Runner* r : order) {
      if (failed[r->name]) continue;
      if (!r->output.empty()) unlink(dir.PathOf(r->output).c_str());
      sync();
      const Measure m = r->run(dir);
      if (!m.ok) {
        failed[r->name] = true;
        continue;
      }
      seconds[r->name].push_back(m.seconds);
      peak[r->name] = std::max(peak[r->name], m.peak_kib);
    }
    if (round == 0) {
      for (const Runner& r : runners) {
        if (failed[r.name] || r.output.empty() || r.output == "CMD.OUT" || r.output == "CP.OUT")
          continue;
        if (!SameBytes(dir.PathOf(r.output), dir.PathOf("CMD.OUT"))) {
          std::printf("  %-28s wrote other bytes than the command\n", r.name.c_str());
          failed[r.name] = true;
        }
      }
    }
  }

  const std::vector<double>& reference = seconds[runners.front().name];
  std::printf("  %-28s %10s %11s %18s %10s\n", "", "median", "MiB/s", "time / command", "peak");
  for (const Runner& r : runners) {
    if (failed[r.name] || seconds[r.name].size() != reference.size()) {
      std::printf("  %-28s failed or unavailable\n", r.name.c_str());
      continue;
    }
    std::vector<double> ratios;
    for (std::size_t i = 0; i < reference.size(); ++i)
      ratios.push_back(seconds[r.name][i] / reference[i]);
    const double median = Median(seconds[r.name]);
    std::printf("  %-28s %8.3f s %9.0f %11.2fx [%.2f-%.2f] %7ld KiB\n", r.name.c_str(), median,
                static_cast<double>(size) / kMiB / median, Median(ratios),
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()), peak[r.name]);
  }
  std::printf("  goal: (menu 6 + fsync) / command >= 1: the command no slower than the menu\n");
  return 0;
}
