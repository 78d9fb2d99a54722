// Console key events as the program's DOS keys, and a terminal's replies
// told from them.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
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

KEY_EVENT_RECORD Release(WORD virtual_key, wchar_t ch, DWORD state = 0) {
  return Event(virtual_key, ch, state, 1, FALSE);
}

// What the program gets from a run of events: its keys (-1: a Ctrl-Break)
// and the replies, once the escape timeout has passed after them.
struct Got {
  std::vector<int> codes;
  std::vector<std::string> replies;
};

Got Read(const std::vector<KEY_EVENT_RECORD>& events) {
  ConsoleKeyReader reader;
  std::vector<Input> inputs;
  for (const KEY_EVENT_RECORD& event : events) reader.Take(event, inputs);
  reader.Timeout(inputs);
  Got got;
  for (const Input& input : inputs) {
    if (input.kind == Input::Kind::kReply) {
      got.replies.push_back(input.reply);
    } else {
      got.codes.push_back(input.kind == Input::Kind::kBreak ? -1 : input.code);
    }
  }
  return got;
}

std::vector<int> Codes(const KEY_EVENT_RECORD& event) { return Read({event}).codes; }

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

// Each character as a console delivers typed text: a press and a release.
std::vector<KEY_EVENT_RECORD> Typed(std::wstring_view text) {
  std::vector<KEY_EVENT_RECORD> events;
  for (const wchar_t ch : text) {
    const WORD key = ch == 27 ? VK_ESCAPE : 0;
    events.push_back(Event(key, ch));
    events.push_back(Release(key, ch));
  }
  return events;
}

std::vector<KEY_EVENT_RECORD> Then(std::vector<KEY_EVENT_RECORD> first,
                                   const std::vector<KEY_EVENT_RECORD>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// Alt held over keypad keys, then released with the character they typed.
std::vector<KEY_EVENT_RECORD> AltKeypad(std::vector<WORD> keys, DWORD lock, wchar_t typed) {
  std::vector<KEY_EVENT_RECORD> events{Event(VK_MENU, 0, LEFT_ALT_PRESSED | lock)};
  for (const WORD key : keys) {
    events.push_back(Event(key, 0, LEFT_ALT_PRESSED | lock));
    events.push_back(Release(key, 0, LEFT_ALT_PRESSED | lock));
  }
  events.push_back(Release(VK_MENU, typed, lock));
  return events;
}

struct SequenceCase {
  const char* name;
  std::vector<KEY_EVENT_RECORD> events;
  std::vector<int> codes;  // -1: a Ctrl-Break
  std::vector<std::string> replies;
};

class KeySequences : public testing::TestWithParam<SequenceCase> {};

TEST_P(KeySequences, GiveTheDosCodesAndTheReplies) {
  const Got got = Read(GetParam().events);
  EXPECT_EQ(got.codes, GetParam().codes);
  EXPECT_EQ(got.replies, GetParam().replies);
}

INSTANTIATE_TEST_SUITE_P(
    Console, KeySequences,
    testing::Values(
        // Alt+1,3,4 is CP437's å, the character on Alt's release.
        SequenceCase{"AltKeypadWithNumLock",
                     AltKeypad({VK_NUMPAD1, VK_NUMPAD3, VK_NUMPAD4}, NUMLOCK_ON, L'\u00e5'),
                     {0x86},
                     {}},
        // With NumLock off the same keys are End, PgDn and Left, and not
        // taken as those.
        SequenceCase{"AltKeypadWithoutNumLock",
                     AltKeypad({VK_END, VK_NEXT, VK_LEFT}, 0, L'\u00e5'),
                     {0x86},
                     {}},
        SequenceCase{
            "AltKeypadOutsideCp437",
            AltKeypad({VK_NUMPAD0, VK_NUMPAD1, VK_NUMPAD2, VK_NUMPAD8}, NUMLOCK_ON, L'\u20ac'),
            {},
            {}},
        SequenceCase{"AltAlone", AltKeypad({}, 0, 0), {}, {}},
        // The arrow block beside the keypad is no part of it.
        SequenceCase{"AltArrow",
                     {Event(VK_MENU, 0, LEFT_ALT_PRESSED),
                      Event(VK_LEFT, 0, LEFT_ALT_PRESSED | ENHANCED_KEY),
                      Release(VK_LEFT, 0, LEFT_ALT_PRESSED | ENHANCED_KEY), Release(VK_MENU, 0)},
                     {0, 75},
                     {}},
        SequenceCase{"KeypadDigitWithoutAlt",
                     {Event(VK_NUMPAD7, L'7', NUMLOCK_ON), Release(VK_NUMPAD7, L'7', NUMLOCK_ON)},
                     {'7'},
                     {}},
        // A terminal's late answers are replies, never Esc and digits.
        SequenceCase{"DeviceAttributes", Typed(L"\x1b[?61;4c"), {}, {"\x1b[?61;4c"}},
        SequenceCase{"CursorReport", Typed(L"\x1b[12;40R"), {}, {"\x1b[12;40R"}},
        SequenceCase{"ReplyAmidKeys", Typed(L"a\x1b[?62;22cb"), {'a', 'b'}, {"\x1b[?62;22c"}},
        SequenceCase{
            "RepliesBackToBack", Typed(L"\x1b[5;1R\x1b[?1;2c"), {}, {"\x1b[5;1R", "\x1b[?1;2c"}},
        // An Esc the user typed stays a key, whatever follows it.
        SequenceCase{"EscReleased", Typed(L"\x1b"), {27}, {}},
        SequenceCase{"EscThenLetter", Typed(L"\x1bx"), {27, 'x'}, {}},
        SequenceCase{"EscThenEsc", Typed(L"\x1b\x1b"), {27, 27}, {}},
        SequenceCase{"EscThenArrow", Then(Typed(L"\x1b"), {Event(VK_UP, 0)}), {27, 0, 72}, {}},
        // A reply cut off is dropped, and what cut it off is a key.
        SequenceCase{"ReplyCutByArrow", Then(Typed(L"\x1b[?6"), {Event(VK_UP, 0)}), {0, 72}, {}},
        SequenceCase{"ReplyUnfinished", Typed(L"\x1b[?61"), {}, {}}),
    [](const testing::TestParamInfo<SequenceCase>& info) { return info.param.name; });

}  // namespace
}  // namespace qp
