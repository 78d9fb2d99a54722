#include "platform/windows/console_keys.h"

#include <algorithm>
#include <optional>

#include "runtime/cp437.h"

namespace qp {

namespace {

constexpr wchar_t kCtrlC = 3;
constexpr DWORD kAlt = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
constexpr DWORD kCtrl = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;

// The keys without a character, by virtual key. Shift, Ctrl and Alt do not
// change them: the program gives no meaning to a modified one.
std::uint8_t ScanOfVirtualKey(WORD key) {
  // Laid out by hand: a key a line.
  // clang-format off
  switch (key) {
    case VK_UP: return kUp;
    case VK_DOWN: return kDown;
    case VK_LEFT: return kLeft;
    case VK_RIGHT: return kRight;
    case VK_HOME: return kHome;
    case VK_END: return kEnd;
    case VK_PRIOR: return kPageUp;
    case VK_NEXT: return kPageDown;
    case VK_INSERT: return kInsert;
    case VK_DELETE: return kDelete;
    case VK_F11: return kF11;
    case VK_F12: return kF12;
    default:
      if (key >= VK_F1 && key <= VK_F10) return static_cast<std::uint8_t>(kF1 + (key - VK_F1));
      return kNoScan;
  }
  // clang-format on
}

// The character an Alt combination was typed on: the event's own, or the
// letter or digit its virtual key stands for when the console gave none.
wchar_t AltCharacter(const KEY_EVENT_RECORD& event) {
  if (event.uChar.UnicodeChar != 0) return event.uChar.UnicodeChar;
  const WORD key = event.wVirtualKeyCode;
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return static_cast<wchar_t>(key);
  return 0;
}

void Push(std::vector<Input>& out, std::uint8_t code) {
  out.push_back(Input{Input::Kind::kKey, code, {}});
}

// A key of the numeric keypad: its digits with NumLock on, and with it off
// the moves they stand for, told from the arrow block beside them by the
// missing ENHANCED_KEY.
bool IsKeypadKey(const KEY_EVENT_RECORD& event) {
  const WORD key = event.wVirtualKeyCode;
  if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) return true;
  if ((event.dwControlKeyState & ENHANCED_KEY) != 0) return false;
  switch (key) {
    case VK_INSERT:
    case VK_END:
    case VK_DOWN:
    case VK_NEXT:
    case VK_LEFT:
    case VK_CLEAR:
    case VK_RIGHT:
    case VK_HOME:
    case VK_UP:
    case VK_PRIOR:
      return true;
    default:
      return false;
  }
}

// Half a surrogate pair is no character CP437 could have.
std::optional<std::uint8_t> Cp437OfCharacter(wchar_t ch) {
  if (ch >= 0xD800 && ch <= 0xDFFF) return std::nullopt;
  return UnicodeToCp437(static_cast<char32_t>(ch));
}

// The introducers after ESC with which a terminal's replies begin.
bool BeginsReply(const std::string& typed) {
  return typed == "[" || typed == "P" || typed == "_" || typed == "]";
}

}  // namespace

void KeysFromEvent(const KEY_EVENT_RECORD& event, std::vector<Input>& out) {
  const wchar_t ch = event.uChar.UnicodeChar;
  const DWORD state = event.dwControlKeyState;
  if (!event.bKeyDown) {
    // Alt and keypad digits: the character comes with Alt's release.
    if (event.wVirtualKeyCode != VK_MENU || ch == 0) return;
    if (const std::optional<std::uint8_t> code = Cp437OfCharacter(ch)) Push(out, *code);
    return;
  }
  // The digits of an Alt and keypad character, on their way to it.
  if ((state & kAlt) != 0 && (state & kCtrl) == 0 && IsKeypadKey(event)) return;
  const int repeat = std::max<int>(event.wRepeatCount, 1);

  // Windows gives Esc its character 27, Wine gives it none: the key decides.
  std::optional<std::uint8_t> code;
  std::uint8_t scan = kNoScan;
  if (event.wVirtualKeyCode == VK_ESCAPE) {
    code = kEscKey;
  } else if (ch == kCtrlC) {
    for (int i = 0; i < repeat; ++i) out.push_back(Input{Input::Kind::kBreak, 0, {}});
    return;
  } else if (event.wVirtualKeyCode == VK_TAB && (state & SHIFT_PRESSED) != 0) {
    // Shift-Tab comes with the Tab character; DOS gave it a scan code.
    scan = kShiftTab;
  } else if ((state & kAlt) != 0 && (state & kCtrl) == 0) {
    // Right Alt with Ctrl is AltGr, which types characters of its own.
    const wchar_t typed = AltCharacter(event);
    scan = typed < 0x80 ? AltScan(static_cast<std::uint8_t>(typed)) : std::uint8_t{kNoScan};
    if (scan == kNoScan) scan = ScanOfVirtualKey(event.wVirtualKeyCode);
  } else if (ch != 0) {
    code = Cp437OfCharacter(ch);
  } else {
    scan = ScanOfVirtualKey(event.wVirtualKeyCode);
  }
  for (int i = 0; i < repeat; ++i) {
    if (code) {
      Push(out, *code);
    } else if (scan != kNoScan) {
      Push(out, kExtendedKey);
      Push(out, scan);
    }
  }
}

std::string TypedBytes(const KEY_EVENT_RECORD& event) {
  wchar_t ch = event.uChar.UnicodeChar;
  if (event.wVirtualKeyCode == VK_ESCAPE) ch = 0x1b;
  if (ch == 0 || (ch >= 0xD800 && ch <= 0xDFFF)) return {};
  char utf8[4];
  const int n = WideCharToMultiByte(CP_UTF8, 0, &ch, 1, utf8, sizeof utf8, nullptr, nullptr);
  return std::string(utf8, static_cast<std::size_t>(std::max(n, 0)));
}

void ConsoleKeyReader::Take(const KEY_EVENT_RECORD& event, std::vector<Input>& out) {
  // A reply's characters come as presses and releases: the releases say
  // nothing more.
  if (!event.bKeyDown) {
    if (!pending()) KeysFromEvent(event, out);
    return;
  }
  const std::string typed = TypedBytes(event);
  const int repeat = std::max<int>(event.wRepeatCount, 1);
  if (decoder_.pending()) {
    if (!typed.empty() && repeat == 1) {
      decoder_.Feed(reinterpret_cast<const std::uint8_t*>(typed.data()), typed.size(), out);
      return;
    }
    // A key no reply holds: the reply was cut off.
    decoder_.Timeout(out);
  }
  if (esc_held_) {
    esc_held_ = false;
    if (BeginsReply(typed) && repeat == 1) {
      const std::string begun = "\x1b" + typed;
      decoder_.Feed(reinterpret_cast<const std::uint8_t*>(begun.data()), begun.size(), out);
      return;
    }
    Push(out, kEscKey);
  }
  const bool lone_esc = typed == "\x1b" && repeat == 1 && (event.dwControlKeyState & kAlt) == 0;
  if (lone_esc) {
    esc_held_ = true;
    return;
  }
  KeysFromEvent(event, out);
}

void ConsoleKeyReader::Timeout(std::vector<Input>& out) {
  if (esc_held_) Push(out, kEscKey);
  esc_held_ = false;
  if (decoder_.pending()) decoder_.Timeout(out);
}

}  // namespace qp
