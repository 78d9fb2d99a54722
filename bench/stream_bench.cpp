// The file operations against the limit of the machine: each run through
// the real program in a pseudo-terminal, and as a subcommand, beside a
// plain C loop doing the same pass (bench/limits/stream_limit.c; for a
// subcommand, which syncs its result and renames it into place, the loop
// does the same) and `cp`, on the same files in the same run. The machine
// is shared and its absolute speed varies from run to run, so what counts
// are the ratios of neighbouring runs: the order alternates from round to
// round, every output is deleted before its command, and each ratio is the
// median over the rounds with its range.
//
// Goals: invert, add and multiply within 1.15x of the limit, the dump and
// text to palette (build) within 1.25x of theirs; the program's peak resident
// memory at most 4 MiB at any size.
//
// QP_STREAM_BENCH_MIB: the lump sizes in MiB (default "256 1024"; a size
// the disk has no room for is halved until it fits, saying so).
// QP_STREAM_BENCH_ROUNDS: rounds per operation (default 5).
// QP_STREAM_BENCH_OPS: only the operations whose names contain one of these
// comma-separated words (default: all).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "e2e/harness/program_screen.h"
#include "e2e/harness/pty_session.h"
#include "support/scratch_dir.h"

extern char** environ;

namespace {

using qp::bench::PeakResidentKiB;
using qp::bench::SameBytes;
using qp::bench::SecondsSince;
using qp::e2e::Millis;
using qp::e2e::PtySession;
using Clock = std::chrono::steady_clock;

constexpr long long kMiB = 1024 * 1024;
constexpr long kPeakGoalKiB = 4 * 1024;
const Millis kLongWait{30 * 60 * 1000};
const std::string kLimitProgram = std::string(QP_BINARY_DIR) + "/stream_limit";
const std::string kPeakOf = std::string(QP_BINARY_DIR) + "/peak_of";

[[noreturn]] void Die(const std::string& why, const PtySession* s = nullptr) {
  std::fprintf(stderr, "stream_bench: %s\n", why.c_str());
  if (s) std::fprintf(stderr, "%s\n", s->Screen().c_str());
  std::exit(1);
}

struct Measure {
  double seconds = 0;
  long peak_kib = -1;
};

// A key sent, then a text awaited: how the menu reaches an operation.
struct Step {
  std::string keys;
  std::string wait_for;
};

enum class Runner { kProgram, kLimit, kCp };
constexpr Runner kRunners[] = {Runner::kProgram, Runner::kLimit, Runner::kCp};

// An operation of the menu, or a subcommand when `command` is set.
struct Operation {
  std::string name;
  std::vector<Step> open;          // from the menu up to the last key before the work
  std::string go;                  // the key that starts the work
  std::string input;               // what the program reads, and the limit too
  std::string output;              // what the program writes
  std::string copied;              // what cp copies: the larger of the two files
  std::vector<std::string> limit;  // the limit's mode and value (the buffer comes later)
  double goal;                     // program / limit
  // The subcommand and its operands before the input and output names. Its
  // result is synced and renamed into place, so its limit does the same.
  std::vector<std::string> command = {};
};

const std::vector<Operation>& AllOperations() {
  static const std::vector<Operation> operations = {
      {"dump to text", {}, "1", "PALETTE.LMP", "PALETTE.TXT", "NEWPAL.TXT", {"dump"}, 1.25},
      {"text to palette",
       {{"2", "Konvertera annan"}},
       "1",
       "NEWPAL.TXT",
       "NEWPAL.LMP",
       "NEWPAL.TXT",
       {"undump"},
       1.25},
      {"add gamma",
       {{"3", "Gamma:"}, {"10\r", "Vilken annan"}},
       "x",
       "PALETTE.LMP",
       "NEWPAL.LMP",
       "PALETTE.LMP",
       {"add", "10"},
       1.15},
      {"multiply gamma",
       {{"4", "Gamma:"}, {"1.5\r", "Annan tangent"}},
       "x",
       "PALETTE.LMP",
       "NEWPAL.LMP",
       "PALETTE.LMP",
       {"multiply", "1.5"},
       1.15},
      {"invert",
       {{"6", "Inverterar"}},
       "x",
       "PALETTE.LMP",
       "NEWPAL.LMP",
       "PALETTE.LMP",
       {"invert"},
       1.15},
      {"command dump",
       {},
       "",
       "PALETTE.LMP",
       "COMMAND.OUT",
       "NEWPAL.TXT",
       {"dump"},
       1.25,
       {"dump", "--stream"}},
      {"command build",
       {},
       "",
       "NEWPAL.TXT",
       "COMMAND.OUT",
       "NEWPAL.TXT",
       {"undump"},
       1.25,
       {"build", "--stream"}},
      {"command add",
       {},
       "",
       "PALETTE.LMP",
       "COMMAND.OUT",
       "PALETTE.LMP",
       {"add", "10"},
       1.15,
       {"add", "--stream", "10"}},
      {"command multiply",
       {},
       "",
       "PALETTE.LMP",
       "COMMAND.OUT",
       "PALETTE.LMP",
       {"multiply", "1.5"},
       1.15,
       {"multiply", "--stream", "1.5"}},
      {"command invert",
       {},
       "",
       "PALETTE.LMP",
       "COMMAND.OUT",
       "PALETTE.LMP",
       {"invert"},
       1.15,
       {"invert", "--stream"}},
  };
  return operations;
}

std::vector<Operation> ChosenOperations() {
  const char* env = std::getenv("QP_STREAM_BENCH_OPS");
  if (!env || !*env) return AllOperations();
  std::vector<std::string> words;
  std::istringstream in(env);
  for (std::string word; std::getline(in, word, ',');) words.push_back(word);
  std::vector<Operation> chosen;
  for (const Operation& op : AllOperations()) {
    for (const std::string& word : words) {
      if (!word.empty() && op.name.find(word) != std::string::npos) {
        chosen.push_back(op);
        break;
      }
    }
  }
  return chosen;
}

Measure RunProcess(const std::vector<std::string>& args);

// Times from the key that starts the work to the closing text; the peak is
// read while the program still runs. A subcommand is timed from its start
// to its end.
Measure RunProgram(const qp::ScratchDir& dir, const Operation& op) {
  if (!op.command.empty()) {
    const std::string peak_file = dir.PathOf("PEAK.KIB");
    std::vector<std::string> args = {kPeakOf, peak_file, qp::e2e::ProgramPath()};
    args.insert(args.end(), op.command.begin(), op.command.end());
    args.push_back(dir.PathOf(op.input));
    args.push_back(dir.PathOf(op.output));
    Measure m = RunProcess(args);
    std::ifstream peak(peak_file);
    if (!(peak >> m.peak_kib)) Die("no peak for " + op.name);
    return m;
  }
  PtySession s(qp::e2e::InFolder(dir));
  if (!qp::e2e::WaitForMenu(s)) Die("no menu", &s);
  for (const Step& step : op.open) {
    s.SendKeys(step.keys);
    if (!s.WaitForText(step.wait_for)) Die("waiting for " + step.wait_for, &s);
  }
  const Clock::time_point start = Clock::now();
  s.SendKeys(op.go);
  if (!s.WaitForText("ALL DONE", kLongWait)) Die(op.name + " did not finish", &s);
  const Measure m{SecondsSince(start), PeakResidentKiB(s.Pid())};
  s.SendKeys("x");
  if (!qp::e2e::WaitForMenu(s)) Die("no menu after " + op.name, &s);
  s.SendKeys("\x1b");
  const auto status = s.WaitForExit(Millis(10000));
  if (!status || !status->Exited(0)) Die("the program did not end with 0", &s);
  return m;
}

// Times a process from its start to its end; the peak is its ru_maxrss
// (which counts the benchmark's own memory: see peak_of).
// It reads nothing from the terminal and shows nothing on it (a subcommand
// shows its progress on a terminal's standard error).
Measure RunProcess(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const Clock::time_point start = Clock::now();
  pid_t pid;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) Die("cannot start " + args[0]);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  const double seconds = SecondsSince(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Die(args[0] + " failed");
  return {seconds, usage.ru_maxrss};
}

std::vector<std::string> LimitCommand(const Operation& op, std::size_t buffer,
                                      const std::string& in, const std::string& out) {
  std::vector<std::string> args = {kLimitProgram};
  if (!op.command.empty()) args.push_back("--durable");
  args.insert(args.end(), {op.limit[0], std::to_string(buffer), in, out});
  args.insert(args.end(), op.limit.begin() + 1, op.limit.end());
  return args;
}

// Nothing left to write back: one command's writes never slow the next.
void Settle() { sync(); }

// The limit's best chance: the fastest buffer size from 16 KiB to 1 MiB
// (the fastest of three runs each), for the pass alone: a subcommand's
// limit uses what its menu operation's found.
std::size_t FastestLimitBuffer(const qp::ScratchDir& dir, Operation op) {
  op.command.clear();
  const std::string out = dir.PathOf("LIMIT.OUT");
  std::size_t best = 0;
  double best_seconds = 1e30;
  std::ostringstream tried;
  for (std::size_t buffer = 16 * 1024; buffer <= 1024 * 1024; buffer *= 2) {
    double fastest = 1e30;
    for (int i = 0; i < 3; ++i) {
      unlink(out.c_str());
      Settle();
      fastest = std::min(fastest,
                         RunProcess(LimitCommand(op, buffer, dir.PathOf(op.input), out)).seconds);
    }
    tried << ' ' << buffer / 1024 << "K " << static_cast<int>(fastest * 1000 + 0.5) << "ms";
    if (fastest < best_seconds) {
      best_seconds = fastest;
      best = buffer;
    }
  }
  unlink(out.c_str());
  std::printf("  limit buffer for %-8s %4zu KiB  (%s )\n", op.limit[0].c_str(), best / 1024,
              tried.str().c_str());
  std::fflush(stdout);
  return best;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Series {
  std::map<Runner, std::vector<double>> seconds;
  long peak_kib = 0;  // the program's, the largest over the rounds
};

// "1.12x [1.08-1.17]": the median of the per-round ratios and their range.
std::string RatioText(const std::vector<double>& top, const std::vector<double>& bottom) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < top.size(); ++i) ratios.push_back(top[i] / bottom[i]);
  const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
  char text[64];
  std::snprintf(text, sizeof text, "%.2fx [%.2f-%.2f]", Median(ratios), *low, *high);
  return text;
}

double MedianRatio(const std::vector<double>& top, const std::vector<double>& bottom) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < top.size(); ++i) ratios.push_back(top[i] / bottom[i]);
  return Median(ratios);
}

// "0.123 s ±4%": the median and half the range around it.
std::string TimeText(const std::vector<double>& seconds) {
  const auto [low, high] = std::minmax_element(seconds.begin(), seconds.end());
  const double median = Median(seconds);
  char text[64];
  std::snprintf(text, sizeof text, "%7.3f s ±%2.0f%%", median, 50 * (*high - *low) / median);
  return text;
}

// Each round runs the three in one order, the next round in the other. The
// first round also checks the limit writes what the program writes.
Series MeasureOperation(const qp::ScratchDir& dir, const Operation& op, std::size_t buffer,
                        int rounds) {
  const std::string limit_out = dir.PathOf("LIMIT.OUT");
  const std::string copy_out = dir.PathOf("COPY.OUT");
  const std::string reference = dir.PathOf("REFERENCE.OUT");
  auto delete_outputs = [&] {
    for (const std::string& path : {dir.PathOf(op.output), limit_out, copy_out})
      unlink(path.c_str());
  };
  Series series;
  for (int round = 0; round < rounds; ++round) {
    std::vector<Runner> order(std::begin(kRunners), std::end(kRunners));
    if (round % 2) std::reverse(order.begin(), order.end());
    for (Runner runner : order) {
      delete_outputs();
      Settle();
      Measure m;
      switch (runner) {
        case Runner::kProgram:
          m = RunProgram(dir, op);
          series.peak_kib = std::max(series.peak_kib, m.peak_kib);
          if (round == 0 && rename(dir.PathOf(op.output).c_str(), reference.c_str()) != 0) {
            Die("no " + op.output);
          }
          break;
        case Runner::kLimit:
          m = RunProcess(LimitCommand(op, buffer, dir.PathOf(op.input), limit_out));
          if (round == 0 && !SameBytes(limit_out, reference)) {
            Die("the limit of " + op.name + " wrote other bytes than the program");
          }
          break;
        case Runner::kCp:
          m = RunProcess({"cp", dir.PathOf(op.copied), copy_out});
          break;
      }
      series.seconds[runner].push_back(m.seconds);
    }
    if (round == 0) unlink(reference.c_str());
  }
  delete_outputs();
  return series;
}

// Every byte value occurs and neighbours differ.
void WriteLump(const std::string& path, long long size) {
  std::vector<char> block(kMiB);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  unsigned x = 12345;
  for (long long left = size; left > 0;) {
    for (char& c : block) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 23);
    const long long n = std::min<long long>(left, static_cast<long long>(block.size()));
    out.write(block.data(), n);
    left -= n;
  }
  if (!out.flush()) Die("cannot write " + path);
}

long long FreeBytes(const std::string& dir) {
  struct statvfs st {};
  if (statvfs(dir.c_str(), &st) != 0) return 0;
  return static_cast<long long>(st.f_bavail) * static_cast<long long>(st.f_frsize);
}

// The lump, its table, and for the dump the program's, the limit's and
// cp's text at once (two of them at most: the rest are deleted first).
long long BytesNeeded(long long lump) { return lump + 3 * (lump / 3 * 18) + 256 * kMiB; }

std::vector<long long> LumpSizes() {
  const char* env = std::getenv("QP_STREAM_BENCH_MIB");
  std::istringstream in(env ? env : "256 1024");
  std::vector<long long> sizes;
  for (long long mib; in >> mib;) sizes.push_back(mib * kMiB / 3 * 3);
  return sizes;
}

}  // namespace

int main() {
  const char* rounds_env = std::getenv("QP_STREAM_BENCH_ROUNDS");
  const int rounds = std::max(1, rounds_env ? std::atoi(rounds_env) : 5);
  std::printf(
      "stream_bench: %s through a pty, beside %s (-O3) and cp; %d rounds, order alternated\n",
      qp::e2e::ProgramPath().c_str(), kLimitProgram.c_str(), rounds);

  std::map<std::string, std::size_t> buffers;  // the limit's by its mode, chosen at the first size
  std::vector<std::string> missed;
  const std::vector<Operation> operations = ChosenOperations();
  for (long long size : LumpSizes()) {
    qp::ScratchDir dir;
    while (size > 3 * kMiB && BytesNeeded(size) > FreeBytes(dir.path())) {
      size = size / 2 / 3 * 3;
      std::printf("not enough room on the disk: the lump halved to %lld MiB\n", size / kMiB);
    }
    WriteLump(dir.PathOf("PALETTE.LMP"), size);
    // The table for the way back, by the program itself (this also warms
    // the file caches).
    RunProgram(dir, AllOperations().front());
    if (rename(dir.PathOf("PALETTE.TXT").c_str(), dir.PathOf("NEWPAL.TXT").c_str()) != 0) {
      Die("no table");
    }
    Settle();
    std::printf("\nlump of %lld MiB (%lld bytes), table of %lld MiB\n", size / kMiB, size,
                dir.FileSize("NEWPAL.TXT") / kMiB);
    for (const Operation& op : operations) {
      if (!buffers.count(op.limit[0])) buffers[op.limit[0]] = FastestLimitBuffer(dir, op);
    }
    std::printf("  %-16s %-14s %-14s %-14s %-24s %-24s %s\n", "", "program", "limit", "cp",
                "program/limit (goal)", "program/cp", "peak");
    for (const Operation& op : operations) {
      const Series s = MeasureOperation(dir, op, buffers[op.limit[0]], rounds);
      const auto& program = s.seconds.at(Runner::kProgram);
      const auto& limit = s.seconds.at(Runner::kLimit);
      const auto& cp = s.seconds.at(Runner::kCp);
      const bool fast = MedianRatio(program, limit) <= op.goal;
      const bool small = s.peak_kib > 0 && s.peak_kib <= kPeakGoalKiB;
      char goal[16];
      std::snprintf(goal, sizeof goal, "(%.2f)", op.goal);
      std::printf("  %-16s %-14s %-14s %-14s %-17s %-6s %-24s %.2f MiB %s\n", op.name.c_str(),
                  TimeText(program).c_str(), TimeText(limit).c_str(), TimeText(cp).c_str(),
                  RatioText(program, limit).c_str(), fast ? "ok" : "SLOW",
                  RatioText(program, cp).c_str(), static_cast<double>(s.peak_kib) / 1024.0,
                  small ? "ok" : "HIGH");
      std::fflush(stdout);
      const std::string where = op.name + " at " + std::to_string(size / kMiB) + " MiB";
      if (!fast) missed.push_back(where + " (time)");
      if (!small) missed.push_back(where + " (memory)");
    }
  }
  if (missed.empty()) {
    std::printf("\nevery goal met\n");
  } else {
    std::printf("\ngoals missed:");
    for (const std::string& m : missed) std::printf(" %s;", m.c_str());
    std::printf("\n");
  }
  return 0;
}
