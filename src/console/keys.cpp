#include "console/keys.h"

#include <array>
#include <string_view>

#include "runtime/cp437.h"
#include "runtime/utf8.h"

namespace qp {

namespace {

enum State : int {
  kGround = 0,
  kEscape,        // ESC seen, nothing after it yet
  kCsi,           // ESC [
  kCsiLinux,      // ESC [ [ (the Linux console's F1..F5)
  kSs3,           // ESC O
  kString,        // ESC ] / P / _ / ^ / X: until ST (OSC also BEL)
  kStringEscape,  // ESC inside a string: ST if a backslash follows
  kMouseX10,      // ESC [ M: three raw bytes of a mouse report follow
};

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kCtrlC = 0x03;
constexpr std::uint8_t kBell = 0x07;

void PushKey(std::vector<Input>& out, std::uint8_t code) {
  out.push_back(Input{Input::Kind::kKey, code, {}});
}

void PushExtended(std::vector<Input>& out, std::uint8_t scan) {
  PushKey(out, 0);
  PushKey(out, scan);
}

// The VT220 "ESC [ n ~" keys (also with the rxvt finals ^ and @ that carry
// Ctrl and Shift).
std::uint8_t TildeScan(int number) {
  // Laid out by hand: a key a line.
  // clang-format off
  switch (number) {
    case 1: case 7: return kHome;
    case 2: return kInsert;
    case 3: return kDelete;
    case 4: case 8: return kEnd;
    case 5: return kPageUp;
    case 6: return kPageDown;
    case 11: return kF1;
    case 12: return kF2;
    case 13: return kF3;
    case 14: return kF4;
    case 15: return kF5;
    case 17: return kF6;
    case 18: return kF7;
    case 19: return kF8;
    case 20: return kF9;
    case 21: return kF10;
    case 23: return kF11;
    case 24: return kF12;
    default: return kNoScan;  // bracketed paste marks 200/201 among them
  }
  // clang-format on
}

// Final bytes shared by the CSI and SS3 forms; modifiers do not change the
// key (the program gives no meaning to a modified one).
std::uint8_t LetterScan(std::uint8_t final_byte) {
  // Laid out by hand: a key a line.
  // clang-format off
  switch (final_byte) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'P': return kF1;
    case 'Q': return kF2;
    case 'S': return kF4;
    default: return kNoScan;
  }
  // clang-format on
}

// The first parameter of a control sequence body ("11;2" -> 11), or -1.
int FirstParameter(std::string_view body) {
  int value = -1;
  for (char ch : body) {
    if (ch < '0' || ch > '9') break;
    value = (value < 0 ? 0 : value) * 10 + (ch - '0');
    if (value > 9999) return -1;  // no key has such a number
  }
  return value;
}

bool IsStringIntroducer(std::uint8_t byte) {
  return byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X';
}

bool IsFinalByte(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

// A terminal set to 8-bit controls answers with one C1 byte (or its UTF-8
// form) for ESC and a letter: the letter, or 0 for any other C1 code.
std::uint8_t SevenBitIntroducer(char32_t c1) {
  // Laid out by hand: a code a line.
  // clang-format off
  switch (c1) {
    case 0x9B: return '[';
    case 0x8F: return 'O';
    case 0x90: return 'P';
    case 0x9D: return ']';
    case 0x9F: return '_';
    case 0x9E: return '^';
    case 0x98: return 'X';
    default: return 0;
  }
  // clang-format on
}

constexpr std::uint8_t kStringTerminator = 0x9C;  // ST as one C1 byte
constexpr std::uint8_t kUtf8C1Lead = 0xC2;        // lead byte of U+0080..U+00BF

}  // namespace

std::uint8_t AltScan(std::uint8_t ch) {
  static constexpr std::array<std::uint8_t, 26> kLetters = {
      30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // a..m
      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // n..z
  };
  if (ch >= 'a' && ch <= 'z') return kLetters[ch - 'a'];
  if (ch >= 'A' && ch <= 'Z') return kLetters[ch - 'A'];
  if (ch >= '1' && ch <= '9') return static_cast<std::uint8_t>(120 + (ch - '1'));
  if (ch == '0') return 129;
  return kNoScan;
}

void KeyDecoder::Feed(const std::uint8_t* bytes, std::size_t n, std::vector<Input>& out) {
  for (std::size_t i = 0; i < n; ++i) Step(bytes[i], out);
}

void KeyDecoder::Timeout(std::vector<Input>& out) {
  // Only ESC with nothing after it is the Esc key; any other unfinished
  // sequence is a key we could not tell, and a key we cannot tell is none.
  if (state_ == kEscape) PushKey(out, kEscKey);
  Reset();
  utf8_left_ = 0;
  alt_char_ = false;
}

bool KeyDecoder::pending() const { return state_ != kGround || utf8_left_ > 0; }

void KeyDecoder::Reset() {
  state_ = kGround;
  pending_.clear();
  overflowed_ = false;
}

void KeyDecoder::Append(std::uint8_t byte) {
  if (pending_.size() < kMaxSequence) {
    pending_ += static_cast<char>(byte);
  } else {
    overflowed_ = true;
  }
}

void KeyDecoder::Step(std::uint8_t byte, std::vector<Input>& out) {
  // No sequence a terminal sends contains a Ctrl-C, so it is Ctrl-Break
  // wherever it comes, and leaves a sequence being read as it was.
  if (byte == kCtrlC) {
    utf8_left_ = 0;
    alt_char_ = false;
    out.push_back(Input{Input::Kind::kBreak, 0, {}});
    return;
  }
  switch (state_) {
    case kGround:
      return StepGround(byte, out);
    case kEscape:
      return StepEscape(byte, out);
    case kCsi:
    case kCsiLinux:
    case kSs3:
      return StepControlSequence(byte, out);
    case kMouseX10:
      // Button and position as raw bytes: a click must not type "1".
      if (--raw_left_ == 0) Reset();
      return;
    default:
      return StepString(byte, out);
  }
}

void KeyDecoder::StepGround(std::uint8_t byte, std::vector<Input>& out) {
  if (utf8_left_ > 0) {
    if (IsUtf8Continuation(byte)) return StepUtf8(byte, out);
    utf8_left_ = 0;  // a broken character is dropped; this byte starts anew
    alt_char_ = false;
  }
  if (byte == kEsc) {
    state_ = kEscape;
    pending_.assign(1, static_cast<char>(kEsc));
  } else if (byte == 127 || byte == kBackspaceKey) {
    PushKey(out, kBackspaceKey);
  } else if (byte == 0) {
    PushExtended(out, kCtrlSpace);  // a bare 0 would swallow the next key
  } else if (byte < 0x80) {
    PushKey(out, byte);
  } else if (const std::uint8_t introducer = SevenBitIntroducer(byte)) {
    // Raw C1 bytes are never UTF-8 lead bytes: this one is a reply.
    StartSequence(introducer);
  } else {
    StartUtf8(byte);
  }
}

// Replies are kept in their 7-bit form whichever form came, so that every
// parser of them reads one.
void KeyDecoder::StartSequence(std::uint8_t introducer) {
  pending_.assign(1, static_cast<char>(kEsc));
  state_ = kEscape;
  std::vector<Input> none;
  StepEscape(introducer, none);
}

void KeyDecoder::StartUtf8(std::uint8_t lead) {
  // Only bytes from 0x80 come here: a lead of one byte is no lead either.
  const std::optional<Utf8Lead> start = Utf8LeadOf(lead);
  if (!start || start->continuation_bytes == 0) {
    alt_char_ = false;  // not a lead byte: dropped
    return;
  }
  utf8_lead_ = *start;
  utf8_left_ = start->continuation_bytes;
  utf8_value_ = start->bits;
}

void KeyDecoder::StepUtf8(std::uint8_t byte, std::vector<Input>& out) {
  utf8_value_ = AddUtf8Continuation(utf8_value_, byte);
  if (--utf8_left_ > 0) return;
  const char32_t ch = utf8_value_;
  const bool with_alt = alt_char_;
  alt_char_ = false;
  // Alt with a non-ASCII key has no DOS code.
  if (!IsUtf8Character(ch, utf8_lead_) || with_alt) return;
  // The glyphs of codes below 32 (and of 127) are text pasted from a
  // screen, not keys: as keys they would act as Enter, Esc or Backspace.
  if (const std::uint8_t introducer = SevenBitIntroducer(ch)) return StartSequence(introducer);
  const std::optional<std::uint8_t> code = UnicodeToCp437(ch);
  if (code && *code >= 0x20 && *code != 0x7F) PushKey(out, *code);
}

void KeyDecoder::StepEscape(std::uint8_t byte, std::vector<Input>& out) {
  if (byte == kEsc) {
    PushKey(out, kEscKey);  // ESC ESC: the first was the key; the second waits
    return;
  }
  if (byte == '[' || byte == 'O' || IsStringIntroducer(byte)) {
    Append(byte);
    state_ = byte == '[' ? kCsi : byte == 'O' ? kSs3 : kString;
    return;
  }
  Reset();
  if (byte >= 0x80) {
    alt_char_ = true;
    StartUtf8(byte);
  } else if (byte > 0x20 && byte < 0x7F) {
    if (const std::uint8_t scan = AltScan(byte)) PushExtended(out, scan);
  }
  // Alt with a control key or blank: no DOS code, dropped.
}

void KeyDecoder::StepControlSequence(std::uint8_t byte, std::vector<Input>& out) {
  if (byte == kEsc) {
    // A new sequence cuts off the broken one.
    Reset();
    return StepGround(byte, out);
  }
  if (byte < 0x20) return;  // controls inside a sequence do not belong to it
  if (byte >= 0x7F) {
    Reset();
    return StepGround(byte, out);
  }
  Append(byte);
  if (IsFinalByte(byte)) FinishControlSequence(out);
}

void KeyDecoder::FinishControlSequence(std::vector<Input>& out) {
  const int state = state_;
  const std::string sequence = std::move(pending_);
  const bool overflowed = overflowed_;
  Reset();
  if (overflowed) return;
  const auto final_byte = static_cast<std::uint8_t>(sequence.back());
  const std::string_view body = std::string_view(sequence).substr(2, sequence.size() - 3);

  if (state == kCsiLinux) {
    if (body.size() == 1 && final_byte >= 'A' && final_byte <= 'E') {
      PushExtended(out, static_cast<std::uint8_t>(kF1 + (final_byte - 'A')));
    }
    return;
  }
  if (state == kSs3) {
    const std::uint8_t scan = final_byte == 'R' ? std::uint8_t{kF3} : LetterScan(final_byte);
    if (scan != kNoScan) PushExtended(out, scan);
    return;
  }
  // A private marker, a cursor report (also an old Shift-F3, which reads
  // the same) or a window report: the terminal answering a query.
  const bool private_marker = !body.empty() && (body[0] == '?' || body[0] == '>');
  if (private_marker || final_byte == 'R' || final_byte == 't') {
    out.push_back(Input{Input::Kind::kReply, 0, sequence});
    return;
  }
  if (final_byte == 'M' && body.empty()) {
    // An old-style mouse report, from a terminal some other program left
    // in mouse mode.
    state_ = kMouseX10;
    raw_left_ = 3;
    return;
  }
  if (final_byte == '[' && body.empty()) {
    pending_ = sequence;
    state_ = kCsiLinux;
    return;
  }
  std::uint8_t scan = kNoScan;
  if (final_byte == '~' || final_byte == '^' || final_byte == '@') {
    scan = TildeScan(FirstParameter(body));
  } else if (final_byte == 'Z') {
    scan = kShiftTab;
  } else {
    scan = LetterScan(final_byte);
  }
  if (scan != kNoScan) PushExtended(out, scan);
}

void KeyDecoder::StepString(std::uint8_t byte, std::vector<Input>& out) {
  if (state_ == kStringEscape) {
    if (byte == '\\') {
      Append(byte);
      return FinishString(out);
    }
    // ESC and something else: the string was cut off and that ESC starts
    // a new escape (never a key of its own).
    Reset();
    StepGround(kEsc, out);
    if (byte != kEsc) StepEscape(byte, out);
    return;
  }
  const bool is_osc = pending_.size() > 1 && pending_[1] == ']';
  if (byte == kStringTerminator) {
    // ST in 8-bit form: right after a UTF-8 C2 it is U+009C, and the C2 is
    // no part of the string. Replies hold no other non-ASCII text.
    const bool after_ascii = pending_.empty() || static_cast<std::uint8_t>(pending_.back()) < 0x80;
    const bool after_lead =
        !pending_.empty() && static_cast<std::uint8_t>(pending_.back()) == kUtf8C1Lead;
    if (after_ascii || after_lead) {
      if (after_lead) pending_.pop_back();
      Append(kEsc);
      Append('\\');
      return FinishString(out);
    }
  }
  Append(byte);
  if (byte == kEsc) {
    state_ = kStringEscape;
  } else if (byte == kBell && is_osc) {
    FinishString(out);
  }
}

void KeyDecoder::FinishString(std::vector<Input>& out) {
  const bool overflowed = overflowed_;
  std::string sequence = std::move(pending_);
  Reset();
  if (!overflowed) out.push_back(Input{Input::Kind::kReply, 0, std::move(sequence)});
}

}  // namespace qp
