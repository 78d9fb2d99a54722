// The binary formats: the lump, Photoshop's colour table, the RIFF palette
// and the palette at the end of a PCX.
#include <string>
#include <string_view>
#include <vector>

#include "palette/formats/codecs.h"
#include "palette/formats/swatch.h"

namespace qp {

namespace {

std::string Count(std::size_t n, std::string_view what) {
  return std::to_string(n) + " " + std::string(what);
}

// `n` colours of three bytes from `at`, in order.
ReadPalette RgbColours(std::string_view bytes, std::size_t at, std::size_t n, std::size_t stride) {
  // Colour i starts at at + i * stride: 3 for packed colours, 4 for RIFF entries, whose fourth
  // byte is thus skipped. With at 24 and stride 4, colour 2 is read from bytes 32 to 34. Callers
  // have checked beforehand that the file holds all n entries.
  ColourList colours;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t p = at + i * stride;
    colours.Add({ByteAt(bytes, p), ByteAt(bytes, p + 1), ByteAt(bytes, p + 2)}, BytePlace(p));
  }
  return colours.Complete();
}

// A file too short for n bytes at `at` gives an empty string, so the comparison in ExpectSignature
// fails with a message instead of substr throwing for a start past the end.
std::string Signature(std::string_view bytes, std::size_t at, std::size_t n) {
  return at + n <= bytes.size() ? std::string(bytes.substr(at, n)) : std::string();
}

void ExpectSignature(std::string_view bytes, std::size_t at, std::string_view signature,
                     std::string_view what) {
  if (Signature(bytes, at, signature.size()) == signature) return;
  Refuse(kInvalidData, BytePlace(at),
         "expected \"" + std::string(signature) + "\" (" + std::string(what) + ")");
}

constexpr std::size_t kPcxHeader = 128;
// 769 bytes, so the smallest file ReadPcx goes on with has 128 + 769 = 897.
constexpr std::size_t kPcxPaletteTail = 1 + kLumpSize;  // the mark 0x0C and the palette
constexpr std::uint8_t kPcxPaletteMark = 0x0C;

void ExpectPcxField(std::string_view bytes, std::size_t at, std::uint8_t expected,
                    std::string_view what) {
  if (ByteAt(bytes, at) == expected) return;
  Refuse(kInvalidData, BytePlace(at),
         "expected " + std::to_string(expected) + " (" + std::string(what) + "), found " +
             std::to_string(ByteAt(bytes, at)));
}

// The pixels of a PCX whose header says it is `side` pixels square, one
// index a byte, from the run-length data between the header and the
// palette's mark. Runs may cross rows, as some writers let them.
std::vector<std::uint8_t> PcxPixels(std::string_view bytes, std::uint32_t side,
                                    std::size_t bytes_per_line, std::size_t mark) {
  // One decoded line is bytes_per_line long, padding included. Padding has to be decoded like
  // pixels to keep the run position right, though it is dropped below.
  std::vector<std::uint8_t> line(bytes_per_line), pixels;
  pixels.reserve(std::size_t{side} * side);
  std::size_t at = kPcxHeader;
  // Declared outside both loops so that what is left of a run carries over into the next row.
  std::uint8_t count = 0, value = 0;
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint8_t& pixel : line) {
      // A loop and not a single test, because the count byte 0xC0 carries a run of length zero:
      // its value is consumed and decoding goes on with the next byte.
      while (count == 0) {
        // Decoding stops at the mark. Without this check a short picture would go on into the
        // palette and take colour bytes for pixels.
        if (at >= mark) {
          Refuse(kInvalidData, BytePlace(at),
                 "the pixels end in row " + std::to_string(y) + " of " + std::to_string(side) +
                     ", before the palette's mark");
        }
        const std::uint8_t b = ByteAt(bytes, at++);
        // Both top bits set means a count in the low six bits: 0xC5 0x07 gives five pixels of
        // index 7. Any other byte is one pixel of its own value.
        if ((b & 0xC0) == 0xC0) {
          if (at >= mark) {
            Refuse(kInvalidData, BytePlace(at), "a run's count with no value before the mark");
          }
          count = b & 0x3F;
          value = ByteAt(bytes, at++);
        } else {
          count = 1;
          value = b;
        }
      }
      pixel = value;
      --count;
    }
    // Needs bytes_per_line >= side, which ReadPcx checks before calling. Bytes left over between
    // the last row and the mark are not looked at.
    pixels.insert(pixels.end(), line.begin(), line.begin() + side);
  }
  return pixels;
}

// A run of one index, at most 63 long, as PCX packs it: a count byte
// 0xC0 + n before the value, or the bare value for a single byte below 0xC0.
void AppendPcxRun(std::string& out, std::uint8_t value, int length) {
  while (length > 0) {
    // A count has six bits, so 64 pixels of index 5 become 0xFF 0x05 and then a bare 0x05. A
    // single 0xC8 is written 0xC1 0xC8, since on its own it would be read as a count.
    const int n = length < 63 ? length : 63;
    if (n > 1 || value >= 0xC0) out += static_cast<char>(0xC0 + n);
    out += static_cast<char>(value);
    length -= n;
  }
}

}  // namespace

ReadPalette ReadLump(std::string_view bytes) {
  if (bytes.size() > kLumpSize) {
    Refuse(kInvalidData, BytePlace(kLumpSize),
           "more than 256 colours: a lump has 768 bytes, the file " + Count(bytes.size(), "bytes"));
  }
  // With 100 bytes the remainder is 1 and the message names colour 33, counted from 0. An empty
  // file passes both checks and reaches Complete with no colours added.
  if (bytes.size() % 3 != 0) {
    Refuse(kDiskReadPastEnd, BytePlace(bytes.size()),
           "the file ends inside colour " + std::to_string(bytes.size() / 3) +
               " (a lump holds three bytes a colour)");
  }
  return RgbColours(bytes, 0, bytes.size() / 3, 3);
}

std::string WriteLump(const Palette& palette) {
  // Palette keeps its bytes as red, green, blue in index order, which is the lump's own layout, so
  // they are copied unchanged. WriteAct and WritePcx rely on this too.
  return std::string(reinterpret_cast<const char*>(palette.data()), palette.size());
}

ReadPalette ReadAct(std::string_view bytes) {
  constexpr std::size_t kLongForm = kLumpSize + 4;
  if (bytes.size() != kLumpSize && bytes.size() != kLongForm) {
    Refuse(kInvalidData, BytePlace(0),
           "expected a colour table of 768 or 772 bytes, the file has " +
               Count(bytes.size(), "bytes"));
  }
  // The short form has no count, so all 256 colours are taken.
  if (bytes.size() == kLumpSize) return RgbColours(bytes, 0, kPaletteColours, 3);
  // The two trailing words sit at offsets 768 and 770. The transparent index is checked but not
  // passed on, as the result carries colours alone.
  const std::uint16_t count = BigEndian16(bytes, kLumpSize);
  const std::uint16_t transparent = BigEndian16(bytes, kLumpSize + 2);
  if (count == 0 || count > kPaletteColours) {
    Refuse(kInvalidData, BytePlace(kLumpSize),
           "expected a colour count 1..256, found " + std::to_string(count));
  }
  if (transparent != 0xFFFF && transparent >= kPaletteColours) {
    Refuse(kInvalidData, BytePlace(kLumpSize + 2),
           "expected a transparent index 0..255 or 65535 for none, found " +
               std::to_string(transparent));
  }
  // A count of 16 reads the first 48 bytes; the table's remaining slots are ignored.
  return RgbColours(bytes, 0, count, 3);
}

std::string WriteAct(const Palette& palette) { return WriteLump(palette); }

ReadPalette ReadRiff(std::string_view bytes) {
  ExpectSignature(bytes, 0, "RIFF", "a RIFF file");
  // Comes before the reads of the size at 4 and the form type at 8, so a cut-off header is
  // reported as such.
  if (bytes.size() < 12) {
    Refuse(kDiskReadPastEnd, BytePlace(bytes.size()), "the file ends inside the RIFF header");
  }
  // The size field leaves out the eight bytes of the identifier and of itself. The sum is made in
  // 64 bits so that a field near 0xFFFFFFFF cannot wrap round to a small end and pass the next
  // check.
  const std::uint64_t form_end = std::uint64_t{LittleEndian32(bytes, 4)} + 8;
  if (form_end > bytes.size()) {
    Refuse(kDiskReadPastEnd, BytePlace(4),
           "the RIFF size says " + Count(form_end, "bytes") + ", the file has " +
               std::to_string(bytes.size()));
  }
  ExpectSignature(bytes, 8, "PAL ", "a RIFF palette");
  std::size_t at = 12;
  for (;;) {
    // form_end lies within the file, so once eight bytes fit before it the chunk's name and size
    // can be read. Each pass moves on by at least eight bytes, so the search ends.
    if (at + 8 > form_end) {
      Refuse(kInvalidData, BytePlace(at), "expected a \"data\" chunk before the end of the form");
    }
    const std::uint64_t chunk_size = LittleEndian32(bytes, at + 4);
    if (at + 8 + chunk_size > form_end) {
      Refuse(kDiskReadPastEnd, BytePlace(at + 4), "the chunk runs past the end of the form");
    }
    if (bytes.substr(at, 4) == "data") break;
    // The pad byte is not part of the stored size: a chunk of 5 bytes moves `at` on by 8 + 5 + 1 =
    // 14.
    at += 8 + chunk_size + (chunk_size & 1);  // chunks start on even bytes
  }
  const std::size_t chunk_size = LittleEndian32(bytes, at + 4);
  const std::size_t data = at + 8;
  // Version and count take two bytes each, and both are read next.
  if (chunk_size < 4) {
    Refuse(kInvalidData, BytePlace(at + 4), "the data chunk is too short for its header");
  }
  const std::uint16_t version = LittleEndian16(bytes, data);
  if (version != 0x0300) {
    Refuse(kInvalidData, BytePlace(data),
           "expected the palette version 0x0300, found " + std::to_string(version));
  }
  const std::uint16_t count = LittleEndian16(bytes, data + 2);
  if (count == 0 || count > kPaletteColours) {
    Refuse(kInvalidData, BytePlace(data + 2),
           "expected a colour count 1..256, found " + std::to_string(count));
  }
  // Sixteen colours need 4 + 64 = 68 bytes. A longer chunk is accepted and its surplus ignored.
  if (4 + 4 * std::size_t{count} > chunk_size) {
    Refuse(kDiskReadPastEnd, BytePlace(at + 4),
           "the data chunk is too short for its " + Count(count, "colours"));
  }
  return RgbColours(bytes, data + 4, count, 4);
}

std::string WriteRiff(const Palette& palette) {
  constexpr std::uint32_t kDataSize = 4 + 4 * kPaletteColours;
  std::string out = "RIFF";
  // The size after "RIFF" covers the form type, the chunk header and the data: 4 + 8 + 1028 =
  // 1040, for a file of 1048 bytes.
  AppendLittleEndian32(out, 4 + 8 + kDataSize);
  // Two fields in one literal: the form type, with its trailing space, and the chunk name.
  out += "PAL data";
  AppendLittleEndian32(out, kDataSize);
  AppendLittleEndian16(out, 0x0300);
  AppendLittleEndian16(out, kPaletteColours);
  for (int i = 0; i < kPaletteColours; ++i) {
    out.append(reinterpret_cast<const char*>(palette.data() + 3 * i), 3);
    out += '\0';
  }
  return out;
}

ReadPalette ReadPcx(std::string_view bytes, PictureRead read) {
  if (bytes.size() < kPcxHeader + kPcxPaletteTail) {
    // A short file that does not begin with the PCX mark is refused for that, rather than reported
    // as a PCX cut off.
    if (!bytes.empty()) ExpectPcxField(bytes, 0, 0x0A, "the PCX mark");
    Refuse(kDiskReadPastEnd, BytePlace(bytes.size()),
           "the file ends before a PCX header and a 256-colour palette");
  }
  ExpectPcxField(bytes, 0, 0x0A, "the PCX mark");
  ExpectPcxField(bytes, 1, 5, "version 5, the one with a 256-colour palette");
  ExpectPcxField(bytes, 2, 1, "run-length encoding");
  ExpectPcxField(bytes, 3, 8, "8 bits a pixel");
  ExpectPcxField(bytes, 65, 1, "one colour plane");
  // The palette is found by counting back from the end, so pixel data of any length may precede
  // it. The size check above keeps this subtraction from wrapping.
  const std::size_t mark = bytes.size() - kPcxPaletteTail;
  if (ByteAt(bytes, mark) != kPcxPaletteMark) {
    Refuse(kInvalidData, BytePlace(mark),
           "expected 12, the mark of the palette at the end of the file, found " +
               std::to_string(ByteAt(bytes, mark)));
  }
  if (read == PictureRead::kSquares) {
    const std::uint16_t xmin = LittleEndian16(bytes, 4), ymin = LittleEndian16(bytes, 6);
    const std::uint16_t xmax = LittleEndian16(bytes, 8), ymax = LittleEndian16(bytes, 10);
    const std::uint16_t bytes_per_line = LittleEndian16(bytes, 66);
    // The corners are inclusive: 0 and 15 make 16 pixels. Reversed corners give 0 for
    // ExpectSwatchShape to judge, and 32 bits are needed because 0 to 65535 makes 65536.
    const std::uint32_t width = xmax >= xmin ? xmax - xmin + 1u : 0;
    const std::uint32_t height = ymax >= ymin ? ymax - ymin + 1u : 0;
    ExpectSwatchShape(width, height);
    if (bytes_per_line < width) {
      Refuse(kInvalidData, BytePlace(66),
             "expected at least " + std::to_string(width) + " bytes a line, found " +
                 std::to_string(bytes_per_line));
    }
    const std::vector<std::uint8_t> pixels = PcxPixels(bytes, width, bytes_per_line, mark);
    // Each square's index is looked up in the palette just after the mark, so the colours come in
    // the order they are seen, not in the order they are stored.
    return SwatchColours(SwatchSquares(pixels.data(), width),
                         reinterpret_cast<const std::uint8_t*>(bytes.data()) + mark + 1,
                         kPaletteColours, width);
  }
  return RgbColours(bytes, mark + 1, kPaletteColours, 3);
}

std::string WritePcx(const Palette& palette, int scale) {
  const Swatch swatch = SwatchOf(scale);
  // The fields not set below stay zero, among them xmin and ymin, so xmax and ymax are the side
  // less one.
  std::string out(kPcxHeader, '\0');
  const auto set16 = [&out](std::size_t at, int value) {
    out[at] = static_cast<char>(value & 0xFF);
    out[at + 1] = static_cast<char>(value >> 8);
  };
  out[0] = 0x0A;
  out[1] = 5;
  out[2] = 1;
  out[3] = 8;
  set16(8, swatch.side - 1);   // xmax
  set16(10, swatch.side - 1);  // ymax
  set16(12, 72);               // dots per inch
  set16(14, 72);
  out[65] = 1;
  set16(66, swatch.side);  // bytes a line: even for every scale
  set16(68, 1);            // a colour palette
  for (int y = 0; y < swatch.side; ++y) {
    for (int column = 0; column < kSwatchColumns; ++column) {
      // Each square's slice of a row is a run of its own, so no run crosses a row. At scale 64 a
      // slice takes two packets, 63 pixels and then 1.
      AppendPcxRun(out, swatch.IndexAt(column * scale, y), scale);
    }
  }
  out += static_cast<char>(kPcxPaletteMark);
  out += WriteLump(palette);
  return out;
}

}  // namespace qp
