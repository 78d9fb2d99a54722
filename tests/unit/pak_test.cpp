// PAK archives: entries found by name, damaged archives refused naming the
// byte, and the file-backed access that reads a large archive in passes.

#include "palette/formats/pak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "runtime/random_access.h"
#include "support/files_in.h"
#include "support/pak_builder.h"
#include "support/palettes.h"
#include "support/scratch_dir.h"

namespace qp {
namespace {

using test::PakBuilder;
using test::PutLittleEndian32;

// The entry that differs from gfx/palette.lmp in case alone comes last, so a lookup ignoring case
// has two candidates and shows whether the first one wins. The colormap before the palette puts
// the palette at a known offset well past the header.
std::string GamePak() {
  return PakBuilder()
      .Add("gfx/colormap.lmp", std::string(16384, '\x07'))
      .Add("gfx/palette.lmp", test::AsBytes(test::RandomPalette(3)))
      .Add("progs/player.mdl", "IDPO")
      .Add("GFX/PALETTE.LMP", "a later entry of the same name, other case")
      .Build();
}

TEST(PakTest, EntriesAreFoundExactlyFirstThenIgnoringCase) {
  BytesAccess pak(GamePak());
  EXPECT_EQ(ReadPakEntry(pak, kPakPaletteEntry), test::AsBytes(test::RandomPalette(3)));
  EXPECT_EQ(ReadPakEntry(pak, "progs/player.mdl"), "IDPO");
  EXPECT_EQ(ReadPakEntry(pak, "Progs/Player.MDL"), "IDPO");
  // As a Windows user types a path.
  EXPECT_EQ(ReadPakEntry(pak, "progs\\player.mdl"), "IDPO");
  // This spelling matches neither palette entry exactly, so the search ignoring case decides, and
  // the earlier entry with the 768 palette bytes must win over the later text.
  EXPECT_EQ(ReadPakEntry(pak, "GFX\\Palette.lmp"), test::AsBytes(test::RandomPalette(3)));
  const std::vector<PakEntry> entries = ReadPakDirectory(pak);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[1].name, "gfx/palette.lmp");
  // Data starts after the 12 byte header and the colormap takes 16384 bytes, so the palette begins
  // at 16396.
  EXPECT_EQ(entries[1].offset, 12u + 16384u);
  EXPECT_EQ(entries[1].size, 768u);
  try {
    ReadPakEntry(pak, "gfx/conchars.lmp");
    // Reached only when the call above does not throw; without it a lookup that wrongly succeeds
    // would pass unnoticed.
    ADD_FAILURE() << "found an entry the PAK lacks";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code(), kFileNotFound);
    EXPECT_EQ(failure.message(), "no entry gfx/conchars.lmp in the PAK");
  }
  try {
    ReadPakEntry(pak, "a\nb");
    ADD_FAILURE() << "found an entry the PAK lacks";
  } catch (const Failure& failure) {
    // The newline in the name is shown quoted as a shell would write it, which keeps the message
    // on one line.
    EXPECT_EQ(failure.message(), "no entry 'a'$'\\n''b' in the PAK");
  }
}

// Two names for the same bytes, as a packer that shares equal files
// writes them, are no overlap.
TEST(PakTest, NamesSharingTheSameBytesAreRead) {
  // Header 12, data 768 and one 64 byte entry make 844 bytes, with the directory last. Appending a
  // copy of that entry therefore extends the directory in place, and its offset in the header
  // stays right.
  std::string pak = PakBuilder().Add("gfx/palette.lmp", std::string(768, 'p')).Build();
  pak += pak.substr(pak.size() - 64);
  // The new name and its zero padding fill exactly the 56 name bytes (7 + 49). The 8 bytes after
  // them, offset and size, stay as copied, so both names point to the same data.
  pak.replace(pak.size() - 64, 56, std::string("another").append(49, '\0'));
  // Byte 8 of the header holds the directory length, now two entries of 64 bytes.
  PutLittleEndian32(pak, 8, 128);
  BytesAccess access(pak);
  EXPECT_EQ(ReadPakEntry(access, "another"), std::string(768, 'p'));
}

// A directory claimed to be far larger than anything in it is refused at
// its first empty entry, having read one part of it, not the whole.
TEST(PakTest, ADamagedLongDirectoryIsRefusedAtItsFirstBadEntry) {
  // Records the largest single request, not the sum of all, so it shows whether the directory is
  // asked for in one piece.
  class CountingAccess : public BytesAccess {
   public:
    using BytesAccess::BytesAccess;
    std::string ReadAt(std::uint64_t offset, std::size_t n, Where where) override {
      largest = std::max(largest, n);
      return BytesAccess::ReadAt(offset, n, where);
    }
    std::size_t largest = 0;
  };
  std::string pak = PakBuilder().Add("gfx/palette.lmp", std::string(768, 'p')).Build();
  pak.resize(pak.size() + (std::size_t{16} << 20));  // 16 MiB of empty entries
  // The length must cover the added zeros and stay a multiple of 64, or the header check would
  // refuse the file before any entry is looked at: 64 + 16777216 bytes here.
  PutLittleEndian32(pak, 8, static_cast<std::uint32_t>(pak.size() - 12 - 768));
  CountingAccess access(pak);
  try {
    ReadPakEntry(access, kPakPaletteEntry);
    ADD_FAILURE() << "read a directory of empty names";
  } catch (const Failure& failure) {
    // Entry 1 starts at 12 + 768 + 64 = 844. Entry 0 is the very palette asked for, yet the lookup
    // fails: a match does not end the checking of the directory.
    EXPECT_EQ(failure.message(), "entry 1 at byte 844: the name is empty");
  }
  EXPECT_LE(access.largest, std::size_t{64} << 10);
}

// A PAK without entries is valid and gives an empty list, unlike a file of no bytes, which is
// refused below.
TEST(PakTest, AnEmptyArchiveHasNoEntries) {
  BytesAccess pak(PakBuilder().Build());
  EXPECT_TRUE(ReadPakDirectory(pak).empty());
}

struct DamageCase {
  const char* what;
  // A std::string, since the archives contain zero bytes that would cut a C string short.
  std::string pak;
  const char* message;
};

// GoogleTest finds this by argument lookup and prints the label instead of the raw bytes of the
// archive.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.what; }

// Overwrites one 32 bit field of a sound archive of 146 bytes. Useful positions are 4 and 8 for
// the directory's offset and length, and 18 + 64 * i + 60 for the size of entry i.
std::string Damaged(std::size_t at, std::uint32_t value) {
  std::string pak = PakBuilder().Add("a.lmp", "abc").Add("gfx/palette.lmp", "xyz").Build();
  PutLittleEndian32(pak, at, value);
  return pak;
}

// Fills the whole name field, so no zero byte ends the name. The directory of this one entry
// starts at 12 + 3 = 15.
std::string NameWithoutEnd() {
  std::string pak = PakBuilder().Add("a.lmp", "abc").Build();
  pak.replace(pak.size() - 64, 56, std::string(56, 'n'));
  return pak;
}

// A map's entry and a "palette" that points into the map's bytes.
std::string Overlapping() {
  // The map's data lies at 12 to 2011. The added entry claims 13 to 780, a range inside it but not
  // equal to it, which is what separates this case from two names sharing the same bytes.
  std::string pak = PakBuilder().Add("maps/start.bsp", std::string(2000, 'm')).Build();
  std::string entry(64, '\0');
  entry.replace(0, 15, "gfx/palette.lmp");
  PutLittleEndian32(entry, 56, 13);
  PutLittleEndian32(entry, 60, 768);
  pak += entry;
  PutLittleEndian32(pak, 8, 128);
  return pak;
}

// The size 200 makes entry 0 fail, so that its name gets into the message. The ten bytes copied
// are the nine written in the literal and its closing zero.
std::string EscapeInName() {
  std::string pak = Damaged(18 + 60, 200);
  pak.replace(18, 10, std::string("\x1b]2;ok\ax\0", 10));
  return pak;
}

// Two entries of three bytes at 12 and 15; the directory at 18, 128 bytes.
class DamagedPakTest : public testing::TestWithParam<DamageCase> {};

// The palette is asked for even where the damage is in a.lmp, so a fault in another entry must
// also stop the read.
TEST_P(DamagedPakTest, IsRefusedNamingWhatIsWrong) {
  BytesAccess pak(GetParam().pak);
  try {
    ReadPakEntry(pak, kPakPaletteEntry);
    ADD_FAILURE() << "read a damaged PAK";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(), GetParam().message);
  }
}

// The limits are met closely where possible: a directory at 19 with 128 bytes ends at 147, one
// past the 146 of the file. Offsets and sizes are read as signed, so 0xFFFFFFF0 appears as -16.
// Tests are named by index, because the labels contain spaces, which GoogleTest does not allow in
// names.
INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedPakTest,
    testing::Values(
        DamageCase{"not a pak", "PACX" + std::string(8, '\0'),
                   "byte 0: expected \"PACK\", the mark of a PAK"},
        DamageCase{"empty", "", "byte 0: the file is empty, no PAK"},
        DamageCase{"short header", "PACK\x0c", "byte 5: the file ends inside the PAK header"},
        DamageCase{"directory past the end", Damaged(4, 19),
                   "byte 4: the directory (offset 19, length 128) lies outside the file of 146 "
                   "bytes"},
        DamageCase{"directory offset negative", Damaged(4, 0xFFFFFFF0u),
                   "byte 4: the directory (offset -16, length 128) lies outside the file of 146 "
                   "bytes"},
        DamageCase{"directory length not whole entries", Damaged(8, 100),
                   "byte 8: the directory length 100 is not a multiple of 64"},
        DamageCase{"name without an end", NameWithoutEnd(),
                   "entry 0 at byte 15: the name has no end within its 56 bytes"},
        DamageCase{"entry past the end", Damaged(18 + 64 + 60, 200),
                   "entry 1 at byte 82: 'gfx/palette.lmp' lies outside the file (offset 15, size "
                   "200, the file has 146 bytes)"},
        DamageCase{"entry size negative", Damaged(18 + 60, 0x80000000u),
                   "entry 0 at byte 18: 'a.lmp' lies outside the file (offset 12, size "
                   "-2147483648, the file has 146 bytes)"},
        DamageCase{"palette inside another entry", Overlapping(),
                   "entry 1: 'gfx/palette.lmp' (offset 13, size 768) overlaps the data of entry 0 "
                   "'maps/start.bsp' (offset 12, size 2000)"},
        DamageCase{"a terminal's escape in a name", EscapeInName(),
                   "entry 0 at byte 18: $'\\033'']2;ok'$'\\a''x' lies outside the file (offset "
                   "12, size 200, the file has 146 bytes)"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// A colon splits the name only after .pak in any case, so a drive's colon stays in the archive and
// later colons stay in the entry. Nothing after the colon means the palette entry.
TEST(PakEntryNameTest, TheArchiveEndsAtTheFirstPakColon) {
  struct Case {
    const char* name;
    const char* archive;  // null: no entry named
    const char* entry;
  } cases[] = {
      {"pak0.pak:gfx/palette.lmp", "pak0.pak", "gfx/palette.lmp"},
      {"id1/PAK0.PAK:pics/colormap.pcx", "id1/PAK0.PAK", "pics/colormap.pcx"},
      {"pak0.pak:", "pak0.pak", "gfx/palette.lmp"},
      {"c:/quake/id1/pak0.pak:a:b", "c:/quake/id1/pak0.pak", "a:b"},
      {"pak0.pak", nullptr, nullptr},
      {"palette.lmp", nullptr, nullptr},
      {".pak:x", nullptr, nullptr},  // no archive name before it
  };
  for (const Case& c : cases) {
    const std::optional<PakEntryName> split = SplitPakEntryName(c.name);
    if (c.archive == nullptr) {
      EXPECT_EQ(split, std::nullopt) << c.name;
      // There is no split to look into, so the checks below must be skipped.
      continue;
    }
    ASSERT_TRUE(split.has_value()) << c.name;
    EXPECT_EQ(split->archive, c.archive);
    EXPECT_EQ(split->entry, c.entry);
  }
}

TEST(FileAccessTest, ReadsBackwardsAndForwardsAcrossBuffersAndStopsAtTheEnd) {
  ScratchDir dir;
  std::string big;
  // The bytes repeat after 251, which is no power of two, so data taken from a buffer of such a
  // size at the wrong place does not match by chance.
  for (int i = 0; i < 200000; ++i) big += static_cast<char>(i * 7 % 251);
  dir.WriteFile("big.pak", big, 0444);  // a PAK on a read-only medium
  Files files = test::FilesIn(dir.fd());
  FileAccess access(files, "big.pak");
  EXPECT_EQ(access.Size(), big.size());
  EXPECT_EQ(access.ReadAt(150000, 40000), big.substr(150000, 40000));
  // Going back from 150000 to 3 must work although the reads before it went forwards.
  EXPECT_EQ(access.ReadAt(3, 5), big.substr(3, 5));
  EXPECT_EQ(access.ReadAt(70000, 0), "");
  EXPECT_EQ(access.ReadAt(70000, 2), big.substr(70000, 2));
  try {
    // Starts on the last byte and asks for one more than there is: the read fails as a whole
    // instead of returning the one byte.
    access.ReadAt(big.size() - 1, 2);
    ADD_FAILURE() << "read past the end";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code(), kDiskReadPastEnd);
  }
}

TEST(FileAccessTest, APakOnDiskGivesItsPaletteInTwoPassesAtMost) {
  ScratchDir dir;
  const std::string pak = GamePak();
  dir.WriteFile("pak0.pak", pak, 0444);
  Files files = test::FilesIn(dir.fd());
  FileAccess by_name(files, "pak0.pak");
  EXPECT_EQ(ReadPakEntry(by_name, kPakPaletteEntry), test::AsBytes(test::RandomPalette(3)));
  // Its size known: the header and the directory at the end in one pass,
  // the entry before the directory in a second.
  int opened = 0;
  // Each call of the opener starts a new pass over the file, so counting the calls counts the
  // passes.
  FileAccess sized(
      [&] {
        ++opened;
        return files.OpenText("pak0.pak");
      },
      pak.size());
  EXPECT_EQ(ReadPakEntry(sized, kPakPaletteEntry), test::AsBytes(test::RandomPalette(3)));
  EXPECT_EQ(opened, 2);
}

}  // namespace
}  // namespace qp
