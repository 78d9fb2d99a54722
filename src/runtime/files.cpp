#include "runtime/files.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "runtime/cp437.h"

namespace qp {

namespace {

// Large enough that a stream costs few system calls, small enough that
// memory stays constant and low whatever the file size.
constexpr std::size_t kBufferSize = 64 * 1024;
// The DOS text-file buffer: text reached the disk in blocks of this size.
constexpr std::size_t kTextBlock = 128;
static_assert(kBufferSize % kTextBlock == 0,
              "a full buffer must hold whole text blocks");

}  // namespace

// The input files open now: a result must not be one of them.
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
      if (file->RegularFile(identity)) identities.push_back(identity);
    }
    return identities;
  }

 private:
  std::vector<const SystemFile*> inputs_;
};

// ---- InputFile ------------------------------------------------------------

InputFile::InputFile() = default;

InputFile::InputFile(InputFile&& other) noexcept { *this = std::move(other); }

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    Release();
    open_ = std::exchange(other.open_, false);
    file_ = std::move(other.file_);
    open_set_ = std::move(other.open_set_);
    ended_ = std::exchange(other.ended_, false);
    buffer_ = std::move(other.buffer_);
    other.buffer_.clear();
    pos_ = std::exchange(other.pos_, 0);
    end_ = std::exchange(other.end_, 0);
  }
  return *this;
}

InputFile::~InputFile() { Release(); }

void InputFile::Release() noexcept {
  if (open_set_ && file_) open_set_->RemoveInput(file_.get());
  open_set_.reset();
  file_.reset();
}

InputFile InputFile::FromBytes(std::string bytes) {
  InputFile file;
  file.open_ = true;
  file.buffer_.assign(bytes.begin(), bytes.end());
  file.end_ = file.buffer_.size();
  return file;
}

InputFile InputFile::Over(std::unique_ptr<SystemFile> file) {
  InputFile input;
  input.file_ = std::move(file);
  input.buffer_.resize(kBufferSize);
  input.open_ = true;
  return input;
}

bool InputFile::Refill(Where where) {
  if (!open_) throw Failure(kFileNotOpen, where);
  // Bytes in memory were all in the buffer from the start.
  if (!file_ || ended_) return false;
  pos_ = end_ = 0;
  std::size_t got = 0;
  const int error = file_->Read(buffer_.data(), buffer_.size(), got);
  if (error != 0) throw Failure(error, where);
  if (got == 0) {
    ended_ = true;
    return false;
  }
  end_ = got;
  return true;
}

std::basic_string_view<std::uint8_t> InputFile::Available(Where where) {
  if (pos_ >= end_ && !Refill(where)) return {};
  return {buffer_.data() + pos_, end_ - pos_};
}

void InputFile::Close(Where where) {
  if (!open_) throw Failure(kFileNotOpen, where);
  if (open_set_ && file_) open_set_->RemoveInput(file_.get());
  open_set_.reset();
  std::unique_ptr<SystemFile> file = std::move(file_);
  *this = InputFile();
  if (file) {
    if (const int error = file->Close()) throw Failure(error, where);
  }
}

// ---- OutputFile -----------------------------------------------------------

OutputFile::OutputFile() = default;

OutputFile::OutputFile(OutputFile&& other) noexcept { *this = std::move(other); }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    Abandon();
    open_ = std::exchange(other.open_, false);
    file_ = std::move(other.file_);
    kind_ = other.kind_;
    buffer_ = std::move(other.buffer_);
    other.buffer_.clear();
    used_ = std::exchange(other.used_, 0);
  }
  return *this;
}

OutputFile::~OutputFile() { Abandon(); }

OutputFile OutputFile::Over(std::unique_ptr<SystemFile> file, OutputKind kind) {
  OutputFile output;
  output.file_ = std::move(file);
  output.kind_ = kind;
  output.buffer_.resize(kBufferSize);
  output.open_ = true;
  return output;
}

void OutputFile::Abandon() noexcept {
  if (!file_) return;
  if (open_) {
    // What a failure leaves: a lump every byte it was given, a text file
    // only its completed blocks.
    const std::size_t keep = kind_ == OutputKind::kLump ? used_ : used_ - used_ % kTextBlock;
    std::size_t done = 0;
    file_->Write(buffer_.data(), keep, done);
  }
  file_.reset();
  open_ = false;
  used_ = 0;
}

void OutputFile::Write(std::string_view bytes, Where where) {
  Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), where);
}

void OutputFile::Write(const std::uint8_t* bytes, std::size_t n, Where where) {
  while (n > 0) {
    if (used_ == buffer_.size()) Flush(where);
    const std::size_t take = std::min(n, buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, bytes, take);
    used_ += take;
    bytes += take;
    n -= take;
  }
}

void OutputFile::Flush(Where where) {
  if (!open_) throw Failure(kFileNotOpen, where);
  std::size_t done = 0;
  const int error = file_->Write(buffer_.data(), used_, done);
  // Whatever reached the file leaves the buffer, so a later attempt (the
  // destructor's) does not write it twice.
  std::memmove(buffer_.data(), buffer_.data() + done, used_ - done);
  used_ -= done;
  if (error != 0) throw Failure(error, where);
}

void OutputFile::Close(Where where) {
  Flush(where);
  const std::unique_ptr<SystemFile> file = std::move(file_);
  open_ = false;
  buffer_ = {};
  if (const int error = file->Close()) throw Failure(error, where);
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
    file.file_ = typed_input_ ? typed_input_() : system_->StandardInput();
  } else {
    int error = 0;
    file.file_ = system_->Open(utf8, access, error);
    if (!file.file_) throw Failure(error, where);
  }
  file.buffer_.resize(kBufferSize);
  file.open_ = true;
  file.open_set_ = open_set_;
  open_set_->AddInput(file.file_.get());
  return file;
}

OutputFile Files::CreateOutput(std::string_view name, OutputKind kind, Where where) {
  int error = 0;
  OutputFile file;
  file.file_ = system_->Create(Cp437StringToUtf8(name), open_set_->InputIdentities(), error);
  if (!file.file_) throw Failure(error, where);
  file.kind_ = kind;
  file.buffer_.resize(kBufferSize);
  file.open_ = true;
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

bool Files::CanOpenLump(std::string_view name) {
  try {
    InputFile probe = OpenLump(name);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace qp
