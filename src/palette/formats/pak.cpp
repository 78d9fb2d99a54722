#include "palette/formats/pak.h"

#include <algorithm>
#include <cctype>

#include "palette/formats/palette_file.h"
#include "runtime/ascii.h"

namespace qp {

namespace {

std::int32_t SignedAt(std::string_view bytes, std::size_t at) {
  return static_cast<std::int32_t>(LittleEndian32(bytes, at));
}

PakEntry ParseEntry(std::string_view directory, std::size_t index, std::uint64_t directory_offset,
                    std::uint64_t pak_size, Where where) {
  const std::string_view raw = directory.substr(index * kPakEntrySize, kPakEntrySize);
  const std::uint64_t at = directory_offset + index * kPakEntrySize;
  const std::string entry_place = "entry " + std::to_string(index) + " at " + BytePlace(at);
  const std::size_t end = raw.substr(0, kPakNameSize).find('\0');
  if (end == std::string_view::npos) {
    Refuse(kInvalidData, entry_place, "the name has no end within its 56 bytes", where);
  }
  if (end == 0) Refuse(kInvalidData, entry_place, "the name is empty", where);
  const std::int32_t offset = SignedAt(raw, kPakNameSize);
  const std::int32_t size = SignedAt(raw, kPakNameSize + 4);
  PakEntry entry{std::string(raw.substr(0, end)), static_cast<std::uint32_t>(offset),
                 static_cast<std::uint32_t>(size)};
  if (offset < 0 || size < 0 || std::uint64_t{entry.offset} + entry.size > pak_size) {
    Refuse(kInvalidData, entry_place,
           entry.name + " lies outside the file (offset " + std::to_string(offset) + ", size " +
               std::to_string(size) + ", the file has " + std::to_string(pak_size) + " bytes)",
           where);
  }
  return entry;
}

}  // namespace

bool HasPakSignature(std::string_view bytes) { return bytes.starts_with("PACK"); }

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

std::vector<PakEntry> ReadPakDirectory(RandomAccess& pak, Where where) {
  const std::uint64_t size = pak.Size(where);
  if (size < kPakHeaderSize) {
    Refuse(kDiskReadPastEnd, BytePlace(size), "the file ends inside the PAK header", where);
  }
  const std::string header = pak.ReadAt(0, kPakHeaderSize, where);
  if (!HasPakSignature(header)) {
    Refuse(kInvalidData, BytePlace(0), "expected \"PACK\", the mark of a PAK", where);
  }
  const std::int32_t offset = SignedAt(header, 4);
  const std::int32_t length = SignedAt(header, 8);
  if (offset < 0 || length < 0 || std::uint64_t(offset) + std::uint64_t(length) > size) {
    Refuse(kInvalidData, BytePlace(4),
           "the directory (offset " + std::to_string(offset) + ", length " +
               std::to_string(length) + ") lies outside the file of " + std::to_string(size) +
               " bytes",
           where);
  }
  if (length % kPakEntrySize != 0) {
    Refuse(kInvalidData, BytePlace(8),
           "the directory length " + std::to_string(length) + " is not a multiple of 64", where);
  }
  const std::string directory = pak.ReadAt(std::uint64_t(offset), std::size_t(length), where);
  std::vector<PakEntry> entries;
  for (std::size_t i = 0; i < directory.size() / kPakEntrySize; ++i) {
    entries.push_back(ParseEntry(directory, i, std::uint64_t(offset), size, where));
  }
  return entries;
}

std::string ReadPakEntry(RandomAccess& pak, std::string_view entry_name, Where where) {
  const std::vector<PakEntry> entries = ReadPakDirectory(pak, where);
  auto found = std::find_if(entries.begin(), entries.end(),
                            [&](const PakEntry& e) { return e.name == entry_name; });
  if (found == entries.end()) {
    found = std::find_if(entries.begin(), entries.end(), [&](const PakEntry& e) {
      return EqualIgnoringAsciiCase(e.name, entry_name);
    });
  }
  // PAK names part folders with '/'; a Windows user types '\'.
  if (found == entries.end() && entry_name.find('\\') != std::string_view::npos) {
    std::string slashed(entry_name);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    found = std::find_if(entries.begin(), entries.end(), [&](const PakEntry& e) {
      return EqualIgnoringAsciiCase(e.name, slashed);
    });
  }
  if (found == entries.end()) {
    throw Failure(kFileNotFound, "no entry " + std::string(entry_name) + " in the PAK", where);
  }
  if (found->size > kMaxPakEntryRead) {
    throw Failure(
        kInvalidData,
        found->name + " has " + std::to_string(found->size) + " bytes, more than any palette file",
        where);
  }
  return pak.ReadAt(found->offset, found->size, where);
}

}  // namespace qp
