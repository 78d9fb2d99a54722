/*
 * Reads a WAD2 from bytes into named lumps and writes such lumps back. ReadWad works in two
 * passes: the first checks each directory entry and notes the range it claims, the second copies
 * the data, and between them RefuseOverlaps must accept the ranges. WriteWad pads each lump to 4
 * bytes and computes the directory's place before writing any data. Damage found here ends in
 * RefuseWad, which throws.
 */
#include "images/wad2.h"

#include <algorithm>
#include <cstdio>

#include "palette/formats/palette_file.h"
#include "runtime/failure.h"

namespace qp {

namespace {

constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kEntrySize = 32;
constexpr std::size_t kNameSize = 16;

// The checks below rely on this not returning: the code after them uses the values they guard.
[[noreturn]] void RefuseWad(const std::string& message, Where where = Where::current()) {
  throw Failure(kInvalidData, message, where);
}

// The directory's name field, read even when it is damaged, for messages.
std::string PrintableName(std::string_view field) {
  // Stops at the first NUL or, without one, at the end of the field. Bytes outside 0x20..0x7E
  // become `?`, so a damaged name cannot upset the message that quotes it.
  std::string name;
  for (char c : field) {
    if (c == '\0') break;
    name +=
        (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) ? '?' : c;
  }
  return name;
}

// A half-open range, `end` being the first byte after it, with the words a message uses for it.
struct Extent {
  std::int64_t begin, end;
  std::string place;
};

// Lumps never share bytes with each other, the header or the directory, so
// what a reader takes from a WAD adds up to no more than the file.
void RefuseOverlaps(std::vector<Extent> extents) {
  // Once sorted by start, comparing neighbours is enough: if a later range starts before this one
  // ends, so does the very next. The ranges come by value because sorting loses the directory's
  // order.
  std::sort(extents.begin(), extents.end(),
            [](const Extent& a, const Extent& b) { return a.begin < b.begin; });
  for (std::size_t i = 1; i < extents.size(); ++i) {
    // Ranges that merely touch pass: one of 12..112 may be followed by one that begins at 112.
    if (extents[i].begin < extents[i - 1].end) {
      RefuseWad(extents[i].place + ": its bytes overlap those of " + extents[i - 1].place);
    }
  }
}

std::int64_t SignedAt(std::string_view bytes, std::size_t at) {
  // The step through int32 keeps the sign (0xFFFFFFFF reads as -1), and the 64-bit result lets
  // callers add and multiply without overflow.
  return static_cast<std::int32_t>(LittleEndian32(bytes, at));
}

}  // namespace

std::string LumpPlace(std::size_t index, std::string_view name) {
  std::string place = "lump " + std::to_string(index + 1);
  if (!name.empty()) place += " (" + std::string(name) + ")";
  return place;
}

bool LooksLikeWad(std::string_view bytes) { return bytes.starts_with(kWadMagic); }

std::string NameField(std::string_view field16, std::string_view what) {
  const std::size_t end = field16.find('\0');
  if (end == std::string_view::npos) {
    RefuseWad(std::string(what) + ": its name \"" + PrintableName(field16) +
              "\" has no NUL in its 16 bytes");
  }
  return std::string(field16.substr(0, end));
}

void AppendNameField(std::string& out, std::string_view name) {
  // Cutting at 15 characters leaves room for at least one NUL, which NameField insists on; a
  // 16-character name loses its last.
  std::string field(name.substr(0, kNameSize - 1));
  field.resize(kNameSize, '\0');
  out += field;
}

Wad ReadWad(std::string_view bytes) {
  if (bytes.size() < kHeaderSize) {
    RefuseWad("a WAD has a 12-byte header; the file has " + std::to_string(bytes.size()) +
              " bytes");
  }
  // Asked before the general magic test, which would refuse a WAD3 as well but with a less telling
  // message.
  if (bytes.starts_with("WAD3")) RefuseWad("a WAD3 (textures with palettes of their own)");
  if (!LooksLikeWad(bytes)) RefuseWad("no WAD2: the file does not start with \"WAD2\"");
  const std::int64_t count = SignedAt(bytes, 4);
  const std::int64_t directory = SignedAt(bytes, 8);
  const auto size = static_cast<std::int64_t>(bytes.size());
  if (count < 0) RefuseWad("the header gives " + std::to_string(count) + " lumps");
  // This also bounds `count` by the file's size before memory is reserved for it: 3 lumps with a
  // directory at byte 1000 need a file of at least 1096 bytes.
  if (directory < static_cast<std::int64_t>(kHeaderSize) ||
      directory + count * static_cast<std::int64_t>(kEntrySize) > size) {
    RefuseWad("the directory of " + std::to_string(count) + " lumps at byte " +
              std::to_string(directory) + " lies outside the file (" + std::to_string(size) +
              " bytes)");
  }
  Wad wad;
  wad.lumps.reserve(static_cast<std::size_t>(count));
  // The header and the directory take part in the overlap test like lumps, so no lump can claim
  // their bytes.
  std::vector<Extent> extents = {{0, static_cast<std::int64_t>(kHeaderSize), "the header"},
                                 {directory, directory + count * 32, "the directory"}};
  // Kept in step with `wad.lumps`, one entry each, since `extents` gets sorted and lacks the empty
  // lumps.
  std::vector<Extent> placed;
  for (std::int64_t i = 0; i < count; ++i) {
    const std::size_t entry = static_cast<std::size_t>(directory + i * 32);
    const std::string_view field = bytes.substr(entry + 16, kNameSize);
    // Made from the printable form, as NameField may yet refuse the name and needs a place to
    // report.
    const std::string place = LumpPlace(static_cast<std::size_t>(i), PrintableName(field));
    const std::int64_t offset = SignedAt(bytes, entry);
    const std::int64_t disk_size = SignedAt(bytes, entry + 4);
    const std::int64_t full_size = SignedAt(bytes, entry + 8);
    const std::uint8_t compression = ByteAt(bytes, entry + 13);
    WadLump lump;
    lump.name = NameField(field, place);
    lump.type = ByteAt(bytes, entry + 12);
    if (compression != 0) {
      RefuseWad(place + ": compressed (kind " + std::to_string(compression) +
                "), which no engine reads");
    }
    if (disk_size != full_size) {
      RefuseWad(place + ": " + std::to_string(disk_size) + " bytes on disk but a size of " +
                std::to_string(full_size) + ", and it is not compressed");
    }
    if (offset < 0 || disk_size < 0 || offset + disk_size > size) {
      RefuseWad(place + ": its " + std::to_string(disk_size) + " bytes at byte " +
                std::to_string(offset) + " lie outside the file (" + std::to_string(size) +
                " bytes)");
    }
    // An empty lump owns no bytes, so its offset may fall anywhere in the file; in the list it
    // could be taken for an overlap.
    if (disk_size > 0) extents.push_back({offset, offset + disk_size, place});
    // The offset and size for now; the bytes once nothing overlaps.
    placed.push_back({offset, offset + disk_size, {}});
    wad.lumps.push_back(std::move(lump));
  }
  // Must come before the copying: 1000 entries pointing at the same megabyte would otherwise grow
  // into a gigabyte.
  RefuseOverlaps(std::move(extents));
  for (std::size_t i = 0; i < wad.lumps.size(); ++i) {
    wad.lumps[i].data =
        std::string(bytes.substr(static_cast<std::size_t>(placed[i].begin),
                                 static_cast<std::size_t>(placed[i].end - placed[i].begin)));
  }
  return wad;
}

std::string WriteWad(const Wad& wad) {
  std::string out(kWadMagic);
  AppendLittleEndian32(out, static_cast<std::uint32_t>(wad.lumps.size()));
  std::size_t directory = kHeaderSize;
  // Has to round exactly as the padding below does, or the header would point beside the
  // directory. Lumps of 5 and 8 bytes take 8 each, which puts it at 12 + 8 + 8 = 28.
  for (const WadLump& lump : wad.lumps) directory += (lump.data.size() + 3) / 4 * 4;
  AppendLittleEndian32(out, static_cast<std::uint32_t>(directory));
  std::vector<std::size_t> offsets;
  offsets.reserve(wad.lumps.size());
  for (const WadLump& lump : wad.lumps) {
    // Taken before the data is appended; the 12-byte header and the padding keep it a multiple of
    // 4.
    offsets.push_back(out.size());
    out += lump.data;
    out.resize((out.size() + 3) / 4 * 4, '\0');
  }
  for (std::size_t i = 0; i < wad.lumps.size(); ++i) {
    const WadLump& lump = wad.lumps[i];
    AppendLittleEndian32(out, static_cast<std::uint32_t>(offsets[i]));
    // Size on disk and full size are the same because nothing is compressed; ReadWad refuses a
    // lump where they differ.
    AppendLittleEndian32(out, static_cast<std::uint32_t>(lump.data.size()));
    AppendLittleEndian32(out, static_cast<std::uint32_t>(lump.data.size()));
    out += static_cast<char>(lump.type);
    // The compression byte, 0 for none, and the two pad bytes.
    out.append(3, '\0');
    AppendNameField(out, lump.name);
  }
  return out;
}

std::string LumpTypeName(std::uint8_t type) {
  // The type may be any byte of a file; one without a case here falls out of the switch and is
  // shown in hex.
  switch (static_cast<LumpType>(type)) {
    case LumpType::kPalette:
      return "palette";
    case LumpType::kStatusBar:
      return "status bar";
    case LumpType::kPicture:
      return "picture";
    case LumpType::kMipTexture:
      return "texture";
  }
  char text[16];
  std::snprintf(text, sizeof text, "type 0x%02X", type);
  return text;
}

}  // namespace qp
