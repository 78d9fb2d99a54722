// What the program costs the terminal: bytes sent for the first menu and for
// an unchanged redraw, and the time from start to the first menu beside the
// time it takes just to start a process (/bin/true).
//
// The program runs in a pseudo-terminal read back through a terminal
// emulator, as in the end-to-end tests; times are medians over several runs.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/harness/pty_session.h"

namespace {

using qp::e2e::Millis;
using qp::e2e::PtyOptions;
using qp::e2e::PtySession;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 20;
constexpr int kSilentRuns = 5;  // each waits out the start-up query's timeout
const char* const kMenuBottom = "         ╚══════════════════════════════════════════════════════╝";

struct Folder {
  Folder() {
    char templ[] = "/tmp/qp-bench-XXXXXX";
    if (mkdtemp(templ) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    path = templ;
    std::string lump(768, '\0');
    for (std::size_t i = 0; i < lump.size(); ++i) lump[i] = static_cast<char>(i);
    std::ofstream(path + "/PALETTE.LMP", std::ios::binary) << lump;
  }
  ~Folder() {
    unlink((path + "/PALETTE.LMP").c_str());
    rmdir(path.c_str());
  }
  std::string path;
};

struct Stats {
  double median = 0, min = 0, max = 0;
};

Stats Summarise(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  const std::size_t n = samples.size();
  const double median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
  return {median, samples.front(), samples.back()};
}

double MillisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The menu is complete once its bottom row is drawn and the cursor parked
// below it (the cursor move ends the frame).
bool WaitForMenu(PtySession& s) {
  return s.WaitFor(
      [](const PtySession& p) { return p.Row(13) == kMenuBottom && p.CursorPos().row == 14; },
      "the first menu", Millis(10000));
}

// What the terminal answers at start.
enum class Answers { kAll, kAttributesOnly, kNothing };

PtyOptions InFolder(const Folder& folder, Answers answers = Answers::kAll) {
  PtyOptions options;
  options.working_dir = folder.path;
  options.answer_queries = answers != Answers::kNothing;
  options.answer_cursor_queries = answers == Answers::kAll;
  return options;
}

double StartTrue() {
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/true", "true", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return MillisSince(start);
}

double StartToMenu(const Folder& folder, Answers answers) {
  const auto start = Clock::now();
  PtySession s(InFolder(folder, answers));
  if (!WaitForMenu(s)) std::exit(1);
  const double elapsed = MillisSince(start);
  s.SendKeys("\x1b");
  s.WaitForExit();
  return elapsed;
}

struct Bytes {
  std::size_t first_menu = 0;
  std::size_t redraw = 0;
  std::size_t arrow_redraw = 0;
  std::size_t farewell = 0;
};

// Bytes that arrive until the program falls silent after a key.
std::size_t BytesAfter(PtySession& s, const char* keys) {
  s.ResetBytesReceived();
  s.SendKeys(keys);
  s.WaitForQuiet(Millis(200));
  return s.BytesReceived();
}

Bytes MeasureBytes(const Folder& folder) {
  Bytes bytes;
  PtySession s(InFolder(folder));
  if (!WaitForMenu(s) || !s.WaitForQuiet(Millis(200))) std::exit(1);
  bytes.first_menu = s.BytesReceived();
  bytes.redraw = BytesAfter(s, "x");
  bytes.arrow_redraw = BytesAfter(s, "\x1b[A");
  s.ResetBytesReceived();
  s.SendKeys("\x1b");
  s.WaitForExit();
  bytes.farewell = s.BytesReceived();
  return bytes;
}

void PrintTime(const char* what, const Stats& stats, int runs) {
  std::printf("  %-44s %9.2f ms  (min %.2f, max %.2f; %d runs)\n", what, stats.median, stats.min,
              stats.max, runs);
}

}  // namespace

int main() {
  Folder folder;

  const Bytes bytes = MeasureBytes(folder);
  std::printf("Bytes sent to the terminal (80x25, UTF-8)\n");
  std::printf("  %-44s %9zu\n", "start to first menu complete", bytes.first_menu);
  std::printf("  %-44s %9zu\n", "unchanged redraw after 'x'", bytes.redraw);
  std::printf("  %-44s %9zu\n", "unchanged redraw after an arrow key", bytes.arrow_redraw);
  std::printf("  %-44s %9zu\n", "Esc: farewell and restore", bytes.farewell);

  std::vector<double> true_times, menu_times, attributes_times, silent_times;
  for (int i = 0; i < kRuns; ++i) true_times.push_back(StartTrue());
  for (int i = 0; i < kRuns; ++i) menu_times.push_back(StartToMenu(folder, Answers::kAll));
  for (int i = 0; i < kRuns; ++i) {
    attributes_times.push_back(StartToMenu(folder, Answers::kAttributesOnly));
  }
  for (int i = 0; i < kSilentRuns; ++i) {
    silent_times.push_back(StartToMenu(folder, Answers::kNothing));
  }

  std::printf("Start-up time (median)\n");
  PrintTime("/bin/true, fork to exit", Summarise(true_times), kRuns);
  PrintTime("start to first menu", Summarise(menu_times), kRuns);
  PrintTime("start to first menu, only attributes answered", Summarise(attributes_times), kRuns);
  PrintTime("start to first menu, nothing answered", Summarise(silent_times), kSilentRuns);
  return 0;
}
