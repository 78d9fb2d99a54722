// The control handler (windows/signals.cpp) runs on a thread of its own,
// the crash filter on whichever thread crashed: what they call here only
// reads the state set before they were installed, flips atomics and calls
// the console's own functions, which the system serialises.
#include "platform/windows/console.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "console/escapes.h"
#include "platform/input_waits.h"
#include "platform/windows/cell_writer.h"
#include "platform/windows/console_keys.h"
#include "platform/windows/mintty.h"
#include "platform/windows/signals.h"
#include "platform/windows/text.h"
#include "runtime/deadline.h"
#include "runtime/failure.h"
#include "viewer/terminal_caps.h"

namespace qp {

namespace {

// esc::kLeaveProgram as the console takes it, made before any way out
// needs it.
constexpr std::size_t kLeaveLength = esc::kLeaveProgram.size();
wchar_t g_leave_program[kLeaveLength];

// What takes the viewer's picture down, while one is up: written first on a
// way out the viewer does not see (a closed window, a crash). Set by the
// program's thread, read by the handler's: the length last.
constexpr std::size_t kRemovalCapacity = 256;
wchar_t g_picture_removal[kRemovalCapacity];
std::atomic<std::size_t> g_picture_removal_length{0};

// How long the console has to answer the device attributes request; conhost
// and Windows Terminal answer at once.
constexpr int kAttributesWaitMs = 500;

// The modes the program needs on top of what it found are its own; the
// rest of what it found (insert) stays as the user set it. Quick edit goes
// while the program runs: a click would start a selection, which holds
// every write to the console, and an operation's progress with it, until
// the selection ends.
constexpr DWORD kKeptInputFlags = ENABLE_INSERT_MODE;
// Keys one by one, resize events, Ctrl-C as a key (Ctrl-Break still comes
// through the handler); the extended flags, without which quick edit would
// stay as it was.
constexpr DWORD kKeyInputMode = ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;

// conhost tells of a change of its buffer, not of its window: a window
// made taller or shorter over a buffer with scrollback says nothing, so
// the window's size is looked at between waits as well.
constexpr int kSizeLookMs = 250;
// The renderer's frames are VT text; it never lets text reach the last
// column followed by more, so wrapping is left as found.
constexpr DWORD kOutputFlags =
    ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN;

// What the handler, the crash filter and the one Console share.
struct SharedState {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
  HANDLE wake = nullptr;  // set by the handler: a waiting Pump looks again
  DWORD saved_input_mode = 0;
  DWORD saved_output_mode = 0;
  CONSOLE_CURSOR_INFO saved_cursor{};
  bool cells = false;                    // frames drawn cell by cell (the VT flag is not honoured)
  std::atomic<bool> modes_ours{false};   // the console is in the program's modes
  std::atomic<bool> interrupted{false};  // Ctrl-C or Ctrl-Break through the handler
  std::atomic<bool> output_gone{false};
  bool open = false;
};

SharedState g_state;

// Once, from whichever way out comes first.
void PutBackConsole() {
  if (!g_state.modes_ours.exchange(false)) return;
  if (!g_state.output_gone && !g_state.cells) {
    DWORD written = 0;
    const std::size_t removal = g_picture_removal_length.exchange(0);
    if (removal > 0) {
      WriteConsoleW(g_state.output, g_picture_removal, static_cast<DWORD>(removal), &written,
                    nullptr);
    }
    WriteConsoleW(g_state.output, g_leave_program, static_cast<DWORD>(kLeaveLength), &written,
                  nullptr);
  }
  // Frames drawn cell by cell leave the console's own colours alone: only
  // the cursor may be hidden.
  if (g_state.saved_cursor.dwSize != 0) SetConsoleCursorInfo(g_state.output, &g_state.saved_cursor);
  // Quick edit comes back only with the flag that says it is meant.
  const DWORD input_mode = g_state.saved_input_mode;
  SetConsoleMode(g_state.input, (input_mode & ENABLE_QUICK_EDIT_MODE) != 0
                                    ? input_mode | ENABLE_EXTENDED_FLAGS
                                    : input_mode);
  SetConsoleMode(g_state.output, g_state.saved_output_mode);
}

// Ctrl-C and Ctrl-Break through the control handler: the keyboard's
// Ctrl-Break, and a waiting Pump looks again.
void OnInterrupt() {
  g_state.interrupted = true;
  SetEvent(g_state.wake);
}

HANDLE OpenDevice(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

void CloseShared() {
  if (g_state.input != INVALID_HANDLE_VALUE) CloseHandle(g_state.input);
  if (g_state.output != INVALID_HANDLE_VALUE) CloseHandle(g_state.output);
  if (g_state.wake != nullptr) CloseHandle(g_state.wake);
  g_state.input = g_state.output = INVALID_HANDLE_VALUE;
  g_state.wake = nullptr;
  g_state.open = false;
}

// Wine's console accepts the VT flag and then shows the sequences as text.
bool TakesVtAsText() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The console window's cells, for the cell writer: its visible part of the
// screen buffer.
class WindowCells : public ConsoleCells {
 public:
  explicit WindowCells(HANDLE output) : output_(output) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(output_, &info)) window_ = info.srWindow;
  }
  int rows() const override { return window_.Bottom - window_.Top + 1; }
  int columns() const override { return window_.Right - window_.Left + 1; }

  void Write(int row, int col, std::wstring_view text, std::uint16_t attribute) override {
    const COORD at = At(row, col);
    DWORD done = 0;
    WriteConsoleOutputCharacterW(output_, text.data(), static_cast<DWORD>(text.size()), at, &done);
    FillConsoleOutputAttribute(output_, attribute, static_cast<DWORD>(text.size()), at, &done);
  }
  void Erase(std::uint16_t attribute) override {
    for (int row = 0; row < rows(); ++row) {
      DWORD done = 0;
      const DWORD n = static_cast<DWORD>(columns());
      FillConsoleOutputCharacterW(output_, L' ', n, At(row, 0), &done);
      FillConsoleOutputAttribute(output_, attribute, n, At(row, 0), &done);
    }
  }
  void ScrollUp(int top, int bottom, std::uint16_t attribute) override {
    const SMALL_RECT moved{window_.Left, static_cast<SHORT>(window_.Top + top + 1), window_.Right,
                           static_cast<SHORT>(window_.Top + bottom)};
    const SMALL_RECT clip{window_.Left, static_cast<SHORT>(window_.Top + top), window_.Right,
                          static_cast<SHORT>(window_.Top + bottom)};
    CHAR_INFO fill;
    fill.Char.UnicodeChar = L' ';
    fill.Attributes = attribute;
    ScrollConsoleScreenBufferW(output_, &moved, &clip, At(top, 0), &fill);
  }
  void PlaceCursor(int row, int col) override { SetConsoleCursorPosition(output_, At(row, col)); }
  void ShowCursor(bool shown) override {
    CONSOLE_CURSOR_INFO cursor;
    if (!GetConsoleCursorInfo(output_, &cursor)) return;
    cursor.bVisible = shown;
    SetConsoleCursorInfo(output_, &cursor);
  }

 private:
  COORD At(int row, int col) const {
    return COORD{static_cast<SHORT>(window_.Left + col), static_cast<SHORT>(window_.Top + row)};
  }

  HANDLE output_;
  SMALL_RECT window_{0, 0, 79, 24};
};

std::uint16_t AttributesOf(HANDLE output) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  return GetConsoleScreenBufferInfo(output, &info) ? info.wAttributes : 0x07;
}

std::string SystemMessage(DWORD error) { return "system error " + std::to_string(error); }

}  // namespace

std::unique_ptr<Console> Console::Open(std::string& why) {
  if (g_state.open) {
    why = "already open";
    return nullptr;
  }
  if (StartedInMintty()) {
    why =
        "this window (mintty: Git Bash, MSYS2, Cygwin) hands the program pipes, not a console; "
        "start it as \"winpty quakepal\" there, or from cmd, PowerShell or Windows Terminal";
    return nullptr;
  }
  g_state.input = OpenDevice(L"CONIN$");
  g_state.output = OpenDevice(L"CONOUT$");
  g_state.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  g_state.open = true;
  if (g_state.input == INVALID_HANDLE_VALUE || g_state.output == INVALID_HANDLE_VALUE ||
      g_state.wake == nullptr || !GetConsoleMode(g_state.input, &g_state.saved_input_mode) ||
      !GetConsoleMode(g_state.output, &g_state.saved_output_mode)) {
    why = "no console (" + SystemMessage(GetLastError()) + ")";
    CloseShared();
    return nullptr;
  }
  if (!GetConsoleCursorInfo(g_state.output, &g_state.saved_cursor)) g_state.saved_cursor = {};
  g_state.cells = TakesVtAsText();
  // Only a console that draws virtual-terminal output can show the frames.
  if (!g_state.cells && !SetConsoleMode(g_state.output, g_state.saved_output_mode | kOutputFlags)) {
    why =
        "this console cannot show virtual-terminal output: untick \"Use legacy console\" in its "
        "Properties (Windows 10 and later)";
    SetConsoleMode(g_state.output, g_state.saved_output_mode);
    CloseShared();
    return nullptr;
  }
  for (std::size_t i = 0; i < kLeaveLength; ++i) g_leave_program[i] = esc::kLeaveProgram[i];
  g_state.interrupted = false;
  g_state.output_gone = false;
  g_state.modes_ours = true;
  SetConsoleOnEnd(OnInterrupt, PutBackConsole);
  SetConsoleMode(g_state.input, (g_state.saved_input_mode & kKeptInputFlags) | kKeyInputMode);
  std::unique_ptr<Console> console(new Console());
  if (g_state.cells)
    console->cell_writer_ = std::make_unique<CellWriter>(AttributesOf(g_state.output));
  return console;
}

Console::~Console() {
  // The screen may be gone by now: the modes only, no last frame.
  PutBackOnce();
  SetConsoleOnEnd(nullptr, nullptr);
  CloseShared();
}

void Console::Start(Screen& screen, KeyQueue& keys) {
  keys_ = &keys;
  const WindowSize size = FitToWindow();
  seen_size_ = size;
  // The console knows where its cursor is: no query, no wait.
  int row = size.rows;
  int col = 1;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(g_state.output, &info)) {
    row = info.dwCursorPosition.Y - info.srWindow.Top + 1;
    col = info.dwCursorPosition.X - info.srWindow.Left + 1;
  }
  BeginScreenAt(row, col, size.rows, screen);
  // Keys typed before the start are the user's and stay queued.
  Pump(0, keys, nullptr);
}

bool Console::IsStandardInput() const {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool Console::TakeInterrupt() { return g_state.interrupted.exchange(false); }

void Console::PutBack() {
  if (gone()) g_state.output_gone = true;
  PutBackConsole();
}

WindowSize Console::Size() {
  WindowSize size;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(g_state.output, &info)) {
    size.columns = std::max(1, info.srWindow.Right - info.srWindow.Left + 1);
    size.rows = std::max(1, info.srWindow.Bottom - info.srWindow.Top + 1);
  }
  return size;
}

void Console::KeepPictureRemoval(std::string_view removal) {
  g_picture_removal_length = 0;
  // Wine's console draws the picture in cells, which the next screen
  // covers; a removal too long to keep is left to the viewer.
  if (removal.empty() || g_state.cells) return;
  const std::wstring wide = WideFromUtf8(removal);
  if (wide.size() > kRemovalCapacity) return;
  std::copy(wide.begin(), wide.end(), g_picture_removal);
  g_picture_removal_length = wide.size();
}

const TerminalFacts& Console::Facts() {
  // Wine's console would show the question as text, and answer nothing.
  if (facts_asked_ || g_state.cells || keys_ == nullptr || gone() || restored()) return facts_;
  facts_asked_ = true;
  for (const std::string& reply :
       Query(esc::kDeviceAttributesQuery, esc::HasDeviceAttributes, kAttributesWaitMs, *keys_)) {
    facts_.Take(reply);
  }
  return facts_;
}

void Console::WaitForInput(int wait_ms, bool) {
  // The waits every host terminal builds from this one go on for what is
  // left of theirs: a shorter one is no loss.
  int timeout = wait_ms < 0 ? kSizeLookMs : std::min(wait_ms, kSizeLookMs);
  if (key_reader_.pending()) {
    const int left = std::max(0, KeyDecoder::kEscapeTimeoutMs - last_key_.elapsed_ms());
    timeout = std::min(timeout, left);
  }
  const HANDLE waits[2] = {g_state.input, g_state.wake};
  const DWORD ready = WaitForMultipleObjects(2, waits, FALSE, static_cast<DWORD>(timeout));
  if (ready == WAIT_FAILED) Gone();
  const bool resized = ready == WAIT_OBJECT_0 && TakeEvents();
  if (key_reader_.pending() && last_key_.elapsed_ms() >= KeyDecoder::kEscapeTimeoutMs) {
    key_reader_.Timeout(inputs_);
  }
  RefitIf(resized);
}

void Console::RefitIf(bool resized) {
  // Before the start there is nothing to fit.
  if (keys_ == nullptr) return;
  const WindowSize now = Size();
  if (!resized && now.columns == seen_size_.columns && now.rows == seen_size_.rows) return;
  seen_size_ = now;
  Resized();
  Redraw();
}

bool Console::TakeEvents() {
  DWORD count = 0;
  if (!GetNumberOfConsoleInputEvents(g_state.input, &count)) Gone();
  if (count == 0) return false;
  INPUT_RECORD records[128];
  DWORD got = 0;
  if (!ReadConsoleInputW(g_state.input, records, static_cast<DWORD>(std::size(records)), &got)) {
    Gone();
  }
  bool resized = false;
  for (DWORD i = 0; i < got; ++i) {
    const INPUT_RECORD& record = records[i];
    if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      resized = true;
    } else if (record.EventType == KEY_EVENT) {
      last_key_.Restart();
      key_reader_.Take(record.Event.KeyEvent, inputs_);
    }
  }
  return resized;
}

void Console::WriteAll(std::string_view utf8) {
  if (cell_writer_) {
    WindowCells cells(g_state.output);
    cell_writer_->Write(utf8, cells);
    return;
  }
  wide_ = WideFromUtf8(utf8);
  std::size_t done = 0;
  while (done < wide_.size()) {
    DWORD written = 0;
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(wide_.size() - done, 1u << 20));
    if (!WriteConsoleW(g_state.output, wide_.data() + done, ask, &written, nullptr) ||
        written == 0) {
      Gone();
    }
    done += written;
  }
}

}  // namespace qp
