// Choosing what to read and write: PAK entries by name or by content, the
// format by --from, content or name, and the output's format.

#include "command/palette_sources.h"

#include <gtest/gtest.h>

#include <string>

#include "palette/formats/codecs.h"
#include "support/pak_builder.h"
#include "support/palettes.h"

namespace qp {
namespace {

using test::AsBytes;
using test::RandomPalette;

// Checks how a palette source is chosen and how an output format is settled, by running the
// choosing functions on bytes held in memory. The PAK built here carries a different random
// palette in each entry, so the seed of the palette read back shows which entry was taken. Source
// cases go through SourceNamed and then ReadSourcePalette, with an optional format and an optional
// fallback; output cases call OutputFormat with a name alone or with a format given. Refusals are
// compared by their whole message.
std::string Quake2Pak() {
  std::string pcx = WritePcx(RandomPalette(42), 1);
  return test::PakBuilder()
      .Add("pics/colormap.pcx", pcx)
      .Add("gfx/palette.lmp", AsBytes(RandomPalette(41)))
      .Add("gfx/quake.gpl", WriteGimp(RandomPalette(43), "q"))
      .Build();
}

TEST(ConvertSourceTest, APakGivesItsPaletteOrTheNamedEntry) {
  struct Case {
    const char* name;
    std::optional<PaletteFormat> from;
    unsigned seed;
    PaletteFormat format;
    // The name reported back: a bare PAK gains the entry that was chosen, while a named entry
    // keeps the letter case it was asked in.
    const char* shown;
  } cases[] = {
      {"pak0.pak", std::nullopt, 41, PaletteFormat::kLump, "pak0.pak:gfx/palette.lmp"},
      {"baseq2.dat", std::nullopt, 41, PaletteFormat::kLump, "baseq2.dat:gfx/palette.lmp"},
      {"pak0.pak:pics/colormap.pcx", std::nullopt, 42, PaletteFormat::kPcx,
       "pak0.pak:pics/colormap.pcx"},
      {"PAK0.PAK:GFX/QUAKE.GPL", std::nullopt, 43, PaletteFormat::kGimp, "PAK0.PAK:GFX/QUAKE.GPL"},
      {"pak0.pak:gfx/palette.lmp", PaletteFormat::kAct, 41, PaletteFormat::kAct,
       "pak0.pak:gfx/palette.lmp"},
  };
  // The PCX goes into the PAK before the lump, so expecting seed 41 for a bare PAK proves that the
  // first entry is not simply taken. In the last row the given kAct overrides the .lmp extension;
  // the palette is the same and only the reported format differs.
  for (const Case& c : cases) {
    BytesAccess pak(Quake2Pak());
    const SourcePalette read = ReadSourcePalette(pak, SourceNamed(c.name), c.from);
    EXPECT_EQ(read.read.palette, RandomPalette(c.seed)) << c.name;
    EXPECT_EQ(read.format, c.format) << c.name;
    EXPECT_EQ(read.name, c.shown);
  }
}

TEST(ConvertSourceTest, APlainFileIsReadWholeByContentThenName) {
  const Palette palette = RandomPalette(44);
  BytesAccess jasc(WriteJasc(palette));
  const SourcePalette read = ReadSourcePalette(jasc, SourceNamed("-"), std::nullopt);
  EXPECT_EQ(read.read.palette, palette);
  EXPECT_EQ(read.format, PaletteFormat::kJasc);
  EXPECT_EQ(read.name, "-");
  BytesAccess hex(WriteHex(palette));
  EXPECT_EQ(ReadSourcePalette(hex, SourceNamed("x.hex"), std::nullopt).read.palette, palette);
  // Where a lump is expected, a file that tells nothing is one; one that
  // tells is what it tells.
  BytesAccess lump(AsBytes(palette));
  // The last argument is a fallback for when neither content nor name tells the format; the GIMP
  // text below still wins over it by its signature.
  EXPECT_EQ(ReadSourcePalette(lump, SourceNamed("-"), std::nullopt, PaletteFormat::kLump).format,
            PaletteFormat::kLump);
  BytesAccess gimp(WriteGimp(palette, "x"));
  EXPECT_EQ(ReadSourcePalette(gimp, SourceNamed("in"), std::nullopt, PaletteFormat::kLump).format,
            PaletteFormat::kGimp);
}

TEST(ConvertSourceTest, WhatCannotBeReadIsRefused) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"-", AsBytes(RandomPalette(45)).substr(0, 700),
       "cannot tell the format: no signature and no known extension (name it with --from)"},
      {"broken.pak", "PAKX" + std::string(8, '\0'), "byte 0: expected \"PACK\", the mark of a PAK"},
      {"pak0.pak:gfx/none.lmp", Quake2Pak(), "no entry gfx/none.lmp in the PAK"},
      {"pak0.pak:progs/x.mdl", test::PakBuilder().Add("progs/x.mdl", "IDPO").Build(),
       "progs/x.mdl: cannot tell the format: no signature and no known extension (name it with "
       "--from)"},
      {"pak0.pak", test::PakBuilder().Add("gfx/palette.lmp", std::string(769, 'x')).Build(),
       "gfx/palette.lmp: byte 768: more than 256 colours: a lump has 768 bytes, the file 769 "
       "bytes"},
  };
  // In the last case the offset counts from the start of the entry, not of the PAK: bytes 0 to 767
  // fill 256 colours, so byte 768 is the first too many.
  for (const Case& c : cases) {
    BytesAccess access(c.bytes);
    try {
      ReadSourcePalette(access, SourceNamed(c.name), std::nullopt);
      ADD_FAILURE() << c.name;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.message(), c.message) << c.name;
    }
  }
}

TEST(ConvertOutputTest, TheFormatIsGivenOrTheNamesExtension) {
  EXPECT_EQ(OutputFormat("out.gpl", std::nullopt), PaletteFormat::kGimp);
  EXPECT_EQ(OutputFormat("OUT.PAL", std::nullopt), PaletteFormat::kJasc);
  EXPECT_EQ(OutputFormat("-", PaletteFormat::kHex), PaletteFormat::kHex);
  // The given format beats the extension, which alone would mean kGimp as above.
  EXPECT_EQ(OutputFormat("out.gpl", PaletteFormat::kPng), PaletteFormat::kPng);
  const struct {
    const char* name;
    const char* message;
  } refused[] = {
      {"-", "cannot tell the format to write to standard output (name it with --to)"},
      {"palette", "cannot tell the format to write from the name palette (name it with --to)"},
  };
  for (const auto& c : refused) {
    try {
      OutputFormat(c.name, std::nullopt);
      ADD_FAILURE() << c.name;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.message(), c.message);
    }
  }
}

}  // namespace
}  // namespace qp
