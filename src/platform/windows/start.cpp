// How the program meets Windows at its start and end: its arguments as the
// system keeps them, its messages on a console, and a window of its own
// that must not close before anyone has read it.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "platform/port.h"
#include "platform/windows/text.h"

namespace qp {

namespace {

// Characters go to a console as UTF-16, whatever its code page: the
// console's code page stays the user's. A UTF-8 sequence cut by a flush
// waits for its end.
class ConsoleTextBuffer : public std::streambuf {
 public:
  explicit ConsoleTextBuffer(HANDLE console) : console_(console) {}
  ~ConsoleTextBuffer() override { sync(); }

 protected:
  int_type overflow(int_type ch) override {
    if (ch != traits_type::eof()) pending_ += static_cast<char>(ch);
    if (pending_.size() >= kFlushAt) sync();
    return traits_type::not_eof(ch);
  }
  std::streamsize xsputn(const char* text, std::streamsize n) override {
    pending_.append(text, static_cast<std::size_t>(n));
    if (pending_.size() >= kFlushAt) sync();
    return n;
  }
  int sync() override {
    const std::size_t whole = WholeSequences(pending_);
    if (whole == 0) return 0;
    const std::wstring wide = WideFromUtf8(std::string_view(pending_).substr(0, whole));
    pending_.erase(0, whole);
    DWORD written = 0;
    for (std::size_t at = 0; at < wide.size(); at += written) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 8192));
      if (!WriteConsoleW(console_, wide.data() + at, chunk, &written, nullptr) || written == 0) {
        return -1;
      }
    }
    return 0;
  }

 private:
  static constexpr std::size_t kFlushAt = 4096;

  // The length of `text` without a UTF-8 sequence still missing bytes at
  // its end.
  static std::size_t WholeSequences(const std::string& text) {
    std::size_t end = text.size();
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
      const unsigned char c = static_cast<unsigned char>(text[text.size() - back]);
      if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
      const std::size_t needs = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      if (needs > back) end = text.size() - back;
      break;
    }
    return end;
  }

  HANDLE console_;
  std::string pending_;
};

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// The streams whose buffers were swapped, and what they had.
struct SwappedStream {
  std::ostream* stream;
  std::streambuf* saved;
  std::unique_ptr<ConsoleTextBuffer> buffer;
};
std::vector<SwappedStream> g_swapped;

void SwapToConsole(std::ostream& stream, DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  if (!IsConsole(handle)) return;
  stream.flush();
  auto buffer = std::make_unique<ConsoleTextBuffer>(handle);
  std::streambuf* saved = stream.rdbuf(buffer.get());
  g_swapped.push_back({&stream, saved, std::move(buffer)});
}

}  // namespace

// The system's heap keeps what is freed.
void TuneHeapForPictures() {}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  // The system keeps the command line in UTF-16; argv is it in the code
  // page, which loses every character the code page lacks (a Windows 10
  // before 1903, or one ignoring the manifest's UTF-8 setting).
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(Utf8FromWide(wide[i]));
  LocalFree(wide);
  return args;
}

bool WindowClosesAtEnd() {
  // Explorer (a double click, a file dropped on the program) opens a
  // console for the program alone; cmd, PowerShell and scripts share theirs.
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1;
}

void HoldWindowOpen() {
  const HANDLE input =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  const HANDLE output =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (input != INVALID_HANDLE_VALUE && output != INVALID_HANDLE_VALUE) {
    static constexpr wchar_t kLine[] = L"\r\nPress any key to close this window.";
    DWORD written = 0;
    WriteConsoleW(output, kLine, static_cast<DWORD>(std::size(kLine) - 1), &written, nullptr);
    DWORD saved = 0;
    const bool have_mode = GetConsoleMode(input, &saved);
    // Keys one at a time, Ctrl-C among them, nothing echoed.
    SetConsoleMode(input, 0);
    FlushConsoleInputBuffer(input);
    INPUT_RECORD record;
    DWORD got = 0;
    while (ReadConsoleInputW(input, &record, 1, &got) && got == 1) {
      if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
      const WORD key = record.Event.KeyEvent.wVirtualKeyCode;
      if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU) continue;
      break;
    }
    if (have_mode) SetConsoleMode(input, saved);
  }
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
}

TextStreams::TextStreams() {
  SwapToConsole(std::cout, STD_OUTPUT_HANDLE);
  SwapToConsole(std::cerr, STD_ERROR_HANDLE);
}

TextStreams::~TextStreams() {
  for (SwappedStream& swapped : g_swapped) {
    swapped.stream->flush();
    swapped.stream->rdbuf(swapped.saved);
  }
  g_swapped.clear();
}

}  // namespace qp
