/*
 * Buffers bytes between callers and SystemFile, and keeps failures tied to the statement that
 * caused them although the disk is touched later. Files opens inputs and outputs and registers
 * both in one shared OpenFileSet: inputs so that their identities can be checked when an output is
 * created, outputs so that Settle can reach their buffers. An output records which statement wrote
 * each stretch of its buffer, and WriteOut blames a refused write on the right one. An output
 * destroyed while open still writes what is due; a failure there waits in the set for
 * FirstFailure.
 */
#include "runtime/files.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <utility>

#include "runtime/cp437.h"

namespace qp {

namespace {

// The DOS text-file buffer: text reached the disk in blocks of this size.
constexpr std::size_t kTextBlock = 128;
// WriteOut finds block ends from offsets in the buffer, so the buffer must start on a block
// boundary of the file. Flushing a full buffer keeps that true only if its size is a multiple of
// the block.
static_assert(kOutputBufferSize % kTextBlock == 0, "a full buffer must hold whole text blocks");

}  // namespace

// The files open now: a result must not be one of the inputs, and the
// results' buffers go to disk before the screen moves on.
class OpenFileSet {
 public:
  void AddInput(const SystemFile* file) { inputs_.push_back(file); }
  void RemoveInput(const SystemFile* file) {
    inputs_.erase(std::remove(inputs_.begin(), inputs_.end(), file), inputs_.end());
  }
  std::vector<FileIdentity> InputIdentities() const {
    std::vector<FileIdentity> identities;
    for (const SystemFile* file : inputs_) {
      FileIdentity identity;
      // An input that has no regular-file identity is left out of the list.
      if (file->RegularFile(identity)) identities.push_back(identity);
    }
    return identities;
  }

  void AddOutput(OutputFile* file) { outputs_.push_back(file); }
  // The set holds the address of the OutputFile itself, so each move must swap the old address for
  // the new one, or SettleOutputs would follow a dangling pointer.
  void MoveOutput(const OutputFile* from, OutputFile* to) {
    std::replace(outputs_.begin(), outputs_.end(), const_cast<OutputFile*>(from), to);
  }
  void RemoveOutput(const OutputFile* file) {
    outputs_.erase(std::remove(outputs_.begin(), outputs_.end(), file), outputs_.end());
  }
  void SettleOutputs() {
    // A failing write throws out of the loop, so the outputs after it keep their buffers until a
    // later call or their own end.
    for (OutputFile* file : outputs_) file->Settle();
  }

  // Only the first counts: it was the first write to fail.
  void NoteUnwindFailure(const Failure& failure) noexcept {
    if (!unwind_failure_) unwind_failure_ = failure;
  }
  std::optional<Failure> TakeUnwindFailure() { return std::exchange(unwind_failure_, {}); }

 private:
  std::vector<const SystemFile*> inputs_;
  std::vector<OutputFile*> outputs_;
  std::optional<Failure> unwind_failure_;
};

// ---- InputFile ------------------------------------------------------------

InputFile::InputFile() = default;

InputFile::InputFile(InputFile&& other) noexcept { *this = std::move(other); }

// The set knows an input by its SystemFile pointer, which stays the same when the unique_ptr
// moves, so the registration needs no update here.
InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    Release();
    open_ = std::exchange(other.open_, false);
    file_ = std::move(other.file_);
    open_set_ = std::move(other.open_set_);
    ended_ = std::exchange(other.ended_, false);
    subject_ = std::move(other.subject_);
    buffer_ = std::move(other.buffer_);
    other.buffer_.clear();
    pos_ = std::exchange(other.pos_, 0);
    end_ = std::exchange(other.end_, 0);
  }
  return *this;
}

InputFile::~InputFile() { Release(); }

void InputFile::Release() noexcept {
  // The entry must go while file_ still holds the pointer that identifies it.
  if (open_set_ && file_) open_set_->RemoveInput(file_.get());
  open_set_.reset();
  file_.reset();
}

InputFile InputFile::FromBytes(std::string bytes, std::string subject) {
  InputFile file;
  file.subject_ = std::move(subject);
  file.open_ = true;
  file.buffer_.assign(bytes.begin(), bytes.end());
  file.end_ = file.buffer_.size();
  return file;
}

// No open_set_ is given, so this file is not among the identities CreateOutput passes on.
InputFile InputFile::Over(std::unique_ptr<SystemFile> file, std::string subject) {
  InputFile input;
  input.file_ = std::move(file);
  input.subject_ = std::move(subject);
  input.buffer_.resize(kInputBufferSize);
  input.open_ = true;
  return input;
}

// Call this only when the buffer is used up, since a read overwrites it from the start. Both
// positions are zeroed before the read, so a read that fails leaves nothing buffered.
bool InputFile::Refill(Where where) {
  if (!open_) throw Failure(kFileNotOpen, where).About(subject_);
  // Bytes in memory were all in the buffer from the start.
  if (!file_ || ended_) return false;
  pos_ = end_ = 0;
  std::size_t got = 0;
  const int error = file_->Read(buffer_.data(), buffer_.size(), got);
  if (error != 0) throw Failure(error, where).About(subject_);
  if (got == 0) {
    ended_ = true;
    return false;
  }
  end_ = got;
  return true;
}

std::basic_string_view<std::uint8_t> InputFile::Available(Where where) {
  if (pos_ >= end_ && !Refill(where)) return {};
  // The view points into buffer_ and holds only until the next refill, move or close.
  return {buffer_.data() + pos_, end_ - pos_};
}

void InputFile::Close(Where where) {
  if (!open_) throw Failure(kFileNotOpen, where).About(subject_);
  if (open_set_ && file_) open_set_->RemoveInput(file_.get());
  open_set_.reset();
  std::unique_ptr<SystemFile> file = std::move(file_);
  std::string subject = std::move(subject_);
  *this = InputFile();
  if (file) {
    if (const int error = file->Close()) throw Failure(error, where).About(std::move(subject));
  }
}

// ---- OutputFile -----------------------------------------------------------

OutputFile::OutputFile() = default;

OutputFile::OutputFile(OutputFile&& other) noexcept { *this = std::move(other); }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    // What this object still had due goes to its old file before the new one replaces it.
    Abandon();
    open_ = std::exchange(other.open_, false);
    file_ = std::move(other.file_);
    kind_ = other.kind_;
    subject_ = std::move(other.subject_);
    buffer_ = std::move(other.buffer_);
    // With an empty buffer and used_ at 0, the next byte written to the source finds the buffer
    // full and calls Flush, which throws because it is not open.
    other.buffer_.clear();
    used_ = std::exchange(other.used_, 0);
    runs_ = std::move(other.runs_);
    other.runs_.clear();
    open_set_ = std::move(other.open_set_);
    if (open_set_) open_set_->MoveOutput(&other, this);
  }
  return *this;
}

OutputFile::~OutputFile() { Abandon(); }

OutputFile OutputFile::Over(std::unique_ptr<SystemFile> file, OutputKind kind,
                            std::string subject) {
  OutputFile output;
  output.file_ = std::move(file);
  output.subject_ = std::move(subject);
  output.kind_ = kind;
  output.buffer_.resize(kOutputBufferSize);
  output.open_ = true;
  return output;
}

void OutputFile::NewRun(Where where) {
  // Above the 128 stretches a text file's partial block can hold, so the
  // write below always makes room.
  constexpr std::size_t kMaxRuns = 4096;
  static_assert(kMaxRuns > kTextBlock);
  if (runs_.size() >= kMaxRuns) WriteOut(Due(), nullptr);
  // used_ is read after the write above, which may have lowered it.
  runs_.push_back({used_, where});
}

std::size_t OutputFile::Due() const {
  // With 300 bytes buffered, a lump has 300 due and a text file 256, the last 44 being an
  // incomplete block.
  return kind_ == OutputKind::kLump ? used_ : used_ - used_ % kTextBlock;
}

void OutputFile::WriteOut(std::size_t n, const Where* closing) {
  if (n == 0) return;
  std::size_t done = 0;
  const int error = file_->Write(buffer_.data(), n, done);
  if (error != 0) {
    // The first byte that did not reach the file. In a text file the blame moves to the byte that
    // completed its block: with done at 130 and 300 bytes used, the block ends at 256 and byte 255
    // decides. With only 200 used the block was never completed, so a closing write blames the
    // Close.
    std::size_t failing = done;
    if (kind_ == OutputKind::kText) {
      const std::size_t block_end = (done / kTextBlock + 1) * kTextBlock;
      failing = std::min(block_end, used_) - 1;
      if (block_end > used_ && closing != nullptr) {
        used_ = 0;
        runs_.clear();
        throw Failure(error, *closing).About(subject_);
      }
    }
    auto run = std::upper_bound(runs_.begin(), runs_.end(), failing,
                                [](std::size_t offset, const Run& r) { return offset < r.start; });
    // The last stretch starting at or before the failing byte holds it. The first stretch starts
    // at 0 whenever bytes are buffered, so there is one to step back to.
    const Where where = std::prev(run)->where;
    // What did not reach the file never will: nothing tries it again.
    used_ = 0;
    runs_.clear();
    throw Failure(error, where).About(subject_);
  }
  std::memmove(buffer_.data(), buffer_.data() + n, used_ - n);
  used_ -= n;
  // The stretches still buffered keep their statements, moved to the front.
  auto kept = std::upper_bound(runs_.begin(), runs_.end(), n,
                               [](std::size_t offset, const Run& r) { return offset < r.start; });
  runs_.erase(runs_.begin(), std::prev(kept));
  if (used_ == 0) {
    runs_.clear();
  } else {
    // The first stretch kept may begin before n, so it is cut to start there. With stretches at 0,
    // 200 and 280 and n at 256, the last two remain and become 0 and 24.
    runs_.front().start = n;
    for (Run& r : runs_) r.start -= n;
  }
}

void OutputFile::Unregister() noexcept {
  if (open_set_) open_set_->RemoveOutput(this);
  open_set_.reset();
}

void OutputFile::Abandon() noexcept {
  if (file_ && open_) {
    try {
      // This must run before Unregister, because a failure here is noted through open_set_.
      Settle();
    } catch (const Failure& failure) {
      if (open_set_) open_set_->NoteUnwindFailure(failure);
    } catch (...) {
      // Out of memory on the way out: the failure on its way up stands.
    }
  }
  Unregister();
  file_.reset();
  open_ = false;
  used_ = 0;
  runs_.clear();
}

void OutputFile::Write(std::string_view bytes, Where where) {
  Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), where);
}

void OutputFile::Write(const std::uint8_t* bytes, std::size_t n, Where where) {
  while (n > 0) {
    if (used_ == buffer_.size()) Flush(where);
    // Noted on each round, since a flush clears runs_. It must precede the sum below, because it
    // can write out and lower used_.
    Note(where);
    const std::size_t take = std::min(n, buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, bytes, take);
    used_ += take;
    bytes += take;
    n -= take;
  }
}

// The statement given here is blamed only when the file is not open; a refused write is blamed
// through runs_.
void OutputFile::Flush(Where where) {
  if (!open_) throw Failure(kFileNotOpen, where).About(subject_);
  WriteOut(used_, nullptr);
}

void OutputFile::Close(Where where) {
  if (!open_) throw Failure(kFileNotOpen, where).About(subject_);
  // If this throws, the file stays open and registered but its buffer is already dropped, so the
  // destructor has nothing left to write and only lets go of the file.
  WriteOut(used_, &where);
  Unregister();
  const std::unique_ptr<SystemFile> file = std::move(file_);
  open_ = false;
  buffer_ = {};
  runs_.clear();
  if (const int error = file->Close()) throw Failure(error, where).About(subject_);
}

// ---- Files ----------------------------------------------------------------

Files::Files(std::unique_ptr<FileSystem> system)
    : system_(std::move(system)), open_set_(std::make_shared<OpenFileSet>()) {}

InputFile Files::OpenInput(std::string_view name, FileSystem::Access access, Where where) {
  // A typed name is used whole: cut to 79 characters as the DOS file
  // service did, it could name another file than the one typed.
  const std::string utf8 = Cp437StringToUtf8(name);
  InputFile file;
  if (utf8.empty()) {
    // An empty name takes the typed-line source when one is set, and otherwise the system's
    // standard input.
    file.file_ = typed_input_ ? typed_input_() : system_->StandardInput();
  } else {
    int error = 0;
    file.file_ = system_->Open(utf8, access, kMenuFiles, error);
    if (!file.file_) throw Failure(error, where);
  }
  file.buffer_.resize(kInputBufferSize);
  file.open_ = true;
  file.open_set_ = open_set_;
  open_set_->AddInput(file.file_.get());
  return file;
}

OutputFile Files::CreateOutput(std::string_view name, OutputKind kind, Where where) {
  int error = 0;
  OutputFile file;
  file.file_ =
      system_->Create(Cp437StringToUtf8(name), open_set_->InputIdentities(), kMenuFiles, error);
  if (!file.file_) throw Failure(error, where);
  file.kind_ = kind;
  file.buffer_.resize(kOutputBufferSize);
  file.open_ = true;
  file.open_set_ = open_set_;
  // This registers the local object's address; if returning it moves it, the move assignment puts
  // the caller's address in its place.
  open_set_->AddOutput(&file);
  return file;
}

InputFile Files::OpenLump(std::string_view name, Where where) {
  return OpenInput(name, FileSystem::Access::kReadWrite, where);
}

InputFile Files::OpenText(std::string_view name, Where where) {
  return OpenInput(name, FileSystem::Access::kReadOnly, where);
}

OutputFile Files::CreateLump(std::string_view name, Where where) {
  return CreateOutput(name, OutputKind::kLump, where);
}

OutputFile Files::CreateText(std::string_view name, Where where) {
  return CreateOutput(name, OutputKind::kText, where);
}

void Files::Settle() { open_set_->SettleOutputs(); }

Failure Files::FirstFailure(const Failure& caught) {
  // Taking the stored failure clears it, so a second call returns its own argument.
  return open_set_->TakeUnwindFailure().value_or(caught);
}

bool Files::CanOpenLump(std::string_view name) {
  try {
    // A real open, registered like any other; the destructor releases it before the answer is
    // returned.
    InputFile probe = OpenLump(name);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace qp
