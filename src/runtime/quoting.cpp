#include "runtime/quoting.h"

#include <cstdint>
#include <optional>

#include "runtime/utf8.h"

namespace qp {

namespace {

// Characters a shell takes as themselves anywhere in a word.
bool IsPlainInWord(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '%':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case ':':
    case '@':
    case ']':
    case '_':
      return true;
    default:
      return false;
  }
}

// The length of the printable UTF-8 character at the start of `text`, or
// nothing when its first byte must be escaped (a control byte, DEL, a C1
// control, a byte that starts no character or a sequence cut short).
std::optional<std::size_t> PrintableCharacterAt(std::string_view text) {
  const auto lead_byte = static_cast<std::uint8_t>(text.front());
  if (lead_byte < 0x20 || lead_byte == 0x7F) return std::nullopt;
  const std::optional<Utf8Lead> lead = Utf8LeadOf(lead_byte);
  if (!lead) return std::nullopt;
  const auto length = static_cast<std::size_t>(lead->continuation_bytes) + 1;
  if (text.size() < length) return std::nullopt;
  char32_t value = lead->bits;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (!IsUtf8Continuation(byte)) return std::nullopt;
    value = AddUtf8Continuation(value, byte);
  }
  if (!IsUtf8Character(value, *lead)) return std::nullopt;
  if (value >= 0x80 && value < 0xA0) return std::nullopt;  // C1 controls
  return length;
}

// $'\n' for the usual escapes, $'\033' (octal, three digits) for the rest.
std::string EscapedByte(std::uint8_t byte) {
  switch (byte) {
    case '\a':
      return "\\a";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    case '\v':
      return "\\v";
    default:
      return {'\\', static_cast<char>('0' + (byte >> 6)),
              static_cast<char>('0' + ((byte >> 3) & 7)), static_cast<char>('0' + (byte & 7))};
  }
}

bool NeedsNoQuotes(std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    // A tilde or hash starts something only at the front of a word.
    if ((c == '~' || c == '#') && i > 0) continue;
    if (!IsPlainInWord(c)) return false;
  }
  return true;
}

std::string ShellQuoted(std::string_view name) {
  std::string quoted = "'";
  bool in_quotes = true;
  auto enter_quotes = [&] {
    if (!in_quotes) quoted += '\'';
    in_quotes = true;
  };
  auto leave_quotes = [&] {
    if (in_quotes) quoted += '\'';
    in_quotes = false;
  };
  while (!name.empty()) {
    if (name.front() == '\'') {
      leave_quotes();
      quoted += "\\'";
      name.remove_prefix(1);
      continue;
    }
    if (const std::optional<std::size_t> length = PrintableCharacterAt(name)) {
      enter_quotes();
      quoted.append(name.substr(0, *length));
      name.remove_prefix(*length);
      continue;
    }
    leave_quotes();
    quoted += "$'";
    while (!name.empty() && name.front() != '\'' && !PrintableCharacterAt(name)) {
      quoted += EscapedByte(static_cast<std::uint8_t>(name.front()));
      name.remove_prefix(1);
    }
    quoted += '\'';
  }
  if (in_quotes) quoted += '\'';
  // A name that starts with an escaped part leaves an empty '' pair.
  if (quoted.starts_with("''") && quoted.size() > 2) quoted.erase(0, 2);
  return quoted;
}

}  // namespace

std::string QuotedName(std::string_view name) {
  return NeedsNoQuotes(name) ? std::string(name) : ShellQuoted(name);
}

std::string QuotedAlways(std::string_view name) { return ShellQuoted(name); }

}  // namespace qp
