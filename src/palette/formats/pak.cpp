/*
 * Lists a PAK archive's directory or fetches one named entry, without loading the whole archive.
 * DirectoryReader has ReadHeader check the header, and its ForEach then cuts the directory into
 * records, passes each through ParseEntry and hands the result to a callback. The DirectoryPlace
 * made from the header goes along with every step, giving the bounds to check against and the byte
 * positions for messages. ReadPakEntry walks the directory twice, first to choose an entry and
 * then to compare its data range with the others, and reads the entry's bytes last. Bad data ends
 * the work with a thrown Failure, so no partial result is returned.
 */
#include "palette/formats/pak.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "palette/formats/palette_file.h"
#include "runtime/ascii.h"
#include "runtime/quoting.h"

namespace qp {

namespace {

// The fields are read as signed so that a value with its top bit set turns negative and fails the
// callers' "< 0" checks: FF FF FF FF gives -1.
std::int32_t SignedAt(std::string_view bytes, std::size_t at) {
  return static_cast<std::int32_t>(LittleEndian32(bytes, at));
}

// Read a part at a time, a directory of any length costs one part of
// memory; a small one, as every game's is, is read once and kept.
constexpr std::size_t kDirectoryPart = 1024 * kPakEntrySize;

struct DirectoryPlace {
  std::uint64_t offset = 0;
  std::size_t entries = 0;
  std::uint64_t pak_size = 0;
};

// For a directory at byte 100, entry 2 is placed at 100 + 2 * 64 = byte 228.
std::string EntryPlace(std::size_t index, const DirectoryPlace& place) {
  return "entry " + std::to_string(index) + " at " +
         BytePlace(place.offset + index * kPakEntrySize);
}

PakEntry ParseEntry(std::string_view raw, std::size_t index, const DirectoryPlace& place,
                    Where where) {
  // The search stops at the 56 name bytes; otherwise a zero byte in the offset or size after them
  // would pass for the name's end. Whatever follows the first zero byte is dropped.
  const std::size_t end = raw.substr(0, kPakNameSize).find('\0');
  if (end == std::string_view::npos) {
    Refuse(kInvalidData, EntryPlace(index, place), "the name has no end within its 56 bytes",
           where);
  }
  if (end == 0) Refuse(kInvalidData, EntryPlace(index, place), "the name is empty", where);
  const std::int32_t offset = SignedAt(raw, kPakNameSize);
  const std::int32_t size = SignedAt(raw, kPakNameSize + 4);
  PakEntry entry{std::string(raw.substr(0, end)), static_cast<std::uint32_t>(offset),
                 static_cast<std::uint32_t>(size)};
  // The sum is made in 64 bits, like the file size. An entry may end exactly at the file's end:
  // offset 90 and size 10 fit a file of 100 bytes, size 11 does not. Negative values, already cast
  // into the entry above, are refused here before it is returned.
  if (offset < 0 || size < 0 || std::uint64_t{entry.offset} + entry.size > place.pak_size) {
    Refuse(kInvalidData, EntryPlace(index, place),
           QuotedAlways(entry.name) + " lies outside the file (offset " + std::to_string(offset) +
               ", size " + std::to_string(size) + ", the file has " +
               std::to_string(place.pak_size) + " bytes)",
           where);
  }
  return entry;
}

DirectoryPlace ReadHeader(RandomAccess& pak, Where where) {
  const std::uint64_t size = pak.Size(where);
  if (size == 0) Refuse(kDiskReadPastEnd, BytePlace(0), "the file is empty, no PAK", where);
  // Checked before the header is read, so the read below asks only for bytes the file has.
  if (size < kPakHeaderSize) {
    Refuse(kDiskReadPastEnd, BytePlace(size), "the file ends inside the PAK header", where);
  }
  const std::string header = pak.ReadAt(0, kPakHeaderSize, where);
  if (!HasPakSignature(header)) {
    Refuse(kInvalidData, BytePlace(0), "expected \"PACK\", the mark of a PAK", where);
  }
  const std::int32_t offset = SignedAt(header, 4);
  const std::int32_t length = SignedAt(header, 8);
  // The signs must be tested first: as unsigned 64-bit numbers, an offset of -1 and a length of 12
  // would wrap round to 11 and seem to fit.
  if (offset < 0 || length < 0 || std::uint64_t(offset) + std::uint64_t(length) > size) {
    Refuse(kInvalidData, BytePlace(4),
           "the directory (offset " + std::to_string(offset) + ", length " +
               std::to_string(length) + ") lies outside the file of " + std::to_string(size) +
               " bytes",
           where);
  }
  // A length of 0 passes and means a directory without entries.
  if (length % kPakEntrySize != 0) {
    Refuse(kInvalidData, BytePlace(8),
           "the directory length " + std::to_string(length) + " is not a multiple of 64", where);
  }
  return {std::uint64_t(offset), std::size_t(length) / kPakEntrySize, size};
}

// Every entry in order, each checked before the next is read: a damaged
// directory is refused at its first bad entry, whatever length it claims.
class DirectoryReader {
 public:
  // A directory of up to 1024 entries (65536 bytes) is kept whole, so later passes need no file
  // access. The reader holds a reference to the PAK, which must outlive it.
  DirectoryReader(RandomAccess& pak, Where where) : pak_(pak), place_(ReadHeader(pak, where)) {
    if (place_.entries * kPakEntrySize <= kDirectoryPart) {
      held_ = pak_.ReadAt(place_.offset, place_.entries * kPakEntrySize, where);
    }
  }

  // May be called repeatedly, each pass starting again at entry 0. The entry given to visit is a
  // temporary, so a visitor copies what it wants to keep; the index counts from the start of the
  // directory, not of the part.
  template <class Visit>
  void ForEach(Visit&& visit, Where where) {
    std::string part;
    for (std::size_t first = 0; first < place_.entries;) {
      // 2500 entries are read as parts of 1024, 1024 and 452.
      const std::size_t count = std::min(place_.entries - first, kDirectoryPart / kPakEntrySize);
      if (!held_) {
        part = pak_.ReadAt(place_.offset + first * kPakEntrySize, count * kPakEntrySize, where);
      }
      const std::string_view bytes = held_ ? std::string_view(*held_) : std::string_view(part);
      // The kept directory begins at entry 0, while a freshly read part begins at entry `first`.
      const std::size_t base = held_ ? first * kPakEntrySize : 0;
      for (std::size_t i = 0; i < count; ++i) {
        const std::size_t index = first + i;
        visit(
            ParseEntry(bytes.substr(base + i * kPakEntrySize, kPakEntrySize), index, place_, where),
            index);
      }
      first += count;
    }
  }

 private:
  RandomAccess& pak_;
  DirectoryPlace place_;
  // Empty when the directory is larger than one part; ForEach then reads from the file.
  std::optional<std::string> held_;
};

// The ends are exclusive, so bytes 0 to 9 and an entry starting at 10 do not overlap. Without the
// size tests, an empty entry at offset 5 would count as overlapping them.
bool Overlap(const PakEntry& a, const PakEntry& b) {
  const std::uint64_t a_end = std::uint64_t{a.offset} + a.size;
  const std::uint64_t b_end = std::uint64_t{b.offset} + b.size;
  return a.size > 0 && b.size > 0 && a.offset < b_end && b.offset < a_end;
}

// The entry must be data of its own: one that lies inside another's (a
// "palette" made of a map's bytes) is a damaged or crafted directory. Two
// names for the very same bytes are what a packer that shares equal files
// writes, and are kept.
void CheckOwnData(DirectoryReader& directory, const PakEntry& entry, std::size_t entry_index,
                  Where where) {
  directory.ForEach(
      [&](const PakEntry& other, std::size_t index) {
        // The entry is skipped by its index, not its name, so a second entry of the same name is
        // still compared.
        if (index == entry_index || !Overlap(entry, other)) return;
        if (other.offset == entry.offset && other.size == entry.size) return;
        Refuse(kInvalidData, "entry " + std::to_string(entry_index),
               QuotedAlways(entry.name) + " (offset " + std::to_string(entry.offset) + ", size " +
                   std::to_string(entry.size) + ") overlaps the data of entry " +
                   std::to_string(index) + " " + QuotedAlways(other.name) + " (offset " +
                   std::to_string(other.offset) + ", size " + std::to_string(other.size) + ")",
               where);
      },
      where);
}

}  // namespace

bool HasPakSignature(std::string_view bytes) { return bytes.starts_with("PACK"); }

// "a.pak:b.pak:c" gives "a.pak" and "b.pak:c". The search starts at index 5, so at least one
// character stands before ".pak" and the substr below cannot start before the name.
std::optional<PakEntryName> SplitPakEntryName(std::string_view name) {
  // The first ".pak:" (any case) ends the archive's name; the entry's own
  // name may hold anything after it. An empty entry is the palette. ".pak"
  // alone is a hidden file, not an archive name.
  for (std::size_t colon = 5; colon < name.size(); ++colon) {
    if (name[colon] != ':' || !EqualIgnoringAsciiCase(name.substr(colon - 4, 4), ".pak")) continue;
    std::string entry(name.substr(colon + 1));
    if (entry.empty()) entry = kPakPaletteEntry;
    return PakEntryName{std::string(name.substr(0, colon)), std::move(entry)};
  }
  return std::nullopt;
}

// Overlapping entries are listed as they are; only ReadPakEntry refuses them.
std::vector<PakEntry> ReadPakDirectory(RandomAccess& pak, Where where) {
  DirectoryReader directory(pak, where);
  std::vector<PakEntry> entries;
  directory.ForEach([&](const PakEntry& entry, std::size_t) { entries.push_back(entry); }, where);
  return entries;
}

std::string ReadPakEntry(RandomAccess& pak, std::string_view entry_name, Where where) {
  DirectoryReader directory(pak, where);
  // PAK names part folders with '/'; a Windows user types '\'.
  std::string slashed(entry_name);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  // One pass fills all three, each keeping its first match. An exact match wins even when it comes
  // later: with "GFX/A" at 0 and "gfx/a" at 3, asking for "gfx/a" gives entry 3. The pass does not
  // stop at a match, so a damaged entry after it still refuses the PAK.
  std::optional<std::pair<PakEntry, std::size_t>> exact, folded, with_slashes;
  directory.ForEach(
      [&](const PakEntry& entry, std::size_t index) {
        if (!exact && entry.name == entry_name) exact.emplace(entry, index);
        if (!folded && EqualIgnoringAsciiCase(entry.name, entry_name)) folded.emplace(entry, index);
        if (!with_slashes && EqualIgnoringAsciiCase(entry.name, slashed)) {
          with_slashes.emplace(entry, index);
        }
      },
      where);
  const auto found = exact ? exact : folded ? folded : with_slashes;
  if (!found) {
    throw Failure(kFileNotFound, "no entry " + QuotedName(entry_name) + " in the PAK", where);
  }
  const PakEntry& entry = found->first;
  // Tested before the read, so a huge claimed size costs no memory; exactly 4 MiB is still
  // accepted.
  if (entry.size > kMaxPakEntryRead) {
    throw Failure(kInvalidData,
                  QuotedName(entry.name) + " has " + std::to_string(entry.size) +
                      " bytes, more than any palette file",
                  where);
  }
  // Needs the index as well as the entry, to leave the entry itself out of the comparison.
  CheckOwnData(directory, entry, found->second, where);
  return pak.ReadAt(entry.offset, entry.size, where);
}

}  // namespace qp
