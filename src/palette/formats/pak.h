// Quake's PAK archive, read only: "PACK", the directory's offset and
// length, and a directory of 64-byte entries { name[56], offset, size }.
//
// A PAK can be hundreds of megabytes: only its header, its directory and
// the one entry wanted are kept in memory. The file is reached through
// RandomAccess, which over a file reads forward (see random_access.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/failure.h"
#include "runtime/random_access.h"

namespace qp {

inline constexpr std::string_view kPakPaletteEntry = "gfx/palette.lmp";
constexpr std::size_t kPakHeaderSize = 12;
constexpr std::size_t kPakEntrySize = 64;
constexpr std::size_t kPakNameSize = 56;
// No palette-carrying entry comes near this; a larger one is not read.
constexpr std::uint32_t kMaxPakEntryRead = 4u << 20;

struct PakEntry {
  std::string name;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

bool HasPakSignature(std::string_view bytes);

// "pak0.pak:gfx/palette.lmp" -> the archive and the entry. A name without
// a colon after a ".pak" part is no entry name (nullopt).
struct PakEntryName {
  std::string archive;
  std::string entry;
};
std::optional<PakEntryName> SplitPakEntryName(std::string_view name);

// The whole directory, every entry checked: a damaged PAK (empty, a bad
// header, a directory outside the file, a name without its end, an entry
// past the end of the file) is refused naming the byte.
std::vector<PakEntry> ReadPakDirectory(RandomAccess& pak, Where where = Where::current());

// The entry's bytes; the first entry of that name (exact, else ignoring
// ASCII case), refused when there is none or when its bytes lie inside
// another entry's. The directory is read a part at a time.
std::string ReadPakEntry(RandomAccess& pak, std::string_view entry_name,
                         Where where = Where::current());

}  // namespace qp
