/*
 * Feeds terminal byte strings to a KeyDecoder and compares the inputs that come out, spelled as
 * text by Describe, with the text expected for them. One table serves two tests: the first decodes
 * each string in a single Feed, the second repeats the strings of up to 64 bytes cut in pieces and
 * expects the same text. The decoding helpers start from a fresh decoder, let the Feed calls
 * append to one vector, and call Timeout last, since that settles a sequence left unfinished. The
 * remaining tests look at the state before a Timeout and at what follows one, which the table
 * cannot express.
 */
#include "console/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qp {
namespace {

// Inputs in a form a table can spell: key codes in decimal, "^C" for
// Ctrl-Break, R(...) for a reply with ESC shown as \e.
std::string Describe(const std::vector<Input>& inputs) {
  std::string text;
  for (const Input& input : inputs) {
    // Every input adds at least one character, so the text is empty only before the first one and
    // no space leads or trails.
    if (!text.empty()) text += ' ';
    switch (input.kind) {
      case Input::Kind::kKey:
        // A key may come as two inputs, a 0 and then its code: the up arrow gives the codes 0 and
        // 72, spelled "0 72".
        text += std::to_string(input.code);
        break;
      case Input::Kind::kBreak:
        text += "^C";
        break;
      case Input::Kind::kReply:
        text += "R(";
        // Only ESC is respelled. Other bytes of a reply, such as the BEL that ends an OSC, stand
        // raw in the text, so the expected strings hold them raw too.
        for (char ch : input.reply) text += ch == '\x1b' ? std::string("\\e") : std::string(1, ch);
        text += ')';
        break;
    }
  }
  return text;
}

// The length comes from the view and not from a terminator, so a NUL byte reaches the decoder like
// any other.
void Feed(KeyDecoder& decoder, std::string_view bytes, std::vector<Input>& out) {
  decoder.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), out);
}

// The whole input in one Feed, then the terminal's idle timeout.
std::string DecodeWhole(std::string_view bytes) {
  KeyDecoder decoder;
  std::vector<Input> out;
  Feed(decoder, bytes, out);
  decoder.Timeout(out);
  // Whatever the input was, a Timeout must leave nothing waiting, even after a sequence that is
  // dropped without giving a key.
  EXPECT_FALSE(decoder.pending());
  return Describe(out);
}

// The same input in pieces cut at `cuts` (sorted offsets).
std::string DecodeSplit(std::string_view bytes, const std::vector<std::size_t>& cuts) {
  // One decoder lives through all the pieces, because it has to carry a half-read sequence from
  // one Feed to the next.
  KeyDecoder decoder;
  std::vector<Input> out;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    // Cuts {1, 2} of ESC [ A feed ESC, then [, and the A is left for the call after the loop. With
    // unsorted cuts the subtraction would wrap around and some bytes would be fed twice.
    Feed(decoder, bytes.substr(from, cut - from), out);
    from = cut;
  }
  Feed(decoder, bytes.substr(from), out);
  // The timeout comes only after the last piece. Between pieces it would turn an ESC at the end of
  // one into key 27 and break the sequence.
  decoder.Timeout(out);
  return Describe(out);
}

// A row of the table: the name shown when it fails, the bytes fed in, and the inputs expected in
// Describe's spelling. Empty keys mean that the bytes must give no input at all.
struct KeyCase {
  const char* name;
  // A string and not a pointer, so that rows can join pieces with + and hold a NUL; the NUL needs
  // the constructor that takes a length, as a plain literal would end there.
  std::string bytes;
  std::string keys;
};

// These must stay above the table, which copies them while it is initialised: within a file that
// happens in order of definition. Joining with kEsc also keeps a following letter such as "a" from
// being read as a further digit of the hex escape.
const std::string kEsc = "\x1b";
const std::string kCsi = "\x1b[";
const std::string kSs3 = "\x1bO";

// Laid out by hand: a case a line.
// clang-format off
const KeyCase kCases[] = {
    // Plain bytes.
    {"letter", "a", "97"},
    {"enter", "\r", "13"},
    {"delete is backspace", "\x7f", "8"},
    {"ctrl-h is backspace", "\x08", "8"},
    {"ctrl-c is ctrl-break", "\x03", "^C"},
    {"ctrl-z is a key", "\x1a", "26"},
    {"ctrl-backslash is a key", "\x1c", "28"},
    {"nul is ctrl-@", std::string("\0", 1), "0 3"},
    // Esc.
    {"lone esc", kEsc, "27"},
    {"esc esc", kEsc + kEsc, "27 27"},
    // Cursor keys, CSI and SS3, with and without modifiers.
    {"up", kCsi + "A", "0 72"},
    {"down", kCsi + "B", "0 80"},
    {"right", kCsi + "C", "0 77"},
    {"left", kCsi + "D", "0 75"},
    {"home", kCsi + "H", "0 71"},
    {"end", kCsi + "F", "0 79"},
    {"ss3 up", kSs3 + "A", "0 72"},
    {"ss3 left", kSs3 + "D", "0 75"},
    {"ss3 home", kSs3 + "H", "0 71"},
    {"ss3 end", kSs3 + "F", "0 79"},
    {"ctrl-up", kCsi + "1;5A", "0 72"},
    {"shift-end", kCsi + "1;2F", "0 79"},
    {"ss3 with modifier", kSs3 + "5C", "0 77"},
    // VT220 keys.
    {"home 1~", kCsi + "1~", "0 71"},
    {"insert", kCsi + "2~", "0 82"},
    {"delete", kCsi + "3~", "0 83"},
    {"end 4~", kCsi + "4~", "0 79"},
    {"page up", kCsi + "5~", "0 73"},
    {"page down", kCsi + "6~", "0 81"},
    {"rxvt home", kCsi + "7~", "0 71"},
    {"rxvt end", kCsi + "8~", "0 79"},
    {"ctrl-page-down", kCsi + "6;5~", "0 81"},
    {"rxvt ctrl-page-up", kCsi + "5^", "0 73"},
    // Function keys in every form.
    {"f1 ss3", kSs3 + "P", "0 59"},
    {"f2 ss3", kSs3 + "Q", "0 60"},
    {"f3 ss3", kSs3 + "R", "0 61"},
    {"f4 ss3", kSs3 + "S", "0 62"},
    {"f1 csi", kCsi + "P", "0 59"},
    {"shift-f1", kCsi + "1;2P", "0 59"},
    {"f1 vt220", kCsi + "11~", "0 59"},
    {"f5", kCsi + "15~", "0 63"},
    {"f6", kCsi + "17~", "0 64"},
    {"f8", kCsi + "19~", "0 66"},
    {"f10", kCsi + "21~", "0 68"},
    {"f11", kCsi + "23~", "0 133"},
    {"f12", kCsi + "24~", "0 134"},
    {"ctrl-f5", kCsi + "15;5~", "0 63"},
    {"linux f1", kCsi + "[A", "0 59"},
    {"linux f5", kCsi + "[E", "0 63"},
    {"shift-tab", kCsi + "Z", "0 15"},
    // Alt.
    {"alt-x", kEsc + "x", "0 45"},
    {"alt-a", kEsc + "a", "0 30"},
    {"alt-m", kEsc + "M", "0 50"},
    {"alt-1", kEsc + "1", "0 120"},
    {"alt-0", kEsc + "0", "0 129"},
    {"alt with punctuation", kEsc + "!", ""},
    {"alt with a non-ascii letter", kEsc + "ä", ""},
    {"alt-backspace", kEsc + "\x7f", ""},
    {"alt-enter", kEsc + "\r", ""},
    {"alt-[ is an unfinished csi", kEsc + "[", ""},
    {"alt-shift-o is an unfinished ss3", kEsc + "O", ""},
    {"alt-shift-p is an unfinished dcs", kEsc + "P", ""},
    // UTF-8.
    {"a umlaut", "ä", "132"},
    {"o umlaut capital", "Ö", "153"},
    {"a ring", "å", "134"},
    {"swedish word", "Göra", "71 148 114 97"},
    {"euro is not in cp437", "€", ""},
    {"emoji is not in cp437", "\U0001F600", ""},
    {"c1 control", "\xc2\x85", ""},
    {"glyphs of control codes are no keys", "♪←◘⌂☺", ""},
    {"no-break space", "\u00a0", "255"},
    {"invalid lead", "\xff" "a", "97"},
    {"stray continuation", "\x80" "a", "97"},
    {"truncated at the timeout", "\xc3", ""},
    {"cut by ascii", "\xc3" "a", "97"},
    {"cut by esc", "\xe2\x82" + kCsi + "A", "0 72"},
    {"overlong", "\xc0\x80\xe0\x80\x80" "a", "97"},
    {"surrogate", "\xed\xa0\x80", ""},
    // Terminal replies.
    {"cursor position", kCsi + "12;40R", "R(\\e[12;40R)"},
    {"old shift-f3 reads as a report", kCsi + "1;2R", "R(\\e[1;2R)"},
    {"da1", kCsi + "?62;4;22c", "R(\\e[?62;4;22c)"},
    {"da2", kCsi + ">41;354;0c", "R(\\e[>41;354;0c)"},
    {"xtsmgraphics", kCsi + "?2;0;1024;768S", "R(\\e[?2;0;1024;768S)"},
    {"window size", kCsi + "8;25;80t", "R(\\e[8;25;80t)"},
    {"apc", kEsc + "_Gi=31;OK" + kEsc + "\\", "R(\\e_Gi=31;OK\\e\\)"},
    {"dcs", kEsc + "P1$r0m" + kEsc + "\\", "R(\\eP1$r0m\\e\\)"},
    {"osc with bel", kEsc + "]11;rgb:0000/0000/0000\a", "R(\\e]11;rgb:0000/0000/0000\a)"},
    {"osc with st", kEsc + "]10;rgb:ffff/ffff/ffff" + kEsc + "\\",
     "R(\\e]10;rgb:ffff/ffff/ffff\\e\\)"},
    {"bel ends no dcs", kEsc + "Pa\ab" + kEsc + "\\", "R(\\ePa\ab\\e\\)"},
    {"reply between keys", "a" + kCsi + "3;1R" + "b", "97 R(\\e[3;1R) 98"},
    // Replies of a terminal set to 8-bit controls: a raw C1 byte, or its
    // UTF-8 form, for the introducer and the string terminator. A cursor
    // report read as keys would start an operation.
    {"raw 8-bit cursor report", "\x9b" "2;1R", "R(\\e[2;1R)"},
    {"utf-8 8-bit cursor report", "\xc2\x9b" "2;1R", "R(\\e[2;1R)"},
    {"8-bit da1", "\x9b?64;4c", "R(\\e[?64;4c)"},
    {"raw 8-bit dcs and st", "\x90>|XTerm(379)\x9c", "R(\\eP>|XTerm(379)\\e\\)"},
    {"utf-8 8-bit dcs and st", "\xc2\x90>|XTerm(379)\xc2\x9c", "R(\\eP>|XTerm(379)\\e\\)"},
    {"8-bit osc with bel", "\x9d" "11;rgb:ffff/ffff/ffff\a", "R(\\e]11;rgb:ffff/ffff/ffff\a)"},
    {"8-bit apc", "\x9fGi=31;OK\x9c", "R(\\e_Gi=31;OK\\e\\)"},
    {"8-bit ss3", "\x8fP", "0 59"},
    {"8-bit report then keys", "\x9b" "2;1R" "21", "R(\\e[2;1R) 50 49"},
    // Dropped sequences.
    {"unknown tilde key", kCsi + "99~", ""},
    {"keypad begin", kCsi + "E", ""},
    {"sgr mouse", kCsi + "<0;1;1M", ""},
    {"x10 mouse click at column 17 types nothing", kCsi + "M" + " 1!" + "a", "97"},
    {"x10 mouse release", kCsi + "M" + "#5&", ""},
    {"bracketed paste", kCsi + "200~hi" + kCsi + "201~", "104 105"},
    {"unfinished csi", kCsi + "1;", ""},
    {"unfinished apc", kEsc + "_Gi=1", ""},
    {"unfinished string end", kEsc + "Pabc" + kEsc, ""},
    {"csi cut by a new one", kCsi + "1" + kCsi + "B", "0 80"},
    {"string cut by a key sequence", kEsc + "Pab" + kCsi + "A", "0 72"},
    {"non-ascii byte ends a csi", kCsi + "1ä", "132"},
    {"controls inside a csi are not part of it", kCsi + "1\n;5A", "0 72"},
    {"ctrl-c inside a csi", kCsi + "1\x03" "A", "^C 0 72"},
    {"overlong csi", kCsi + std::string(5000, '1') + "A" + "x", "120"},
    {"overlong osc", kEsc + "]" + std::string(10000, 'z') + "\a" + "y", "121"},
    // The cap counts the whole sequence, ESC and ST included.
    {"longest apc kept", kEsc + "_" + std::string(4092, 'z') + kEsc + "\\",
     "R(\\e_" + std::string(4092, 'z') + "\\e\\)"},
    {"one byte too long", kEsc + "_" + std::string(4093, 'z') + kEsc + "\\" + "q", "113"},
};
// clang-format on

TEST(KeyDecoder, DecodesEveryForm) {
  for (const KeyCase& test : kCases) {
    EXPECT_EQ(DecodeWhole(test.bytes), test.keys) << test.name;
  }
}

TEST(KeyDecoder, SplitsAnywhereGiveTheSameKeys) {
  for (const KeyCase& test : kCases) {
    // A string of n bytes takes n - 1 runs over all its bytes, so the overlong OSC of 10004 bytes
    // would mean decoding about 100 million.
    if (test.bytes.size() > 64) continue;  // the long ones take too many splits
    const std::string expected = test.keys;
    std::vector<std::size_t> every;
    // Cuts run from 1 to size - 1, so neither piece is empty. A string of one byte has no cut and
    // gets only the check after the loop, where it is fed whole.
    for (std::size_t cut = 1; cut < test.bytes.size(); ++cut) {
      EXPECT_EQ(DecodeSplit(test.bytes, {cut}), expected) << test.name << " cut at " << cut;
      // Offsets are added in ascending order, which DecodeSplit relies on.
      every.push_back(cut);
    }
    EXPECT_EQ(DecodeSplit(test.bytes, every), expected) << test.name << " byte by byte";
  }
}

TEST(KeyDecoder, CompleteSequencesNeedNoTimeout) {
  // A key must not wait for the escape timeout once it is complete.
  const std::string complete[] = {kCsi + "A", kSs3 + "P", kCsi + "15~",    kCsi + "[B",
                                  kEsc + "x", "ä",        kCsi + "12;40R", kEsc + "]1\a"};
  for (const std::string& bytes : complete) {
    KeyDecoder decoder;
    std::vector<Input> out;
    Feed(decoder, bytes, out);
    // Checked without calling Timeout: the last byte alone must finish the sequence.
    EXPECT_FALSE(decoder.pending()) << Describe(out);
    // A decoder that dropped the bytes would have nothing pending either, so the input itself must
    // have come out.
    EXPECT_FALSE(out.empty());
  }
}

TEST(KeyDecoder, AnEscWaitsForTheTimeoutAndIsNeverAPrefixKey) {
  // Each of these could still grow into a key, a reply or a character; the last is the first two
  // bytes of the euro sign's three.
  const std::string prefixes[] = {kEsc,       kCsi,       kCsi + "1;5", kSs3,
                                  kEsc + "]", kEsc + "P", kCsi + "[",   "\xe2\x82"};
  for (const std::string& bytes : prefixes) {
    KeyDecoder decoder;
    std::vector<Input> out;
    Feed(decoder, bytes, out);
    // Nothing may come out early: a 27 given at once for ESC could not be taken back when the rest
    // of a cursor key arrives.
    EXPECT_TRUE(out.empty()) << Describe(out);
    EXPECT_TRUE(decoder.pending());
    decoder.Timeout(out);
    EXPECT_FALSE(decoder.pending());
    // Only the lone ESC becomes a key. The others vanish whole, so ESC [ 1 ; 5 must not leave its
    // tail behind as the keys 49 59 53.
    EXPECT_EQ(Describe(out), bytes == kEsc ? "27" : "");
  }
}

// The same decoder is used across two timeouts, to show that neither leaves state behind.
TEST(KeyDecoder, KeysAfterATimeoutStartAfresh) {
  KeyDecoder decoder;
  std::vector<Input> out;
  Feed(decoder, kCsi + "1;", out);
  // Drops the unfinished ESC [ 1 ; so that the A fed next is the letter, 65, and not the end of
  // that sequence.
  decoder.Timeout(out);
  Feed(decoder, "A", out);
  Feed(decoder, kEsc, out);
  // Here the ESC is given out as 27. The [ and A that follow are then plain keys, 91 and 65; had
  // the ESC still been waiting, they would have made the up arrow, 0 72.
  decoder.Timeout(out);
  Feed(decoder, "[A", out);
  EXPECT_EQ(Describe(out), "65 27 91 65");
}

}  // namespace
}  // namespace qp
