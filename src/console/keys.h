// Turning the bytes a terminal sends into DOS keys.
//
// DOS delivered a key as its character code, or as 0 followed by a scan code
// for keys without a character (arrows, function keys, Alt combinations).
// The decoder does the same from what a terminal sends: UTF-8 text becomes
// CP437 codes, escape sequences become 0 + scan code or are dropped, a lone
// Esc (nothing after it within the escape timeout) is 27, and the terminal's
// replies to our queries are handed back separately so they never read as
// keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/utf8.h"

namespace qp {
// Key codes as ReadKey returns them (DOS character codes).
inline constexpr std::uint8_t kExtendedKey = 0;  // a scan code follows
inline constexpr std::uint8_t kBackspaceKey = 8;
inline constexpr std::uint8_t kEnterKey = 13;
inline constexpr std::uint8_t kEscKey = 27;
inline constexpr std::uint8_t kRuboutKey = 127;  // what most terminals send for Backspace

// DOS scan codes of the keys without a character.
// Laid out by hand: the codes in runs, as the keyboard numbers them.
// clang-format off
enum Scan : std::uint8_t {
  kNoScan = 0,
  kCtrlSpace = 3,  // Ctrl-@ (a NUL byte)
  kShiftTab = 15,
  kF1 = 59, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10,
  kHome = 71, kUp = 72, kPageUp = 73, kLeft = 75, kRight = 77,
  kEnd = 79, kDown = 80, kPageDown = 81, kInsert = 82, kDelete = 83,
  kF11 = 133, kF12 = 134,
};
// clang-format on

// Alt+letter and Alt+digit: the scan code of the key's position (kNoScan
// for any other character).
std::uint8_t AltScan(std::uint8_t ch);

struct Input {
  enum class Kind {
    kKey,    // `code` is one DOS key code (an extended key gives two Inputs: 0, then the scan code)
    kBreak,  // Ctrl-C: Ctrl-Break
    kReply,  // a terminal reply (CPR, DA, APC, DCS, XTSMGRAPHICS ...), whole, in `reply`
  };
  Kind kind = Kind::kKey;
  std::uint8_t code = 0;
  std::string reply;
};

class KeyDecoder {
 public:
  // How long a lone ESC waits for the rest of a sequence (milliseconds).
  static constexpr int kEscapeTimeoutMs = 50;

  void Feed(const std::uint8_t* bytes, std::size_t n, std::vector<Input>& out);
  // No byte arrived within the escape timeout: a pending lone ESC is the Esc
  // key; an unfinished sequence or UTF-8 character is dropped.
  void Timeout(std::vector<Input>& out);
  // Bytes of an unfinished sequence are buffered (call Timeout when idle).
  bool pending() const;

  // A sequence longer than this is garbage: it is dropped whole.
  static constexpr std::size_t kMaxSequence = 4096;

 private:
  void Step(std::uint8_t byte, std::vector<Input>& out);
  void StepGround(std::uint8_t byte, std::vector<Input>& out);
  void StepEscape(std::uint8_t byte, std::vector<Input>& out);
  void StepControlSequence(std::uint8_t byte, std::vector<Input>& out);
  void StepString(std::uint8_t byte, std::vector<Input>& out);
  void StepUtf8(std::uint8_t byte, std::vector<Input>& out);
  void StartUtf8(std::uint8_t lead);
  void StartSequence(std::uint8_t introducer);
  void FinishControlSequence(std::vector<Input>& out);
  void FinishString(std::vector<Input>& out);
  void Append(std::uint8_t byte);
  void Reset();

  std::string pending_;  // bytes of the sequence being decoded
  int state_ = 0;
  int utf8_left_ = 0;
  char32_t utf8_value_ = 0;
  Utf8Lead utf8_lead_{};     // how the character being read began
  bool alt_char_ = false;    // the character being decoded came with Alt
  bool overflowed_ = false;  // the sequence outgrew kMaxSequence
  int raw_left_ = 0;         // raw bytes of a mouse report still to come
};

}  // namespace qp
