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

}  // namespace

void KeysFromEvent(const KEY_EVENT_RECORD& event, std::vector<Input>& out) {
  if (!event.bKeyDown) return;
  const wchar_t ch = event.uChar.UnicodeChar;
  const DWORD state = event.dwControlKeyState;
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
    // Half a surrogate pair is no character CP437 could have.
    if (ch < 0xD800 || ch > 0xDFFF) code = UnicodeToCp437(static_cast<char32_t>(ch));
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

}  // namespace qp
