// The fast form of reading a table: lines exactly as the dump writes them,
// recognised a word (four characters) at a time straight in the buffer. It
// must give what TableReader's rules (table.h) give for those lines, and it
// hands every other line back to them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "palette/table.h"

namespace qp {

namespace {

// The four characters at `p`, the first in the lowest byte, whatever the
// machine's byte order (one load where it is the little-endian one).
inline std::uint32_t LoadWord(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The four characters of a field, and of a label, as one word, as the dump
// writes them.
struct FieldWords {
  std::array<std::uint32_t, 256> of_value;
  std::array<std::uint32_t, 256> of_label;
};

const FieldWords& WrittenFieldWords() {
  static const FieldWords words = [] {
    FieldWords built{};
    const TableTexts& texts = TableLineTexts();
    for (int v = 0; v < 256; ++v) {
      built.of_value[v] = LoadWord(reinterpret_cast<const std::uint8_t*>(texts.field[v].data()));
      built.of_label[v] = LoadWord(reinterpret_cast<const std::uint8_t*>(texts.label[v].data()));
    }
    return built;
  }();
  return words;
}

// The value a field's characters would stand for if they were written as
// the dump writes them, modulo 256: the low four bits of each (a blank's
// are 0) weighted 100, 10 and 1 in one multiplication, whose byte 3 holds
// the sum; what the others hold never reaches it. Whatever the characters,
// it is the one value whose written field they can be.
inline unsigned CandidateValue(std::uint32_t field) {
  constexpr std::uint32_t kPlaces = 1 | 10 << 8 | 100 << 16;
  return static_cast<std::uint32_t>((field & 0x0F0F0F00u) * kPlaces) >> 24;
}

// A label's digits stand where a field's do, one character to the left:
// "255:" against " 255".
inline unsigned CandidateLabel(std::uint32_t label) { return CandidateValue(label << 8); }

// Zero when the label's word is one the dump writes: for the menu's rule
// any word that holds no character below 27 (so no CR, LF or Ctrl-Z), for
// the command line's the written label of its candidate number.
template <ScannedLabel kLabels>
inline std::uint32_t LabelDiffers(const FieldWords& words, std::uint32_t label) {
  if constexpr (kLabels == ScannedLabel::kWritten) {
    return words.of_label[CandidateLabel(label)] ^ label;
  } else {
    return (label - 0x1B1B1B1Bu) & ~label & 0x80808080u;
  }
}

// The label is skipped whatever it holds, unless the line ends in it.
inline bool LabelHoldsNoLineEnd(const std::uint8_t* p) {
  const std::uint32_t label = LoadWord(p);
  // No character below 27 at all, so none of CR, LF and Ctrl-Z: a label's
  // characters are nearly always printable.
  if (((label - 0x1B1B1B1Bu) & ~label & 0x80808080u) == 0) return true;
  for (std::size_t i = 0; i < kLabelLength; ++i) {
    if (p[i] == '\r' || p[i] == '\n' || p[i] == kCtrlZ) return false;
  }
  return true;
}

// Whether the 16 characters at `p` are a label and three fields exactly as
// the dump writes them; their values then in `rgb`. A field is compared
// whole with the written text of its candidate value: one comparison
// checks the blanks, the digits and the range at once.
template <ScannedLabel kLabels>
inline bool ScanWrittenChars(const FieldWords& words, const std::uint8_t* p,
                             std::array<std::uint8_t, 3>& rgb) {
  const std::uint32_t red = LoadWord(p + kLabelLength);
  const std::uint32_t green = LoadWord(p + kLabelLength + kFieldLength);
  const std::uint32_t blue = LoadWord(p + kLabelLength + 2 * kFieldLength);
  const unsigned r = CandidateValue(red), g = CandidateValue(green), b = CandidateValue(blue);
  if (((words.of_value[r] ^ red) | (words.of_value[g] ^ green) | (words.of_value[b] ^ blue)) != 0) {
    return false;
  }
  rgb = {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
  if constexpr (kLabels == ScannedLabel::kWritten) {
    return LabelDiffers<kLabels>(words, LoadWord(p)) == 0;
  } else {
    return LabelHoldsNoLineEnd(p);
  }
}

// The line end after the written characters: CR LF, LF or CR; 0 when there
// is none, or when whether a line feed follows a CR cannot be seen yet.
std::size_t LineEndLength(std::basic_string_view<std::uint8_t> text) {
  const std::uint8_t first = text[kLineTextLength];
  if (first == '\n') return kLineTextLength + 1;
  if (first != '\r') return 0;
  if (text.size() < kLineTextLength + 2) return 0;
  return text[kLineTextLength + 1] == '\n' ? kLineTextLength + 2 : kLineTextLength + 1;
}

template <ScannedLabel kLabels>
std::size_t ScanLines(std::basic_string_view<std::uint8_t> text, std::uint8_t* rgb,
                      std::size_t max_lines, std::size_t& used) {
  const FieldWords& words = WrittenFieldWords();
  const std::uint8_t* const start = text.data();
  const std::uint8_t* p = start;
  std::size_t lines = 0;
  if (text.size() >= kTableLineLength) {
    const std::uint8_t* const last = start + (text.size() - kTableLineLength);
    for (; lines < max_lines && p <= last; ++lines, rgb += 3) {
      const std::uint32_t red = LoadWord(p + kLabelLength);
      const std::uint32_t green = LoadWord(p + kLabelLength + kFieldLength);
      const std::uint32_t blue = LoadWord(p + kLabelLength + 2 * kFieldLength);
      const unsigned r = CandidateValue(red), g = CandidateValue(green), b = CandidateValue(blue);
      const std::uint32_t label = LoadWord(p);
      const unsigned line_end = p[kLineTextLength] | p[kLineTextLength + 1] << 8;
      // A line as the dump writes it, CR LF and a label of printable
      // characters (none below 27) included, takes one branch: nearly every
      // line is one, and the rest go the long way below.
      const std::uint32_t differs =
          (words.of_value[r] ^ red) | (words.of_value[g] ^ green) | (words.of_value[b] ^ blue) |
          LabelDiffers<kLabels>(words, label) | (line_end ^ ('\r' | '\n' << 8));
      std::size_t length = kLineTextLength + 2;
      if (differs != 0) {
        std::array<std::uint8_t, 3> values;
        if (!ScanWrittenChars<kLabels>(words, p, values)) break;
        if (line_end == ('\r' | '\n' << 8)) {
          length = kLineTextLength + 2;
        } else if (p[kLineTextLength] == '\r' || p[kLineTextLength] == '\n') {
          length = kLineTextLength + 1;
        } else {
          break;
        }
      }
      rgb[0] = static_cast<std::uint8_t>(r);
      rgb[1] = static_cast<std::uint8_t>(g);
      rgb[2] = static_cast<std::uint8_t>(b);
      p += length;
    }
  }
  used = static_cast<std::size_t>(p - start);
  return lines;
}

}  // namespace

std::size_t ScanWrittenLine(std::basic_string_view<std::uint8_t> text,
                            std::array<std::uint8_t, 3>& rgb, ScannedLabel labels) {
  if (text.size() < kLineTextLength + 1) return 0;
  std::array<std::uint8_t, 3> values;
  const bool written =
      labels == ScannedLabel::kWritten
          ? ScanWrittenChars<ScannedLabel::kWritten>(WrittenFieldWords(), text.data(), values)
          : ScanWrittenChars<ScannedLabel::kAny>(WrittenFieldWords(), text.data(), values);
  if (!written) return 0;
  const std::size_t length = LineEndLength(text);
  if (length != 0) rgb = values;
  return length;
}

std::size_t ScanWrittenLines(std::basic_string_view<std::uint8_t> text, std::uint8_t* rgb,
                             std::size_t max_lines, std::size_t& used, ScannedLabel labels) {
  return labels == ScannedLabel::kWritten
             ? ScanLines<ScannedLabel::kWritten>(text, rgb, max_lines, used)
             : ScanLines<ScannedLabel::kAny>(text, rgb, max_lines, used);
}

}  // namespace qp
