// Runs a program in this console and reports how it ended and whether the
// console was left as it was found: its input and output modes, both code
// pages, the cursor's visibility and the text colours. Before the run the
// console is put in a state unlike the program's own (code page 850, the
// line editor on), so that a mode or code page not put back shows.
//
//   console_check [--idle-stdin] REPORT PROGRAM [ARGUMENTS...]
//
// REPORT gets "status N" and "console same" or "console changed: ...".
// --idle-stdin: the program's standard input is a pipe this one holds open
// and never writes to.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

struct ConsoleState {
  DWORD input_mode = 0;
  DWORD output_mode = 0;
  UINT input_code_page = 0;
  UINT output_code_page = 0;
  BOOL cursor_visible = FALSE;
  WORD attributes = 0;

  bool operator==(const ConsoleState&) const = default;
};

ConsoleState Snapshot(HANDLE input, HANDLE output) {
  ConsoleState state;
  GetConsoleMode(input, &state.input_mode);
  GetConsoleMode(output, &state.output_mode);
  state.input_code_page = GetConsoleCP();
  state.output_code_page = GetConsoleOutputCP();
  CONSOLE_CURSOR_INFO cursor{};
  if (GetConsoleCursorInfo(output, &cursor)) state.cursor_visible = cursor.bVisible;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(output, &info)) state.attributes = info.wAttributes;
  return state;
}

std::string Describe(const ConsoleState& s) {
  char text[160];
  std::snprintf(text, sizeof text,
                "input mode %#lx, output mode %#lx, code pages %u/%u, cursor %s, attributes %#x",
                s.input_mode, s.output_mode, s.input_code_page, s.output_code_page,
                s.cursor_visible ? "shown" : "hidden", s.attributes);
  return text;
}

// The command line of the program: each argument quoted, quotes inside
// escaped.
std::wstring CommandLine(int argc, wchar_t** argv, int first) {
  std::wstring line;
  for (int i = first; i < argc; ++i) {
    if (!line.empty()) line += L' ';
    line += L'"';
    for (const wchar_t* p = argv[i]; *p; ++p) {
      if (*p == L'"') line += L'\\';
      line += *p;
    }
    line += L'"';
  }
  return line;
}

BOOL WINAPI KeepRunning(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  bool idle_stdin = false;
  bool hold = false;
  for (; argc > 1 && argv[1][0] == L'-' && argv[1][1] == L'-'; --argc, ++argv) {
    if (std::wcscmp(argv[1], L"--idle-stdin") == 0) idle_stdin = true;
    if (std::wcscmp(argv[1], L"--hold") == 0) hold = true;
  }
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: console_check [--idle-stdin] [--hold] REPORT PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  // Ctrl-C typed for the program must not end the one that watches it. A
  // handler, not the ignore flag: that one the program would inherit.
  SetConsoleCtrlHandler(KeepRunning, TRUE);
  const HANDLE input =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  const HANDLE output =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  SetConsoleCP(850);
  SetConsoleOutputCP(850);
  SetConsoleMode(input, ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                            ENABLE_INSERT_MODE | ENABLE_EXTENDED_FLAGS);
  const ConsoleState before = Snapshot(input, output);

  std::wstring command = CommandLine(argc, argv, 2);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  HANDLE idle_read = nullptr;
  HANDLE idle_write = nullptr;
  if (idle_stdin) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    if (!CreatePipe(&idle_read, &idle_write, &inherited, 0)) return 2;
    SetHandleInformation(idle_write, HANDLE_FLAG_INHERIT, 0);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = idle_read;
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  }
  PROCESS_INFORMATION process{};
  DWORD status = 9999;
  if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, idle_stdin, 0, nullptr, nullptr,
                     &startup, &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  const ConsoleState after = Snapshot(input, output);
  if (idle_stdin) {
    CloseHandle(idle_read);
    CloseHandle(idle_write);
  }

  FILE* report = _wfopen(argv[1], L"wb");
  if (report == nullptr) return 2;
  std::fprintf(report, "status %lu\n", status);
  if (after == before) {
    std::fprintf(report, "console same\n");
  } else {
    std::fprintf(report, "console changed: %s -> %s\n", Describe(before).c_str(),
                 Describe(after).c_str());
  }
  std::fclose(report);
  // Wine takes the console's lines away with the last process on it: held
  // until a key, what the program left there can be read.
  if (hold) {
    SetConsoleMode(input, 0);
    INPUT_RECORD record;
    DWORD got = 0;
    while (ReadConsoleInputW(input, &record, 1, &got) && got == 1) {
      if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) break;
    }
  }
  return static_cast<int>(status);
}
