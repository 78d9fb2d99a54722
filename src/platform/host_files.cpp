#include "platform/host_files.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

#include "runtime/failure.h"

namespace qp {

namespace {

// A result being written: only written, into `file_` until Close() takes
// it to its place.
class UnfinishedResult : public SystemFile {
 public:
  explicit UnfinishedResult(std::unique_ptr<PortFile> file) : file_(std::move(file)) {}

  int Read(std::uint8_t*, std::size_t, std::size_t& got) override {
    got = 0;
    return kFileNotOpen;
  }
  int Write(const std::uint8_t* data, std::size_t n, std::size_t& done) override {
    if (!file_) {
      done = 0;
      return kFileNotOpen;
    }
    return file_->Write(data, n, done);
  }
  // The file it is in, while it is unfinished.
  bool RegularFile(FileIdentity& identity) const override {
    return file_ && file_->RegularFile(identity);
  }

 protected:
  std::unique_ptr<PortFile> file_;
};

// A result in its temporary file until Close() puts it in place: the one
// place a result replaces its target.
class ReplacingResult : public UnfinishedResult {
 public:
  ReplacingResult(FileCalls& system, std::unique_ptr<PortFile> file, std::string temporary,
                  std::string target)
      : UnfinishedResult(std::move(file)),
        system_(system),
        temporary_(std::move(temporary)),
        target_(std::move(target)),
        removal_(system_.RemoveOnEnd(temporary_)) {}
  ~ReplacingResult() override {
    file_.reset();
    if (!placed_) system_.Remove(temporary_);
    system_.ForgetOnEnd(removal_);
  }
  ReplacingResult(const ReplacingResult&) = delete;
  ReplacingResult& operator=(const ReplacingResult&) = delete;

  int Close() override {
    if (!file_) return kFileNotOpen;
    // On the disk before it takes the target's place: a crash right after
    // must not leave an empty or partial result under the name.
    if (const int synced = file_->Sync()) return synced;
    if (const int error = system_.Place(std::move(file_), temporary_, target_)) return error;
    // The folder is not synced: after a crash the name holds the old
    // result or the new one, each whole, which is all that is promised.
    placed_ = true;
    return 0;
  }

 private:
  FileCalls& system_;
  std::string temporary_;
  std::string target_;
  int removal_;
  bool placed_ = false;
};

// A result held in a spool until complete, then written into its place in
// one pass: into the old file itself (every name of it sees the result, as
// with cp), or onto standard output (a reader never gets half a result).
class SpooledResult : public UnfinishedResult {
 public:
  // `open_place` opens where the bytes go once complete: the file, and
  // whether it is a file on disk to empty first and sync after.
  using OpenPlace = std::function<std::unique_ptr<PortFile>(bool& on_disk, int& error)>;
  SpooledResult(std::unique_ptr<PortFile> spool, OpenPlace open_place)
      : UnfinishedResult(std::move(spool)), open_place_(std::move(open_place)) {}

  int Close() override {
    if (!file_) return kFileNotOpen;
    const std::unique_ptr<PortFile> spool = std::move(file_);
    if (const int error = spool->Rewind()) return error;
    bool on_disk = false;
    int error = 0;
    std::unique_ptr<PortFile> place = open_place_(on_disk, error);
    if (!place) return error;
    if (on_disk && (error = place->Truncate()) != 0) return error;
    if ((error = CopyAll(*spool, *place)) != 0) return error;
    if (on_disk && (error = place->Sync()) != 0) return error;
    return place->Close();
  }

 private:
  static int CopyAll(PortFile& from, PortFile& to) {
    std::vector<std::uint8_t> buffer(std::size_t{1} << 17);
    for (;;) {
      std::size_t got = 0;
      if (const int error = from.Read(buffer.data(), buffer.size(), got)) return error;
      if (got == 0) return 0;
      std::size_t done = 0;
      if (const int error = to.Write(buffer.data(), got, done)) return error;
    }
  }

  OpenPlace open_place_;
};

// How many names taken a result tries past before it gives up.
constexpr unsigned kTemporaryAttempts = 100;

}  // namespace

std::string FolderOf(std::string_view name) {
  const std::size_t end = name.find_last_not_of(kFolderSeparators);
  if (end == std::string_view::npos) return {};  // "/" or "": no folder to miss
  const std::size_t separator = name.find_last_of(kFolderSeparators, end);
  if (separator == std::string_view::npos) return {};
  return std::string(name.substr(0, separator + 1));
}

std::string TemporaryNameFor(const std::string& target, unsigned attempt) {
  // Short whatever the target's name, so that every name the system takes
  // works as a result (255 bytes is the usual limit of one part).
  static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  unsigned long long seed = static_cast<unsigned long long>(now) ^ (ProcessNumber() << 20) ^
                            (static_cast<unsigned long long>(attempt) * 0x9e3779b97f4a7c15ull);
  std::string suffix;
  for (int i = 0; i < 8; ++i) {
    suffix += kDigits[seed % 36];
    seed /= 36;
  }
  // Hidden, and beside the target so the rename never crosses file systems.
  return FolderOf(target) + ".quakepal-" + suffix + ".tmp";
}

int PortFile::Write(const std::uint8_t* data, std::size_t n, std::size_t& done) {
  done = 0;
  while (done < n) {
    std::size_t written = 0;
    const int error = WriteSome(data + done, n - done, written);
    done += written;
    if (error != 0) return error;
    // A write that takes nothing and reports no error: the disk is full.
    if (written == 0) return kDiskWriteError;
  }
  return 0;
}

HostFiles::HostFiles(std::unique_ptr<FileCalls> system) : system_(std::move(system)) {}

std::unique_ptr<SystemFile> HostFiles::Open(const std::string& name, Access access,
                                            FilePolicy policy, int& error) {
  if (policy.names == FilePolicy::Names::kAsGiven) {
    if (name == kStandardStreamName) return system_->Stream(StandardStream::kInput, typed_);
    return system_->Open(name, access, typed_, error);
  }
  return system_->Open(system_->FindIgnoringCase(name), access, typed_, error);
}

std::unique_ptr<SystemFile> HostFiles::Create(const std::string& name,
                                              const std::vector<FileIdentity>& in_use,
                                              FilePolicy policy, int& error) {
  refusal_.clear();
  if (policy.names == FilePolicy::Names::kAsGiven && name == kStandardStreamName) {
    if (policy.results == FilePolicy::Results::kInPlace) {
      return system_->Stream(StandardStream::kOutput, typed_);
    }
    return Spooled(
        [this](bool& on_disk, int&) {
          on_disk = false;
          return system_->Stream(StandardStream::kOutput, typed_);
        },
        error);
  }
  const std::string found =
      policy.names == FilePolicy::Names::kDos ? system_->FindIgnoringCase(name) : name;
  if (policy.results == FilePolicy::Results::kInPlace) return CreateInPlace(found, in_use, error);
  return CreateReplacing(found, error);
}

std::unique_ptr<SystemFile> HostFiles::CreateInPlace(const std::string& name,
                                                     const std::vector<FileIdentity>& in_use,
                                                     int& error) {
  bool created = false;
  std::unique_ptr<PortFile> file = system_->OpenForWriting(name, typed_, created, error);
  if (!file || created) return file;
  FileIdentity identity;
  if (file->RegularFile(identity)) {
    // The file is in use, as a sharing violation was access denied on DOS.
    const bool being_read = std::find(in_use.begin(), in_use.end(), identity) != in_use.end();
    error = being_read ? kAccessDenied : file->Truncate();
    if (error != 0) return nullptr;
  }
  return file;
}

std::unique_ptr<SystemFile> HostFiles::Spooled(OpenPlace open_place, int& error) {
  std::unique_ptr<PortFile> spool = system_->CreateSpool(error);
  if (!spool) {
    refusal_ = "no temporary file to hold the result in";
    return nullptr;
  }
  return std::make_unique<SpooledResult>(std::move(spool), std::move(open_place));
}

// The whole result, once complete, into the file itself: what cp does, and
// vim's backupcopy=auto where a new file could not stand in for the old.
std::unique_ptr<SystemFile> HostFiles::WrittenInto(const std::string& target, int& error) {
  return Spooled(
      [this, target](bool& on_disk, int& open_error) {
        bool created = false;
        on_disk = true;
        return system_->OpenForWriting(target, typed_, created, open_error);
      },
      error);
}

std::unique_ptr<SystemFile> HostFiles::CreateReplacing(const std::string& name, int& error) {
  error = 0;
  const std::string target = system_->ResultTarget(name, error, refusal_);
  if (error != 0) return nullptr;
  const FileFacts facts = system_->Facts(target);
  // A folder, or a file marked read-only (its write bits off, even for
  // root, as the menu treats a read-only lump), is not a result to replace.
  if (facts.folder || facts.read_only) {
    error = kAccessDenied;
    refusal_ = facts.folder ? "is a folder" : "the file is read-only";
    return nullptr;
  }
  if (facts.device) return system_->OpenDevice(target, error);
  // Every name of a file with several sees the new result, and a program
  // holding the file open keeps its hold on the file it has.
  if (facts.exists && (facts.links > 1 || facts.held_open)) return WrittenInto(target, error);
  const std::string like = facts.exists ? target : std::string();
  for (unsigned attempt = 0;; ++attempt) {
    std::string temporary = TemporaryNameFor(target, attempt);
    bool taken = false;
    bool kept = true;
    std::string why;
    std::unique_ptr<PortFile> file =
        system_->CreateTemporary(temporary, like, taken, kept, error, why);
    if (!file && taken && attempt < kTemporaryAttempts) continue;
    // A file we may write in a folder we may not: written in place, as cp
    // writes it.
    if (!file && facts.exists && error == kAccessDenied) return WrittenInto(target, error);
    if (!file) {
      refusal_ = why;
      return nullptr;
    }
    if (!kept) {
      file.reset();
      system_->Remove(temporary);
      return WrittenInto(target, error);
    }
    return std::make_unique<ReplacingResult>(*system_, std::move(file), std::move(temporary),
                                             target);
  }
}

std::unique_ptr<SystemFile> HostFiles::StandardInput() {
  return system_->Stream(StandardStream::kInput, typed_);
}

FileFacts HostFiles::Facts(const std::string& name, StandardStream stream) {
  return name == kStandardStreamName ? system_->StreamFacts(stream) : system_->Facts(name);
}

bool HostFiles::IsTerminal(StandardStream stream) { return system_->IsTerminal(stream); }

std::vector<FolderEntry> HostFiles::ListFolder(const std::string& name, int& error) {
  std::vector<FolderEntry> entries = system_->ListFolder(name, error);
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return entries;
}

int HostFiles::MakeFolder(const std::string& name) {
  const FileFacts facts = system_->Facts(name);
  if (facts.folder) return 0;
  // A file of that name stands where the folder would: not ours to replace.
  if (facts.exists) return kAccessDenied;
  return system_->MakeFolder(name);
}

std::unique_ptr<FileSystem> OpenHostFileSystem() {
  return std::make_unique<HostFiles>(OpenFileCalls());
}

}  // namespace qp
