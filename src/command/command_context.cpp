#include "command/command_context.h"

#include <algorithm>
#include <utility>

#include "command/palette_sources.h"
#include "palette/formats/pak.h"
#include "runtime/quoting.h"
#include "runtime/random_access.h"

namespace qp {

namespace {

// What of a stream is kept in memory to be read again; a PAK beyond it
// goes to a temporary file.
constexpr std::size_t kStreamHeldInMemory = std::size_t{1} << 20;

constexpr auto kProgressDelay = std::chrono::milliseconds(500);
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// An input whose reads advance the progress.
class CountedInput : public SystemFile {
 public:
  CountedInput(std::unique_ptr<SystemFile> file, Progress& progress, CommandContext& context)
      : file_(std::move(file)), progress_(progress), context_(context) {}

  int Read(std::uint8_t* into, std::size_t n, std::size_t& got) override {
    const int error = file_->Read(into, n, got);
    progress_.Advance(got);
    context_.NoteRead(got);
    return error;
  }
  int Write(const std::uint8_t* data, std::size_t n, std::size_t& done) override {
    return file_->Write(data, n, done);
  }
  int Close() override { return file_->Close(); }
  bool RegularFile(FileIdentity& identity) const override { return file_->RegularFile(identity); }

 private:
  std::unique_ptr<SystemFile> file_;
  Progress& progress_;
  CommandContext& context_;  // told of every read, for the place a refusal names
};

}  // namespace

std::string ReadUpTo(InputFile& input, std::size_t limit, std::size_t expected) {
  std::string bytes;
  bytes.reserve(std::min(expected, limit) + 1);
  while (bytes.size() <= limit) {
    const auto available = input.Available();
    if (available.empty()) break;
    const std::size_t step = std::min(available.size(), limit + 1 - bytes.size());
    bytes.append(reinterpret_cast<const char*>(available.data()), step);
    input.Consume(step);
  }
  return bytes;
}

std::string DisplayName(std::string_view name, StandardStream stream) {
  if (name != kStandardStreamName) return QuotedName(name);
  return stream == StandardStream::kInput ? "standard input" : "standard output";
}

// ---- Progress ---------------------------------------------------------------

Progress::Progress(std::ostream& err, bool enabled, std::function<Clock::time_point()> now)
    : err_(err), enabled_(enabled), now_(now ? std::move(now) : [] { return Clock::now(); }) {}

void Progress::Start(std::string name, std::optional<std::uint64_t> total, std::string unit) {
  name_ = std::move(name);
  total_ = total;
  unit_ = std::move(unit);
  done_ = 0;
  start_ = now_();
  last_shown_ = start_;
}

void Progress::Advance(std::uint64_t bytes) {
  done_ += bytes;
  if (!enabled_) return;
  const Clock::time_point now = now_();
  if (now - start_ < kProgressDelay || now - last_shown_ < kProgressInterval) return;
  last_shown_ = now;
  Show();
}

void Progress::Show() {
  std::string line = "quakepal: " + name_ + ": ";
  if (total_ && *total_ > 0) {
    const std::uint64_t percent = std::min<std::uint64_t>(100, done_ * 100 / *total_);
    line += std::to_string(percent) + "% (" + std::to_string(done_) + " of " +
            std::to_string(*total_) + " " + unit_ + ")";
  } else {
    line += std::to_string(done_) + " " + unit_;
  }
  // Plain carriage returns and blanks: no escape sequences on this stream.
  const std::size_t width = line.size();
  if (width < shown_width_) line.append(shown_width_ - width, ' ');
  err_ << '\r' << line << std::flush;
  shown_width_ = std::max(shown_width_, width);
}

void Progress::Clear() {
  if (shown_width_ == 0) return;
  err_ << '\r' << std::string(shown_width_, ' ') << '\r' << std::flush;
  shown_width_ = 0;
}

// ---- CommandContext -----------------------------------------------------------

CommandContext::CommandContext(CommandHost& host)
    : host_(host), progress_(host.err, host.files.IsTerminal(StandardStream::kError), host.now) {}

InputFile CommandContext::OpenInput(const std::string& name) {
  if (const std::optional<PakEntryName> pak = SplitPakEntryName(name)) {
    // An entry is small and read whole; the PAK itself only in the parts
    // that lead to it. What goes wrong in it is the PAK's.
    const std::string archive = DisplayName(pak->archive, StandardStream::kInput);
    return InputFile::FromBytes(
        About(archive, [&] { return ReadPakEntry(*OpenRandomAccess(pak->archive), pak->entry); }),
        archive);
  }
  const std::string shown = DisplayName(name, StandardStream::kInput);
  // An empty operand names no file; the system would take it for the
  // current folder or refuse it in its own way.
  if (name.empty()) Fail(kFileNotFound, shown);
  int error = 0;
  std::unique_ptr<SystemFile> file =
      host_.files.Open(name, FileSystem::Access::kReadOnly, kCommandLineFiles, error);
  if (!file) Fail(error, shown);
  progress_.Start(shown, host_.files.Facts(name, StandardStream::kInput).size);
  return InputFile::Over(std::make_unique<CountedInput>(std::move(file), progress_, *this), shown);
}

std::unique_ptr<RandomAccess> CommandContext::OpenRandomAccess(const std::string& name) {
  const std::optional<std::uint64_t> size = host_.files.Facts(name, StandardStream::kInput).size;
  if (size && name != kStandardStreamName) {
    return std::make_unique<FileAccess>([this, name] { return OpenInput(name); }, *size);
  }
  // A stream is read once, so what it holds is kept: a palette file in
  // memory (any longer stream is refused at that length, /dev/zero too), a
  // PAK, which may be as large as a game's, in a temporary file.
  InputFile input = OpenInput(name);
  std::string bytes = ReadUpTo(input, kStreamHeldInMemory);
  if (bytes.size() > kStreamHeldInMemory && HasPakSignature(bytes)) {
    auto spooled = std::make_unique<SpooledAccess>();
    for (; !bytes.empty(); bytes = ReadUpTo(input, kStreamHeldInMemory)) spooled->Append(bytes);
    input.Close();
    return spooled;
  }
  if (bytes.size() > kStreamHeldInMemory) {
    bytes.reserve(kMaxPaletteFileSize + 1);  // no doubling past the limit
    bytes += ReadUpTo(input, kMaxPaletteFileSize - bytes.size());
    if (bytes.size() > kMaxPaletteFileSize) {
      Fail(kInvalidData, DisplayName(name, StandardStream::kInput),
           "more than " + std::to_string(kMaxPaletteFileSize) +
               " bytes: far more than any palette file");
    }
  }
  input.Close();
  return std::make_unique<BytesAccess>(std::move(bytes));
}

std::string CommandContext::ReadWhole(const std::string& name, std::uint64_t cap,
                                      const std::string& too_much) {
  InputFile input = OpenInput(name);
  // Room for the whole file at once: a picture's megabytes grown by
  // doubling were copied twice over, each time into fresh pages.
  const std::optional<std::uint64_t> size =
      name == kStandardStreamName ? std::nullopt
                                  : host_.files.Facts(name, StandardStream::kInput).size;
  std::string bytes = ReadUpTo(input, static_cast<std::size_t>(cap),
                               static_cast<std::size_t>(std::min(size.value_or(0), cap)));
  if (bytes.size() > cap) Fail(kInvalidData, DisplayName(name, StandardStream::kInput), too_much);
  input.Close();
  return bytes;
}

OutputFile CommandContext::CreateResult(const std::string& name,
                                        std::initializer_list<std::string_view> inputs) {
  const std::string shown = DisplayName(name, StandardStream::kOutput);
  if (name.empty()) Fail(kFileNotFound, shown);
  // Read as a PAK's entry, the name must not be written as a file of that
  // name (on Windows, a stream hidden inside the PAK).
  if (SplitPakEntryName(name)) Fail(kAccessDenied, shown, "is a PAK's entry: PAKs are only read");
  const std::optional<FileIdentity> result =
      host_.files.Facts(name, StandardStream::kOutput).identity;
  for (std::string_view input : inputs) {
    if (!result) break;
    // A PAK entry's file is the PAK: never replaced by what is read from it.
    const std::optional<PakEntryName> pak = SplitPakEntryName(input);
    const std::string file = pak ? pak->archive : std::string(input);
    if (host_.files.Facts(file, StandardStream::kInput).identity == result) {
      Fail(kAccessDenied, shown,
           "is the same file as the input " + DisplayName(input, StandardStream::kInput));
    }
  }
  int error = 0;
  std::unique_ptr<SystemFile> file = host_.files.Create(name, {}, kCommandLineFiles, error);
  if (!file) Fail(error, shown, host_.files.refusal());
  return OutputFile::Over(std::move(file), OutputKind::kLump, shown);
}

void CommandContext::Finish(InputFile& input, OutputFile& result) {
  input.Close();
  result.Close();
  progress_.Clear();
}

void CommandContext::FailUnnumbered(int status, std::string reason, Where where) {
  throw Failure(status, std::move(reason), where).Unnumbered();
}

void CommandContext::Fail(int code, std::string subject, std::string reason, Where where) {
  throw Failure(code, std::move(reason), where).About(std::move(subject));
}

}  // namespace qp
