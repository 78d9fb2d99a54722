// `quakepal remap`: pictures into the palette, one or a folder's worth at a
// time. Files are read and results written on this thread, through the
// context's file services; decoding, the search and encoding run on
// worker threads that share nothing but the queues the pictures travel in.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "command/command_line.h"
#include "command/palette_files.h"
#include "command/picture_options.h"
#include "command/subcommands.h"
#include "command/texture_files.h"
#include "images/image.h"
#include "images/remap.h"
#include "palette/file_names.h"
#include "palette/formats/colormap.h"

namespace qp {

namespace {

// The result of `input` in `dir`: its name without folder and extension,
// with the extension of `format`.
std::string ResultInFolder(const std::string& dir, const std::string& input, PictureFormat format) {
  const std::size_t slash = input.find_last_of("/\\:");
  std::string base = slash == std::string::npos ? input : input.substr(slash + 1);
  const std::size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  std::string path = dir;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  return path + base + std::string(ExtensionOf(format));
}

// One picture's way through: its bytes in, the result's bytes out.
struct Job {
  std::string input, output;
  PictureFormat format = PictureFormat::kPng;
  std::string bytes;  // the file read, then the result
  RemapStats stats;
  std::optional<Failure> failure;  // none: converted
};

void Convert(Job& job, const Palette& palette, const RemapOptions& options,
             ColourMatcher& matcher) {
  try {
    const RgbaImage image = DecodeImage(job.bytes);
    std::string().swap(job.bytes);
    // options.threads is 1 here: every core has a picture of its own.
    job.bytes = EncodeImage(Remap(image, palette, options, matcher, &job.stats), palette,
                            job.format, options.threads);
  } catch (const Failure& failure) {
    job.failure = failure.About(DisplayName(job.input, StandardStream::kInput));
  } catch (const std::bad_alloc&) {
    job.failure = Failure(kGeneralFailure, "out of memory")
                      .About(DisplayName(job.input, StandardStream::kInput));
  }
}

// A queue of jobs between this thread and the workers.
class JobQueue {
 public:
  void Put(Job job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
  }
  // The next job; nullopt once closed and empty.
  std::optional<Job> Take() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return closed_ || !jobs_.empty(); });
    if (jobs_.empty()) return std::nullopt;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    return job;
  }
  void Close() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> jobs_;
  bool closed_ = false;
};

struct Totals {
  std::size_t files = 0, failed = 0;
  int first_code = 0;
  RemapStats stats;
};

// One line for a file that failed; the others go on.
void ReportFailure(CommandHost& host, const Failure& failure, Totals& totals) {
  host.err << FailureLine(failure) << "\n" << std::flush;
  if (totals.failed++ == 0) totals.first_code = failure.code();
}

// Reads job.input into job.bytes; false, reported, when it cannot be read.
bool ReadJob(CommandHost& host, Job& job, Totals& totals) {
  CommandContext file_context(host);
  try {
    job.bytes = ReadWhole(file_context, job.input);
    return true;
  } catch (const Failure& failure) {
    ReportFailure(host, failure, totals);
    return false;
  }
}

void WriteJob(CommandHost& host, Job& job, Totals& totals) {
  if (job.failure) {
    ReportFailure(host, *job.failure, totals);
    return;
  }
  CommandContext file_context(host);
  try {
    About(DisplayName(job.output, StandardStream::kOutput),
          [&] { WriteResult(file_context, job.output, job.input, job.bytes); });
    ++totals.files;
    totals.stats += job.stats;
  } catch (const Failure& failure) {
    ReportFailure(host, failure, totals);
  }
}

int WorkerCount(std::size_t jobs) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<int>(std::min<std::size_t>(cores, jobs));
}

// Many pictures, each on one core, as many at once as there are cores;
// results are written as they come, at most two a worker waiting in memory.
Totals RemapMany(CommandContext& context, std::vector<Job> jobs, const Palette& palette,
                 RemapOptions options) {
  CommandHost& host = context.host();
  options.threads = 1;
  const int workers = WorkerCount(jobs.size());
  JobQueue to_do, done;
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(workers));
  // One search for every worker: what one learns of the palette, the
  // others need not learn again.
  const ColourMatcher shared(palette, options);
  for (int w = 0; w < workers; ++w) {
    threads.emplace_back([&] {
      ColourMatcher matcher = shared.ForAnotherThread();
      while (std::optional<Job> job = to_do.Take()) {
        Convert(*job, palette, options, matcher);
        done.Put(std::move(*job));
      }
    });
  }
  Totals totals;
  Progress& progress = context.progress();
  progress.Start("remap", jobs.size(), "files");
  std::size_t in_flight = 0, next = 0, finished = 0;
  const std::size_t most_in_flight = 2 * static_cast<std::size_t>(workers);
  while (finished < jobs.size()) {
    if (next < jobs.size() && in_flight < most_in_flight) {
      Job& job = jobs[next++];
      if (job.failure) {
        WriteJob(host, job, totals);  // reports it
        ++finished;
        progress.Advance(1);
      } else if (ReadJob(host, job, totals)) {
        to_do.Put(std::move(job));
        ++in_flight;
      } else {
        ++finished;
        progress.Advance(1);
      }
      continue;
    }
    std::optional<Job> result = done.Take();
    --in_flight;
    ++finished;
    progress.Clear();
    WriteJob(host, *result, totals);
    progress.Advance(1);
  }
  to_do.Close();
  for (std::thread& thread : threads) thread.join();
  progress.Clear();
  return totals;
}

std::string Percent(std::uint64_t part, std::uint64_t whole) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f %%",
                whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0);
  return text;
}

void WriteSummary(std::ostream& err, const Totals& totals) {
  const RemapStats& s = totals.stats;
  err << "quakepal: remap: " << totals.files << (totals.files == 1 ? " file, " : " files, ")
      << s.pixels << " pixels, " << s.changed << " changed from their source colour ("
      << Percent(s.changed, s.pixels) << "), " << s.fullbright << " fullbright pixels kept";
  if (s.transparent) err << ", " << s.transparent << " transparent";
  if (totals.failed) err << "; " << totals.failed << " failed";
  err << "\n" << std::flush;
}

}  // namespace

void RunRemap(CommandContext& context, const Arguments& args) {
  const RemapOptions options = RemapOptionsOf(context, args);
  const std::optional<PictureFormat> to = ToOption(context, args);
  const std::optional<std::string> output = args.Option("output");
  const std::optional<std::string> out_dir = args.Option("out-dir");
  if (output && out_dir) {
    context.Fail(kInvalidData, "-o", "either -o FILE or --out-dir DIR, not both");
  }
  if (!output && !out_dir) context.Fail(kInvalidData, "remap", "needs -o FILE or --out-dir DIR");
  // A folder stands for every picture under it.
  const std::vector<std::string> inputs = WalkPaths(context, args.operands, IsPictureFileName);
  if (inputs.empty()) context.Fail(kFileNotFound, args.operands.front(), "holds no picture");
  if (output && inputs.size() > 1) {
    context.Fail(kInvalidData, "-o", "one input only; --out-dir DIR takes many");
  }
  std::vector<Job> jobs;
  for (const std::string& input : inputs) {
    Job job;
    job.input = input;
    if (output) {
      job.output = *output;
      job.format = to ? *to : [&] {
        const std::optional<PictureFormat> by_name = PictureFormatOfName(*output);
        if (!by_name) {
          context.Fail(kInvalidData, DisplayName(*output, StandardStream::kOutput),
                       "no picture format by this name: give --to png, pcx, lmp or raw");
        }
        return *by_name;
      }();
    } else {
      if (input == kStandardStreamName) {
        context.Fail(kInvalidData, "standard input", "has no name to keep in --out-dir: use -o");
      }
      job.format = to.value_or(PictureFormat::kPng);
      job.output = ResultInFolder(*out_dir, input, job.format);
      // Two pictures of one name in different folders: the first is kept.
      for (const Job& earlier : jobs) {
        if (earlier.output == job.output && !job.failure) {
          job.failure = Failure(kInvalidData, "would be written to " + job.output + ", as " +
                                                  earlier.input + " is")
                            .About(DisplayName(input, StandardStream::kInput));
        }
      }
    }
    jobs.push_back(std::move(job));
  }
  if (out_dir) {
    if (const int error = context.host().files.MakeFolder(*out_dir); error != 0) {
      context.Fail(error, *out_dir);
    }
  }
  const SourcePalette palette =
      ReadInputPalette(context, args.Option("palette").value_or(std::string(kSourceLump)),
                       std::nullopt, PaletteFormat::kLump);
  if (jobs.size() == 1) {
    // One picture: its failure is the run's, and the picture has every core.
    Job& job = jobs.front();
    std::string encoded;
    {
      const std::string bytes = ReadWhole(context, job.input);
      encoded = About(DisplayName(job.input, StandardStream::kInput), [&] {
        try {
          const IndexedImage result =
              Remap(DecodeImage(bytes), palette.read.palette, options, &job.stats);
          return EncodeImage(result, palette.read.palette, job.format, options.threads);
        } catch (const std::bad_alloc&) {
          throw Failure(kGeneralFailure, "not enough memory for this picture");
        }
      });
    }
    About(DisplayName(job.output, StandardStream::kOutput),
          [&] { WriteResult(context, job.output, job.input, encoded); });
    return;
  }
  const Totals totals = RemapMany(context, std::move(jobs), palette.read.palette, options);
  WriteSummary(context.host().err, totals);
  if (totals.failed) {
    context.FailUnnumbered(totals.first_code, std::to_string(totals.failed) + " of " +
                                                  std::to_string(totals.failed + totals.files) +
                                                  " pictures failed");
  }
}

}  // namespace qp
