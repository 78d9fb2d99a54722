// What every palette file format reads into and writes from: the game's
// 256 colours as a lump holds them, and the checks a strict reader shares.
//
// A reader takes the whole file as bytes (a palette file is small) and
// either returns its colours or throws a Failure whose message says which
// line or byte is wrong and what was expected there. A file with fewer
// than 256 colours is filled with black, and the reader says so in a
// warning its caller shows; one with more is refused.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "palette/lump.h"
#include "palette/rgb.h"
#include "runtime/failure.h"

namespace qp {

using Palette = std::array<std::uint8_t, kLumpSize>;

inline Rgb ColourOf(const Palette& palette, int index) {
  return {palette[3 * index], palette[3 * index + 1], palette[3 * index + 2]};
}

// A palette as read, with what its reader has to say about it.
struct ReadPalette {
  Palette palette{};
  std::string warning;            // empty, or one sentence for standard error
  int colours = kPaletteColours;  // how many the file held; black after them
  std::string name;               // the palette's own name where the file gives one (GIMP)
};

// The colours of a file in their order, up to 256; the 257th is refused
// with `place` (e.g. "line 260") in the message.
class ColourList {
 public:
  void Add(Rgb colour, std::string_view place, Where where = Where::current());
  std::size_t size() const { return colours_.size(); }
  // The palette, black after the last colour, with the warning that says so.
  // A file without colours is refused.
  ReadPalette Complete(Where where = Where::current()) const;

 private:
  std::vector<Rgb> colours_;
};

// What a reader says of a file of `read` colours, fewer than 256, whose
// others it made black.
std::string BlackFillWarning(std::size_t read);

// A refusal with its message, "<place>: <what>".
[[noreturn]] void Refuse(int code, std::string_view place, std::string_view what,
                         Where where = Where::current());

// Byte i of a file as a number.
inline std::uint8_t ByteAt(std::string_view bytes, std::size_t i) {
  return static_cast<std::uint8_t>(bytes[i]);
}
std::uint16_t LittleEndian16(std::string_view bytes, std::size_t at);
std::uint32_t LittleEndian32(std::string_view bytes, std::size_t at);
std::uint16_t BigEndian16(std::string_view bytes, std::size_t at);
void AppendLittleEndian16(std::string& out, std::uint16_t value);
void AppendLittleEndian32(std::string& out, std::uint32_t value);

// "byte 12"
std::string BytePlace(std::size_t offset);

}  // namespace qp
