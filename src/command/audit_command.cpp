// `quakepal audit`: every picture, WAD and map under the paths given,
// checked for what a build should not ship unnoticed. Files are read and
// judged on every core; the report comes in the order of the walk.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "command/command_line.h"
#include "command/palette_files.h"
#include "command/subcommands.h"
#include "command/texture_files.h"
#include "images/audit.h"
#include "palette/formats/colormap.h"

namespace qp {

namespace {

// The exit status of an audit that found something: what a build script's
// `set -e` stops at, and no DOS error.
constexpr int kAuditFoundStatus = 1;
// Larger files are refused, not read.
constexpr std::uint64_t kMaxAuditedFile = std::uint64_t{1} << 30;

// The file's bytes, or the reason it could not be read.
std::optional<std::string> ReadFileBytes(FileSystem& files, const std::string& name,
                                         std::string& why) {
  // An empty `why` never goes with a nullopt: each failing path sets it first, and bytes already
  // gathered are dropped with the failure.
  int error = 0;
  std::unique_ptr<SystemFile> file =
      files.Open(name, FileSystem::Access::kReadOnly, kCommandLineFiles, error);
  if (!file) {
    why = std::string(ErrorWords(error)) + " (error " + std::to_string(error) + ")";
    return std::nullopt;
  }
  std::string bytes;
  std::uint8_t buffer[1 << 16];
  for (;;) {
    std::size_t got = 0;
    error = file->Read(buffer, sizeof buffer, got);
    if (error != 0) {
      why = std::string(ErrorWords(error)) + " (error " + std::to_string(error) + ")";
      return std::nullopt;
    }
    // A read that succeeds with no bytes is the end of the file.
    if (got == 0) break;
    // Tested before the append, so the string never grows past the limit; a file of exactly 1 <<
    // 30 bytes still passes.
    if (bytes.size() + got > kMaxAuditedFile) {
      why = "larger than any picture, WAD or map this program reads";
      return std::nullopt;
    }
    bytes.append(reinterpret_cast<const char*>(buffer), got);
  }
  file->Close();
  // An empty file gives an empty string, not nullopt, so the caller audits it like any other.
  return bytes;
}

// Sums for the closing report, added up by the printing thread alone and so without a lock.
struct Totals {
  std::size_t files = 0, pictures = 0, wrong_files = 0;
  std::size_t unmarked_glow = 0, off_palette = 0, bad_size = 0, refused = 0;
  std::uint64_t fullbright_pixels = 0;

  void Add(const FileAudit& audit) {
    ++files;
    // The conditions here add 0 or 1, so a picture with 500 pixels off the palette raises
    // off_palette by one; only fullbright_pixels sums what each picture counted.
    wrong_files += audit.wrong();
    refused += !audit.refusal.empty();
    for (const PictureAudit& p : audit.pictures) {
      ++pictures;
      unmarked_glow += p.unmarked_glow();
      off_palette += p.off_palette > 0;
      bad_size += !p.size_problem.empty();
      fullbright_pixels += p.fullbright;
    }
  }
  std::string Text() const {
    return "audit: " + std::to_string(files) + " files, " + std::to_string(pictures) +
           " pictures: " + std::to_string(unmarked_glow) +
           " with fullbrights their name does not keep, " + std::to_string(off_palette) +
           " with colours not in the palette, " + std::to_string(bad_size) +
           " of a size a map compiler refuses, " + std::to_string(refused) + " files refused\n";
  }
  // Unlike Text, this also gives wrong_files and fullbright_pixels.
  std::string Json() const {
    return "{\"files\":" + std::to_string(files) + ",\"pictures\":" + std::to_string(pictures) +
           ",\"wrong_files\":" + std::to_string(wrong_files) +
           ",\"unmarked_glow\":" + std::to_string(unmarked_glow) +
           ",\"off_palette\":" + std::to_string(off_palette) +
           ",\"bad_size\":" + std::to_string(bad_size) + ",\"refused\":" + std::to_string(refused) +
           ",\"fullbright_pixels\":" + std::to_string(fullbright_pixels) + "}";
  }
};

// The audits of the workers, handed to this thread in the walk's order.
class Results {
 public:
  // One slot for each path, made up front and never resized; an empty slot means its audit has not
  // arrived or was already taken.
  explicit Results(std::size_t count) : slots_(count) {}
  // Called once for each index, from whichever worker claimed it. The lock ends before the notify,
  // so the woken thread need not wait for this one to let go of the mutex.
  void Put(std::size_t i, FileAudit audit) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slots_[i] = std::move(audit);
    }
    ready_.notify_all();
  }
  // Blocks until slot i is filled; a Put that came earlier is seen at once, since the condition is
  // tested before waiting. The slot is emptied afterwards, so a second Take of the same index
  // would wait forever.
  FileAudit Take(std::size_t i) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return slots_[i].has_value(); });
    FileAudit audit = std::move(*slots_[i]);
    slots_[i].reset();
    return audit;
  }

 private:
  // Guards slots_; ready_ is signalled after each slot is filled.
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<std::optional<FileAudit>> slots_;
};

int WorkerCount(CommandContext& context, const Arguments& args, std::size_t files) {
  // hardware_concurrency may return 0 when the number of cores is unknown, hence the floor of one.
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const int jobs = WholeOption(context, args, "jobs", 1, 1024, cores);
  // No more workers than files: 8 jobs for 3 files start 3 threads, and no files start none, which
  // is harmless as nothing is then taken from the results.
  return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(jobs), files));
}

}  // namespace

// Options, paths and palette are settled first, then the workers fill Results in whatever order
// they finish while this thread prints in path order. Workers use paths, palette and rule by
// reference, so none of these may change once the threads start.
void RunAudit(CommandContext& context, const Arguments& args) {
  AuditRule rule;
  rule.fullbrights =
      WholeOption(context, args, "fullbrights", 0, kPaletteColours - 1, kGameFullbrights);
  rule.alpha_threshold =
      WholeOption(context, args, "alpha-threshold", 0, 256, rule.alpha_threshold);
  const bool json = args.Option("json").has_value();
  const bool all = args.Option("all").has_value();
  const std::vector<std::string> paths = WalkPaths(context, args.operands, IsAuditedName);
  const Palette palette = PaletteOption(context, args, "palette");
  const int workers = WorkerCount(context, args, paths.size());

  FileSystem& files = context.host().files;
  Results results(paths.size());
  // The next path nobody has claimed. With 3 files and 2 workers, 0, 1 and 2 are audited, and the
  // claims of 3 and 4 end the two loops.
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(workers));
  for (int w = 0; w < workers; ++w) {
    threads.emplace_back([&] {
      // One auditor for each thread, so whatever it keeps between files is not shared.
      Auditor auditor(palette, rule);
      for (std::size_t i = next++; i < paths.size() && !stop; i = next++) {
        std::string why;
        FileAudit audit;
        if (const std::optional<std::string> bytes = ReadFileBytes(files, paths[i], why)) {
          audit = auditor.Audit(paths[i], *bytes);
        } else {
          // A file that cannot be read still fills its slot, as a refusal; without it the printing
          // thread would wait on this index forever.
          audit.path = paths[i];
          audit.refusal = why;
        }
        results.Put(i, std::move(audit));
      }
    });
  }
  // Joins the workers on every way out from here, the failure thrown at the end included:
  // destroying a thread still joinable would terminate the program. It is declared after all that
  // the workers refer to, so it is destroyed before any of it. Setting `stop` lets each worker
  // finish its present file and claim no more.
  struct Joiner {
    std::vector<std::thread>& threads;
    std::atomic<bool>& stop;
    ~Joiner() {
      stop = true;
      for (std::thread& thread : threads) thread.join();
    }
  } joiner{threads, stop};

  std::ostream& out = context.host().out;
  Progress& progress = context.progress();
  progress.Start("audit", paths.size(), "files");
  Totals totals;
  if (json) out << "{\"files\":[";
  bool first = true;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // Taking by index keeps the report in path order: a slow first file holds back the printing of
    // later ones, not their auditing.
    const FileAudit audit = results.Take(i);
    totals.Add(audit);
    std::string text;
    if (!json) {
      text = DescribeFileAudit(audit, all);
    } else if (all || audit.wrong()) {
      // The comma goes before each entry but the first, so the list stays valid JSON when entries
      // are skipped or none is printed.
      text = (first ? "\n" : ",\n") + FileAuditJson(audit);
      first = false;
    }
    // The progress line makes way only for a report's line.
    if (!text.empty()) {
      progress.Clear();
      out << text << std::flush;
    }
    progress.Advance(1);
  }
  progress.Clear();
  if (json) {
    out << "\n],\"total\":" << totals.Json() << "}\n";
  } else {
    out << totals.Text();
  }
  out << std::flush;
  // Comes last because it throws: the report is already written and flushed by then.
  if (totals.wrong_files > 0) {
    context.FailUnnumbered(kAuditFoundStatus, "audit: " + std::to_string(totals.wrong_files) +
                                                  " of " + std::to_string(totals.files) +
                                                  " files need a look");
  }
}

}  // namespace qp
