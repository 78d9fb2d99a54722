#include "platform/windows/file_system.h"

#include <windows.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/windows/signals.h"
#include "platform/windows/slow_open.h"
#include "platform/windows/text.h"
#include "runtime/failure.h"

namespace qp {

int DosErrorFromWindows(unsigned long error, FileOp op) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    // Names DOS could not have held (too long, reserved characters) have no
    // number of their own there; "path not found" is the nearest.
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      return kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return kTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return kAccessDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return op == FileOp::kWrite ? kDiskWriteError : kGeneralFailure;
    case ERROR_WRITE_PROTECT:
      return kWriteProtected;
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
      return kDriveNotReady;
    case ERROR_READ_FAULT:
      return kReadFault;
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_IO_DEVICE:
      return op == FileOp::kRead ? kReadFault : kGeneralFailure;
    default:
      return kGeneralFailure;
  }
}

namespace {

// A file on a disk: its volume and index, which every name and link of it
// share. Pipes, the console and devices have none.
bool IdentityOf(HANDLE handle, FileIdentity& identity) {
  if (GetFileType(handle) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  identity.device = info.dwVolumeSerialNumber;
  identity.node = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

// Whether a call on this handle can wait for someone else (a pipe, a
// device); a file on disk never does, and a line typed on the console is
// ended by Ctrl-C by itself.
bool MayWait(HANDLE handle) {
  const DWORD type = GetFileType(handle);
  if (type == FILE_TYPE_DISK) return false;
  DWORD mode = 0;
  return !(type == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode));
}

// A call that starts new work (an open, a read) under the Ctrl-Break rule:
// it looks for a break first, so an operation that never waits for a key (a
// source without end) notices it, as DOS noticed it at file calls. A call
// that may wait is cancelled by the watch and, on a break, given up;
// otherwise it is made again (a cancelled read loses nothing).
// `call` answers whether it succeeded; the answer is ERROR_SUCCESS or the
// system's error, and `broken` is set when the call was given up (or not
// made) for a break. Opens are not made this way: one that always takes
// longer than the watch would never finish (see slow_open.h).
template <typename Call>
DWORD UnlessBroken(const BreakCheck& typed, bool may_wait, bool& broken, Call call) {
  broken = false;
  if (typed && typed()) {
    broken = true;
    return ERROR_OPERATION_ABORTED;
  }
  const bool watched = may_wait && typed;
  for (;;) {
    DWORD error = ERROR_SUCCESS;
    {
      // Standing for the call alone: the look at the keyboard below reads
      // the console, which no cancel may reach.
      const BreakWatch watch(watched);
      if (!call()) error = GetLastError();
    }
    if (error != ERROR_OPERATION_ABORTED || !watched) return error;
    if (typed()) {
      broken = true;
      return error;
    }
  }
}

class HandleFile : public PortFile {
 public:
  // owned: closed at the end (standard input is only borrowed).
  HandleFile(HANDLE handle, bool owned, const BreakCheck& typed)
      : handle_(handle), owned_(owned), typed_(typed), may_wait_(MayWait(handle)) {}
  ~HandleFile() override {
    if (owned_ && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  HandleFile(const HandleFile&) = delete;
  HandleFile& operator=(const HandleFile&) = delete;

  int Read(std::uint8_t* into, std::size_t n, std::size_t& got) override {
    got = 0;
    DWORD read_now = 0;
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
    bool broken = false;
    const DWORD error = UnlessBroken(typed_, may_wait_, broken, [&] {
      // A cancel that comes as bytes arrive leaves them read.
      return ReadFile(handle_, into, ask, &read_now, nullptr) || read_now > 0;
    });
    if (broken) return kBreakStatus;
    // Ctrl-C ends a line being typed on the console with nothing read: the
    // break, not the end of the data.
    if (read_now == 0 && Broken()) return kBreakStatus;
    if (error != ERROR_SUCCESS) {
      // The writer of a pipe is done: that is the end of the data.
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
      return DosErrorFromWindows(error, FileOp::kRead);
    }
    got = read_now;
    return 0;
  }

  // A write is never refused for a break: it may be putting on disk what a
  // failure leaves. Nor is it cancelled while it waits: Windows does not
  // tell how much of a cancelled pipe write went through, and none of the
  // program's results can be a pipe (no folder holds one).
  int WriteSome(const std::uint8_t* data, std::size_t n, std::size_t& written) override {
    DWORD wrote = 0;
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
    const bool ok = WriteFile(handle_, data, ask, &wrote, nullptr);
    written = wrote;
    return ok ? 0 : DosErrorFromWindows(GetLastError(), FileOp::kWrite);
  }

  int Truncate() override {
    if (!SetEndOfFile(handle_)) return DosErrorFromWindows(GetLastError(), FileOp::kWrite);
    return 0;
  }

  int Sync() override {
    if (!FlushFileBuffers(handle_)) return DosErrorFromWindows(GetLastError(), FileOp::kWrite);
    return 0;
  }

  int Rewind() override {
    if (!SetFilePointerEx(handle_, LARGE_INTEGER{}, nullptr, FILE_BEGIN)) {
      return DosErrorFromWindows(GetLastError(), FileOp::kRead);
    }
    return 0;
  }

  int Close() override {
    const HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
    if (!owned_ || handle == INVALID_HANDLE_VALUE) return 0;
    if (!CloseHandle(handle)) return DosErrorFromWindows(GetLastError(), FileOp::kClose);
    return 0;
  }

  bool RegularFile(FileIdentity& identity) const override { return IdentityOf(handle_, identity); }

 private:
  bool Broken() const { return typed_ && typed_(); }

  HANDLE handle_;
  bool owned_;
  const BreakCheck& typed_;
  bool may_wait_;
};

DWORD AttributesOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return INVALID_FILE_ATTRIBUTES;
  return info.dwFileAttributes;
}

// An open under the Ctrl-Break rule (an open can wait too: a share or a
// device that does not answer). Answers whether it failed, `error` set to
// the DOS number (or the break) if so.
bool OpenFailed(const SlowOpenResult& opened, int& error) {
  error = opened.broken ? kBreakStatus
          : opened.handle != INVALID_HANDLE_VALUE
              ? 0
              : DosErrorFromWindows(opened.error, FileOp::kOpen);
  return error != 0;
}

// Opened handles are shared for reading only: while the program holds a
// file, creating it anew is a sharing violation (5), as on DOS.
constexpr DWORD kShareMode = FILE_SHARE_READ;
constexpr DWORD kInputShareMode = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What the files of the command line answer breaks with: nothing ends
// their calls but the system's own Ctrl-C handling.
const BreakCheck kNoBreak;

bool IsReadOnly(HANDLE handle) {
  const DWORD attributes = AttributesOf(handle);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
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

void AddIdentityAndSize(HANDLE handle, FileFacts& facts) {
  FileIdentity identity;
  LARGE_INTEGER size{};
  if (IdentityOf(handle, identity) && GetFileSizeEx(handle, &size)) {
    facts.identity = identity;
    facts.size = static_cast<std::uint64_t>(size.QuadPart);
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (facts.identity && GetFileInformationByHandle(handle, &info)) {
    facts.links = std::max<DWORD>(info.nNumberOfLinks, 1);
  }
}

// Whether another program has the file open sharing it for writing but not
// for deletion, so that it cannot be replaced, only written where it is.
bool HeldOpen(const std::wstring& path) {
  const HANDLE replacing =
      CreateFileW(path.c_str(), DELETE, kInputShareMode, nullptr, OPEN_EXISTING, 0, nullptr);
  if (replacing != INVALID_HANDLE_VALUE) {
    CloseHandle(replacing);
    return false;
  }
  if (GetLastError() != ERROR_SHARING_VIOLATION) return false;
  // Written in place the way the menu writes a result, or not at all.
  const HANDLE writing =
      CreateFileW(path.c_str(), GENERIC_WRITE, kShareMode, nullptr, OPEN_EXISTING, 0, nullptr);
  if (writing == INVALID_HANDLE_VALUE) return false;
  CloseHandle(writing);
  return true;
}

}  // namespace

std::unique_ptr<PortFile> FileOfHandle(void* handle, bool owned, const BreakCheck& typed) {
  return std::make_unique<HandleFile>(handle, owned, typed);
}

std::unique_ptr<PortFile> WindowsFileCalls::Open(const std::string& name, FileSystem::Access access,
                                                 const BreakCheck& typed, int& error) {
  const bool lump = access == FileSystem::Access::kReadWrite;
  const std::wstring path = WideFromUtf8(name);
  const DWORD wanted = GENERIC_READ | (lump ? GENERIC_WRITE : 0);
  // A folder cannot be opened as a file at all: the system says 5 for it.
  // An input is read whatever else has it open, as an editor or a sync
  // client keeps it open for writing; a lump is the menu's, as on DOS.
  const DWORD sharing = lump ? kShareMode : kInputShareMode;
  const SlowOpenResult opened =
      OpenUnlessBroken(SlowOpen{[path, wanted, sharing] {
                         return CreateFileW(path.c_str(), wanted, sharing, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr);
                       }},
                       typed);
  if (OpenFailed(opened, error)) return nullptr;
  const HANDLE handle = opened.handle;
  auto file = std::make_unique<HandleFile>(handle, true, typed);
  // Windows refuses write access to a read-only file by itself, but a
  // system that emulates it may let an administrator through: the
  // attribute decides, as it did on DOS.
  if (lump && IsReadOnly(handle)) {
    error = kAccessDenied;
    return nullptr;
  }
  error = 0;
  return file;
}

std::unique_ptr<PortFile> WindowsFileCalls::OpenForWriting(const std::string& name,
                                                           const BreakCheck& typed, bool& created,
                                                           int& error) {
  const std::wstring path = WideFromUtf8(name);
  // Opened, not truncated: cut to nothing only once it is known to be a
  // file we may overwrite.
  SlowOpen slow{[path] {
    return CreateFileW(path.c_str(), GENERIC_WRITE, kShareMode, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }};
  // Given up for a break, the open must not leave behind a file it made.
  slow.close = [path](HANDLE handle, DWORD error) {
    CloseHandle(handle);
    if (error != ERROR_ALREADY_EXISTS) DeleteFileW(path.c_str());
  };
  const SlowOpenResult opened = OpenUnlessBroken(std::move(slow), typed);
  created = opened.handle != INVALID_HANDLE_VALUE && opened.error != ERROR_ALREADY_EXISTS;
  if (OpenFailed(opened, error)) return nullptr;
  const HANDLE handle = opened.handle;
  auto file = std::make_unique<HandleFile>(handle, true, typed);
  if (IsReadOnly(handle)) {
    error = kAccessDenied;
    return nullptr;
  }
  error = 0;
  return file;
}

std::unique_ptr<PortFile> WindowsFileCalls::OpenDevice(const std::string& name, int& error) {
  const NameKind kind = KindOfName(name);
  // A printer or a serial line is no place for a palette, and would wait
  // on hardware: refused as DOS refused writing where it may not.
  if (kind == NameKind::kOtherDevice) {
    error = kAccessDenied;
    return nullptr;
  }
  // CON is the console's screen, as `copy x CON` showed a file on DOS.
  const std::wstring path = kind == NameKind::kConsole ? L"CONOUT$" : WideFromUtf8(name);
  const HANDLE device =
      CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  kind == NameKind::kStream ? OPEN_ALWAYS : OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) {
    error = DosErrorFromWindows(GetLastError(), FileOp::kOpen);
    return nullptr;
  }
  return std::make_unique<HandleFile>(device, true, kNoBreak);
}

std::unique_ptr<PortFile> WindowsFileCalls::CreateTemporary(const std::string& name,
                                                            const std::string&, bool& taken,
                                                            bool& kept, int& error, std::string&) {
  // What the old file has is kept by ReplaceFileW when it takes its place.
  kept = true;
  // Shared for deletion: the control handler may remove it while we write.
  const HANDLE handle = CreateFileW(WideFromUtf8(name).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD why = GetLastError();
    taken = why == ERROR_FILE_EXISTS || why == ERROR_ALREADY_EXISTS;
    error = DosErrorFromWindows(why, FileOp::kOpen);
    return nullptr;
  }
  return std::make_unique<HandleFile>(handle, true, kNoBreak);
}

namespace {

// How long a result waits for a program that has the old file open without
// sharing it for deletion (a virus scanner's or an indexer's glance).
constexpr int kSharingRetries = 20;
constexpr DWORD kSharingRetryMs = 50;

// The old file replaced as Windows keeps what it had: its attributes
// (hidden, read-only), permissions, creation time, streams and short name.
DWORD ReplaceKeeping(const std::wstring& from, const std::wstring& to) {
  for (int attempt = 0;; ++attempt) {
    if (ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                     nullptr)) {
      return ERROR_SUCCESS;
    }
    const DWORD why = GetLastError();
    if (why != ERROR_SHARING_VIOLATION || attempt == kSharingRetries) return why;
    Sleep(kSharingRetryMs);
  }
}

}  // namespace

int WindowsFileCalls::Place(std::unique_ptr<PortFile> file, const std::string& from,
                            const std::string& to) {
  if (const int closed = file->Close()) return closed;
  const std::wstring wide_from = WideFromUtf8(from);
  const std::wstring wide_to = WideFromUtf8(to);
  const DWORD old_attributes = GetFileAttributesW(wide_to.c_str());
  DWORD why = ERROR_FILE_NOT_FOUND;
  if (old_attributes != INVALID_FILE_ATTRIBUTES) {
    why = ReplaceKeeping(wide_from, wide_to);
    if (why == ERROR_SHARING_VIOLATION) return DosErrorFromWindows(why, FileOp::kClose);
  }
  // A new result, or a file system without ReplaceFileW's way.
  if (why != ERROR_SUCCESS && !MoveFileExW(wide_from.c_str(), wide_to.c_str(),
                                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return DosErrorFromWindows(GetLastError(), FileOp::kClose);
  }
  // The attributes the user set, whichever way it went (Wine's ReplaceFileW
  // does not carry them).
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  if (old_attributes != INVALID_FILE_ATTRIBUTES && (old_attributes & kKept) != 0) {
    SetFileAttributesW(wide_to.c_str(), old_attributes & kKept);
  }
  return 0;
}

std::unique_ptr<PortFile> WindowsFileCalls::CreateSpool(int& error) {
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"qp", 0, name) == 0) {
    error = DosErrorFromWindows(GetLastError(), FileOp::kOpen);
    return nullptr;
  }
  const HANDLE handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = DosErrorFromWindows(GetLastError(), FileOp::kOpen);
    DeleteFileW(name);
    return nullptr;
  }
  return std::make_unique<HandleFile>(handle, true, kNoBreak);
}

std::string WindowsFileCalls::ResultTarget(const std::string& name, int&, std::string&) {
  // The file the name leads to as the system's own open finds it, links
  // and junctions followed: that file is replaced, the link kept.
  const HANDLE handle = CreateFileW(WideFromUtf8(name).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return name;
  std::wstring path(32768, L'\0');
  const DWORD length = GetFinalPathNameByHandleW(handle, path.data(),
                                                 static_cast<DWORD>(path.size()), VOLUME_NAME_DOS);
  CloseHandle(handle);
  if (length == 0 || length >= path.size()) return name;
  path.resize(length);
  // "\\?\C:\..." kept only where the path needs it (beyond MAX_PATH).
  if (path.size() < MAX_PATH && path.starts_with(L"\\\\?\\") && path.size() > 6 &&
      path[5] == L':') {
    path.erase(0, 4);
  }
  return Utf8FromWide(path);
}

void WindowsFileCalls::Remove(const std::string& name) { DeleteFileW(WideFromUtf8(name).c_str()); }

std::unique_ptr<PortFile> WindowsFileCalls::Stream(StandardStream stream, const BreakCheck& typed) {
  return std::make_unique<HandleFile>(StreamHandle(stream), false, typed);
}

FileFacts WindowsFileCalls::StreamFacts(StandardStream stream) {
  const HANDLE handle = StreamHandle(stream);
  FileFacts facts;
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return facts;
  facts.exists = true;
  facts.device = GetFileType(handle) != FILE_TYPE_DISK;
  AddIdentityAndSize(handle, facts);
  return facts;
}

bool WindowsFileCalls::IsTerminal(StandardStream stream) {
  DWORD mode = 0;
  return GetConsoleMode(StreamHandle(stream), &mode) != 0;
}

NameKind KindOfName(std::string_view name) {
  const std::size_t slash = name.find_last_of("\\/");
  std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  // "C:" in front of a name is its drive; a colon after that, a stream.
  if (slash == std::string_view::npos && last.size() >= 2 && last[1] == ':') last.remove_prefix(2);
  if (last.find(':') != std::string_view::npos) {
    // "CON:" and "NUL:" are the devices, as DOS wrote them.
    if (last.back() != ':' || last.find(':') != last.size() - 1) return NameKind::kStream;
    last.remove_suffix(1);
  }
  std::string stem(last.substr(0, last.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (stem == "CON") return NameKind::kConsole;
  if (stem == "NUL") return NameKind::kNull;
  if (stem == "AUX" || stem == "PRN") return NameKind::kOtherDevice;
  if (stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' &&
      stem[3] <= '9') {
    return NameKind::kOtherDevice;
  }
  return NameKind::kFile;
}

FileFacts WindowsFileCalls::Facts(const std::string& name) {
  FileFacts facts;
  switch (KindOfName(name)) {
    case NameKind::kConsole:
    case NameKind::kNull:
    case NameKind::kOtherDevice:
      // OpenDevice takes them or refuses them; nothing of a file to ask.
      facts.exists = true;
      facts.device = true;
      return facts;
    case NameKind::kStream:
      // A stream is part of its file: written in place, there is no
      // renaming another over it.
      facts.device = true;
      break;
    case NameKind::kFile:
      break;
  }
  const std::wstring path = WideFromUtf8(name);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    facts.exists = true;
    facts.folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts.read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  }
  const HANDLE handle =
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return facts;
  // A device (NUL, a serial port) or a pipe, written directly.
  facts.device = facts.device || (!facts.folder && GetFileType(handle) != FILE_TYPE_DISK);
  AddIdentityAndSize(handle, facts);
  CloseHandle(handle);
  facts.held_open = facts.identity && HeldOpen(path);
  return facts;
}

std::vector<FolderEntry> WindowsFileCalls::ListFolder(const std::string& name, int& error) {
  std::vector<FolderEntry> entries;
  WIN32_FIND_DATAW found;
  const std::wstring pattern = WideFromUtf8(name) + L"\\*";
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    error = DosErrorFromWindows(GetLastError(), FileOp::kOpen);
    return entries;
  }
  do {
    const std::wstring wide = found.cFileName;
    if (wide == L"." || wide == L"..") continue;
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length,
                        nullptr, nullptr);
    // A junction or a folder link is not walked into, as on POSIX.
    const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                        (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    entries.push_back({std::move(utf8), folder});
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return entries;
}

int WindowsFileCalls::MakeFolder(const std::string& name) {
  if (CreateDirectoryW(WideFromUtf8(name).c_str(), nullptr)) return 0;
  return DosErrorFromWindows(GetLastError(), FileOp::kOpen);
}

int WindowsFileCalls::RemoveOnEnd(const std::string& name) {
  return qp::RemoveOnEnd(WideFromUtf8(name));
}

void WindowsFileCalls::ForgetOnEnd(int token) { qp::ForgetOnEnd(token); }

const std::string_view kFolderSeparators = "\\/:";

std::unique_ptr<FileCalls> OpenFileCalls() { return std::make_unique<WindowsFileCalls>(); }

std::uint64_t ProcessNumber() { return GetCurrentProcessId(); }

}  // namespace qp
