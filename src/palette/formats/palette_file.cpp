/*
 * Builds a palette from colours added one at a time, and supplies the refusals, byte positions and
 * integer conversions that format readers and writers share. Colours go in through
 * ColourList::Add, and Complete then packs them as red, green and blue bytes. The integer
 * functions work by shifts, so their results do not depend on the machine's byte order; they check
 * no bounds, so the caller must know the bytes are there.
 */
#include "palette/formats/palette_file.h"

#include <algorithm>

namespace qp {

void ColourList::Add(Rgb colour, std::string_view place, Where where) {
  // Tested before the push, so Complete never has more colours than the palette has room for.
  if (colours_.size() == kPaletteColours) {
    Refuse(kInvalidData, place, "a 257th colour; a palette has at most 256", where);
  }
  colours_.push_back(colour);
}

ReadPalette ColourList::Complete(Where where) const {
  if (colours_.empty()) throw Failure(kInvalidData, "the file holds no colours", where);
  // The palette starts as all zeros, so entries the loop does not reach are black.
  ReadPalette result;
  for (std::size_t i = 0; i < colours_.size(); ++i) {
    result.palette[3 * i] = colours_[i].red;
    result.palette[3 * i + 1] = colours_[i].green;
    result.palette[3 * i + 2] = colours_[i].blue;
  }
  result.colours = static_cast<int>(colours_.size());
  if (colours_.size() < kPaletteColours) result.warning = BlackFillWarning(colours_.size());
  return result;
}

std::string BlackFillWarning(std::size_t read) {
  const std::string n = std::to_string(read);
  // Colours count from 0, so the number read is also the first black index: 16 read gives "colours
  // 16 to 255", and 255 read leaves only colour 255.
  return n + (read == 1 ? " colour" : " colours") + " read; " +
         (read + 1 == kPaletteColours ? "colour 255 is black"
                                      : "colours " + n + " to 255 are black");
}

void Refuse(int code, std::string_view place, std::string_view what, Where where) {
  std::string message(place);
  message += ": ";
  message += what;
  throw Failure(code, std::move(message), where);
}

std::uint16_t LittleEndian16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(ByteAt(bytes, at) | ByteAt(bytes, at + 1) << 8);
}

// The low half comes first: 01 00 02 00 gives 1 + 2 * 65536 = 131073.
std::uint32_t LittleEndian32(std::string_view bytes, std::size_t at) {
  return std::uint32_t{LittleEndian16(bytes, at)} | std::uint32_t{LittleEndian16(bytes, at + 2)}
                                                        << 16;
}

std::uint16_t BigEndian16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(ByteAt(bytes, at) << 8 | ByteAt(bytes, at + 1));
}

// 0x1234 is appended as 34 12.
void AppendLittleEndian16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

void AppendLittleEndian32(std::string& out, std::uint32_t value) {
  AppendLittleEndian16(out, static_cast<std::uint16_t>(value & 0xFFFF));
  AppendLittleEndian16(out, static_cast<std::uint16_t>(value >> 16));
}

std::string BytePlace(std::size_t offset) { return "byte " + std::to_string(offset); }

}  // namespace qp
