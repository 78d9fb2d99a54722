// Console key events as the program's DOS keys.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "console/keys.h"
#include "platform/windows/console_keys.h"

namespace qp {
namespace {

// Passes hand-made Windows key records to KeysFromEvent and compares the inputs that come out with
// the codes DOS gave. Event builds a record, by default a single press with no modifier held; the
// table pairs each record with its expected codes, and Codes flattens the inputs into plain
// numbers. One comparison of two lists thus checks values, number and order together. An empty
// list means that the event must give no input at all.
KEY_EVENT_RECORD Event(WORD virtual_key, wchar_t ch, DWORD state = 0, WORD repeat = 1,
                       BOOL down = TRUE) {
  KEY_EVENT_RECORD event{};
  event.bKeyDown = down;
  event.wRepeatCount = repeat;
  event.wVirtualKeyCode = virtual_key;
  event.uChar.UnicodeChar = ch;
  event.dwControlKeyState = state;
  return event;
}

// A break becomes -1, which no key in the table uses, and its `code` is not looked at. An extended
// key fills two places, 0 and then its scan code: Up gives 0, 72, and Left with a repeat count of
// 2 gives 0, 75, 0, 75.
std::vector<int> Codes(const KEY_EVENT_RECORD& event) {
  std::vector<Input> inputs;
  KeysFromEvent(event, inputs);
  std::vector<int> codes;
  for (const Input& input : inputs) {
    codes.push_back(input.kind == Input::Kind::kBreak ? -1 : input.code);
  }
  return codes;
}

struct KeyCase {
  // Becomes part of the test's name, so it has to be unique in the table and made of letters,
  // digits or underscores.
  const char* name;
  KEY_EVENT_RECORD event;
  std::vector<int> codes;  // -1: a Ctrl-Break
};

class KeyEvents : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyEvents, GiveTheDosCodes) { EXPECT_EQ(Codes(GetParam().event), GetParam().codes); }

// Laid out by hand: a key a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Console, KeyEvents,
    testing::Values(
        KeyCase{"Letter", Event('A', L'a'), {'a'}},
        KeyCase{"Enter", Event(VK_RETURN, L'\r'), {13}},
        KeyCase{"Backspace", Event(VK_BACK, L'\b'), {8}},
        // Windows gives Esc its character, Wine none.
        KeyCase{"EscWithCharacter", Event(VK_ESCAPE, 27), {27}},
        KeyCase{"EscWithoutCharacter", Event(VK_ESCAPE, 0), {27}},
        KeyCase{"Up", Event(VK_UP, 0), {0, 72}},
        KeyCase{"ShiftedDown", Event(VK_DOWN, 0, SHIFT_PRESSED), {0, 80}},
        KeyCase{"F1", Event(VK_F1, 0), {0, 59}},
        KeyCase{"F10", Event(VK_F10, 0), {0, 68}},
        KeyCase{"F12", Event(VK_F12, 0), {0, 134}},
        KeyCase{"Delete", Event(VK_DELETE, 0, ENHANCED_KEY), {0, 83}},
        KeyCase{"ShiftTab", Event(VK_TAB, L'\t', SHIFT_PRESSED), {0, 15}},
        KeyCase{"Tab", Event(VK_TAB, L'\t'), {9}},
        KeyCase{"AltLetter", Event('X', L'x', LEFT_ALT_PRESSED), {0, 45}},
        KeyCase{"AltLetterWithoutCharacter", Event('X', 0, LEFT_ALT_PRESSED), {0, 45}},
        KeyCase{"AltDigit", Event('1', L'1', RIGHT_ALT_PRESSED), {0, 120}},
        // AltGr is Ctrl and right Alt: the character it types, not an Alt key.
        KeyCase{"AltGrCharacter", Event('Q', L'@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED), {'@'}},
        KeyCase{"UnicodeToCp437", Event(0, L'\u00e4'), {0x84}},
        KeyCase{"BoxDrawing", Event(0, L'\u2550'), {0xCD}},
        KeyCase{"NotInCp437", Event(0, L'\u20ac'), {}},
        KeyCase{"HalfASurrogatePair", Event(0, 0xD83D), {}},
        KeyCase{"CtrlCIsABreak", Event('C', 3, LEFT_CTRL_PRESSED), {-1}},
        KeyCase{"Release", Event('A', L'a', 0, 1, FALSE), {}},
        KeyCase{"ShiftAlone", Event(VK_SHIFT, 0, SHIFT_PRESSED), {}},
        KeyCase{"RepeatedLetter", Event('A', L'a', 0, 3), {'a', 'a', 'a'}},
        KeyCase{"RepeatedArrow", Event(VK_LEFT, 0, 0, 2), {0, 75, 0, 75}}),
    [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });
// clang-format on

}  // namespace
}  // namespace qp
