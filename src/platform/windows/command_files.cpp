#include "platform/windows/command_files.h"

#include <windows.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/windows/text.h"
#include "runtime/failure.h"

namespace qp {

namespace {

// What the command line's files answer breaks with: nothing ends their
// calls but the system's own Ctrl-C handling.
const BreakCheck kNoBreak;

// ---- Temporaries a Ctrl-C or a closed window must not leave behind --------

// The control handler runs on a thread of its own while the program may be
// registering a file: both take the lock.
std::mutex g_pending_lock;
std::vector<std::wstring> g_pending;
bool g_handler_installed = false;
UINT g_saved_output_code_page = 0;  // 0: the code page was left alone

void PutBackCodePage() {
  const UINT saved = std::exchange(g_saved_output_code_page, 0);
  if (saved != 0) SetConsoleOutputCP(saved);
}

BOOL WINAPI RemovePendingOnControl(DWORD) {
  {
    std::lock_guard<std::mutex> lock(g_pending_lock);
    for (const std::wstring& path : g_pending) DeleteFileW(path.c_str());
    PutBackCodePage();
  }
  // The system's own handling follows: the process ends as it would have.
  return FALSE;
}

// Under the lock.
void InstallHandler() {
  if (g_handler_installed) return;
  SetConsoleCtrlHandler(RemovePendingOnControl, TRUE);
  g_handler_installed = true;
}

void RegisterPending(const std::wstring& path) {
  std::lock_guard<std::mutex> lock(g_pending_lock);
  InstallHandler();
  g_pending.push_back(path);
}

void UnregisterPending(const std::wstring& path) {
  std::lock_guard<std::mutex> lock(g_pending_lock);
  std::erase(g_pending, path);
}

// ---- Names ----------------------------------------------------------------

std::wstring FolderOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/:");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring TemporaryNameFor(const std::wstring& target, unsigned attempt) {
  static constexpr wchar_t kDigits[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  unsigned long long seed = static_cast<unsigned long long>(now.QuadPart) ^
                            (static_cast<unsigned long long>(GetCurrentProcessId()) << 20) ^
                            (static_cast<unsigned long long>(attempt) * 0x9e3779b97f4a7c15ull);
  std::wstring suffix;
  for (int i = 0; i < 8; ++i) {
    suffix += kDigits[seed % 36];
    seed /= 36;
  }
  const std::wstring folder = FolderOf(target);
  // Beside the target, so the move never crosses volumes.
  return folder + L"." + target.substr(folder.size()) + L"." + suffix + L".tmp";
}

HANDLE OpenForQuery(const std::wstring& path) {
  return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

HANDLE StreamHandle(StandardStream stream) {
  switch (stream) {
    case StandardStream::kInput:
      return GetStdHandle(STD_INPUT_HANDLE);
    case StandardStream::kOutput:
      return GetStdHandle(STD_OUTPUT_HANDLE);
    case StandardStream::kError:
      return GetStdHandle(STD_ERROR_HANDLE);
  }
  return INVALID_HANDLE_VALUE;
}

// A result in its temporary file until Close() puts it in place.
class ReplacingResult : public SystemFile {
 public:
  ReplacingResult(HANDLE handle, std::wstring temporary, std::wstring target)
      : handle_(handle),
        writer_(FileOfHandle(handle, false, kNoBreak)),
        temporary_(std::move(temporary)),
        target_(std::move(target)) {
    RegisterPending(temporary_);
  }
  ~ReplacingResult() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    if (!placed_) DeleteFileW(temporary_.c_str());
    UnregisterPending(temporary_);
  }
  ReplacingResult(const ReplacingResult&) = delete;
  ReplacingResult& operator=(const ReplacingResult&) = delete;

  // A result is only written.
  int Read(std::uint8_t*, std::size_t, std::size_t& got) override {
    got = 0;
    return kFileNotOpen;
  }
  int Write(const std::uint8_t* data, std::size_t n, std::size_t& done) override {
    if (handle_ == INVALID_HANDLE_VALUE) {
      done = 0;
      return kFileNotOpen;
    }
    return writer_->Write(data, n, done);
  }
  bool RegularFile(FileIdentity& identity) const override {
    return handle_ != INVALID_HANDLE_VALUE && writer_->RegularFile(identity);
  }
  int Close() override {
    const HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
    if (handle == INVALID_HANDLE_VALUE) return kFileNotOpen;
    // On the disk before it takes the target's place: a crash right after
    // the move must not leave an empty or partial result under the name.
    const bool flushed = FlushFileBuffers(handle) != 0;
    const DWORD flush_error = GetLastError();
    const bool closed = CloseHandle(handle) != 0;
    if (!flushed) return DosErrorFromWindows(flush_error, FileOp::kWrite);
    if (!closed) return DosErrorFromWindows(GetLastError(), FileOp::kClose);
    if (!MoveFileExW(temporary_.c_str(), target_.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return DosErrorFromWindows(GetLastError(), FileOp::kClose);
    }
    placed_ = true;
    return 0;
  }

 private:
  HANDLE handle_;
  std::unique_ptr<SystemFile> writer_;  // handle_, borrowed
  std::wstring temporary_;
  std::wstring target_;
  bool placed_ = false;
};

}  // namespace

WindowsCommandFiles::WindowsCommandFiles() {
  if (!IsTerminal(StandardStream::kOutput) && !IsTerminal(StandardStream::kError)) return;
  std::lock_guard<std::mutex> lock(g_pending_lock);
  InstallHandler();
  const UINT found = GetConsoleOutputCP();
  if (found != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) g_saved_output_code_page = found;
}

WindowsCommandFiles::~WindowsCommandFiles() {
  std::lock_guard<std::mutex> lock(g_pending_lock);
  PutBackCodePage();
}

std::unique_ptr<SystemFile> WindowsCommandFiles::OpenInput(const std::string& name, int& error) {
  if (name == kStandardStreamName) return inputs_.StandardInput();
  return inputs_.Open(name, FileSystem::Access::kReadOnly, error);
}

std::unique_ptr<SystemFile> WindowsCommandFiles::CreateResult(const std::string& name, int& error) {
  if (name == kStandardStreamName) {
    return FileOfHandle(StreamHandle(StandardStream::kOutput), false, kNoBreak);
  }
  const std::wstring target = WideFromUtf8(name);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  // A folder, or a file marked read-only (as the menu treats a read-only
  // lump), is not a result to replace.
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    error = kAccessDenied;
    return nullptr;
  }
  // A device (NUL, a serial port) or a pipe is written directly.
  const HANDLE existing = OpenForQuery(target);
  if (existing != INVALID_HANDLE_VALUE) {
    const bool disk = GetFileType(existing) == FILE_TYPE_DISK;
    CloseHandle(existing);
    if (!disk) {
      const HANDLE device =
          CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
      if (device == INVALID_HANDLE_VALUE) {
        error = DosErrorFromWindows(GetLastError(), FileOp::kOpen);
        return nullptr;
      }
      return FileOfHandle(device, true, kNoBreak);
    }
  }
  for (unsigned attempt = 0;; ++attempt) {
    std::wstring temporary = TemporaryNameFor(target, attempt);
    // Shared for deletion: the control handler may remove it while we write.
    const HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD why = GetLastError();
      if ((why == ERROR_FILE_EXISTS || why == ERROR_ALREADY_EXISTS) && attempt < 100) continue;
      error = DosErrorFromWindows(why, FileOp::kOpen);
      return nullptr;
    }
    return std::make_unique<ReplacingResult>(handle, std::move(temporary), target);
  }
}

FileFacts WindowsCommandFiles::Facts(const std::string& name, StandardStream stream) {
  const bool standard = name == kStandardStreamName;
  const HANDLE handle = standard ? StreamHandle(stream) : OpenForQuery(WideFromUtf8(name));
  FileFacts facts;
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return facts;
  FileIdentity identity;
  LARGE_INTEGER size{};
  if (IdentityOfHandle(handle, identity) && GetFileSizeEx(handle, &size)) {
    facts.identity = identity;
    facts.size = static_cast<std::uint64_t>(size.QuadPart);
  }
  if (!standard) CloseHandle(handle);
  return facts;
}

bool WindowsCommandFiles::IsTerminal(StandardStream stream) {
  DWORD mode = 0;
  return GetConsoleMode(StreamHandle(stream), &mode) != 0;
}

}  // namespace qp
