// The report a modder reads before shipping a palette: each finding on a
// palette made to show it, and a clean palette that shows none.

#include "command/palette_report.h"
#include "command/colormap_report.h"
#include "command/palette_findings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/palettes.h"

namespace qp {
namespace {

void Set(Palette& palette, int index, Rgb colour) {
  palette[3 * index] = colour.red;
  palette[3 * index + 1] = colour.green;
  palette[3 * index + 2] = colour.blue;
}

// Distinct colours, far apart in 6 bits, fullbrights away from the rest.
Palette CleanPalette() {
  Palette palette{};
  for (int i = 0; i < kPaletteColours; ++i) {
    const int r = i % 8, g = (i / 8) % 8, b = i / 64;
    Set(palette, i,
        {static_cast<std::uint8_t>(r * 32), static_cast<std::uint8_t>(g * 32),
         static_cast<std::uint8_t>(b * 32 + (i >= 224 ? 128 : 0))});
  }
  return palette;
}

bool Says(const std::vector<std::string>& lines, std::string_view text) {
  for (const std::string& line : lines) {
    if (line == text) return true;
  }
  return false;
}

TEST(PaletteReportTest, ACleanPaletteHasNoFindings) {
  const PaletteFacts facts = ExaminePalette(CleanPalette());
  EXPECT_TRUE(facts.near_fullbrights.empty());
  EXPECT_TRUE(facts.duplicates.empty());
  EXPECT_TRUE(facts.dac_collisions.empty());
  const std::vector<std::string> lines = DescribePalette(facts);
  EXPECT_EQ(lines.front(), "colour 0: (0, 0, 0), black");
  EXPECT_TRUE(Says(lines, "duplicates: none"));
  EXPECT_TRUE(Says(lines, "6-bit DAC: every distinct colour shows distinct"));
  EXPECT_TRUE(Says(lines, "fullbrights (32): none within 8 of an ordinary colour"));
}

TEST(PaletteReportTest, EachFindingIsReported) {
  Palette palette = CleanPalette();
  Set(palette, 0, {8, 0, 0});
  Set(palette, 10, {200, 201, 202});
  Set(palette, 20, {200, 201, 202});
  Set(palette, 30, {200, 201, 202});
  Set(palette, 40, {100, 100, 100});
  Set(palette, 41, {101, 102, 103});   // the same colour on a 6-bit DAC
  Set(palette, 250, {106, 102, 101});  // a fullbright 5.4 steps from colour 41
  const PaletteFacts facts = ExaminePalette(palette);
  const std::vector<std::string> lines = DescribePalette(facts);
  EXPECT_EQ(lines.front(), "colour 0: (8, 0, 0), not black (the game expects black)");
  EXPECT_TRUE(Says(lines, "duplicates: colours 10, 20 and 30 are the same"));
  EXPECT_TRUE(Says(lines, "6-bit DAC: colours 40 and 41 differ but show the same on a VGA"));
  EXPECT_TRUE(Says(lines,
                   "fullbright 250 is 5.4 away from colour 41: textures converted to this "
                   "palette may glow there"));
  ASSERT_EQ(facts.near_fullbrights.size(), 1u);
  EXPECT_EQ(facts.near_fullbrights[0].ordinary, 41);
}

ColormapFile FileOf(const Colormap& table, std::optional<std::uint8_t> count) {
  return {table, count};
}

TEST(ColormapReportTest, AMadeColormapAgreesAndEachFaultIsCounted) {
  const Palette palette = test::RampPalette();
  const ColormapOptions options;
  Colormap colormap = MakeColormap(palette, options);
  // The community generator's candidates are all 256 colours: its bright
  // rows shade some colours onto fullbrights' indices, which is a note.
  const int onto = ExamineColormap(palette, FileOf(colormap, 32), options).onto_fullbrights;
  EXPECT_GT(onto, 0);
  const std::vector<std::string> lines =
      DescribeColormap(ExamineColormap(palette, FileOf(colormap, 32), options), options);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "colormap: the 32 fullbrights keep their own colour in every row");
  EXPECT_EQ(lines[2], "colormap: the one the community generator (32 fullbrights) makes");
  EXPECT_EQ(lines[3], "colormap: made by the community generator (32 fullbrights)");
  EXPECT_EQ(lines[4],
            "colormap: 16385 bytes, the count byte 32 agrees: the last 32 colours keep their own "
            "colour in every row");
  colormap[5 * 256 + 230] = 3;   // a fullbright shaded
  colormap[9 * 256 + 17] = 240;  // an ordinary colour onto a fullbright's index
  colormap[9 * 256 + 18] ^= 1;   // only unlike
  const ColormapFacts facts = ExamineColormap(palette, FileOf(colormap, 32), options);
  EXPECT_EQ(facts.moved_fullbrights, 1);
  EXPECT_EQ(facts.onto_fullbrights, onto + (MakeColormap(palette)[9 * 256 + 17] < 224));
  EXPECT_EQ(facts.differing, 3);
  EXPECT_EQ(facts.made_by, std::nullopt);
  EXPECT_FALSE(facts.count_agrees);
  const ColormapOptions id{ColormapStyle::kId, 16};
  EXPECT_EQ(DescribeColormap(facts, id)[2],
            "colormap: 3 of 16384 entries differ from the one id's tool (16 fullbrights) makes");
  // A shaded fullbright is the fault; an ordinary colour on a fullbright's
  // index only a note: it shows that colour at that light alone.
  const std::vector<Finding> found = ColormapFindings(facts, options);
  ASSERT_EQ(found.size(), 5u);
  EXPECT_EQ(found[0].kind, "fullbright-shaded");
  EXPECT_EQ(found[0].severity, Severity::kFault);
  EXPECT_EQ(found[0].indices, std::vector<int>{230});
  EXPECT_EQ(found[0].text,
            "colormap: 1 fullbright is not its own colour in every row (1 entry): it would be "
            "shaded, dim in the dark (colour 230)");
  EXPECT_EQ(found[1].kind, "ordinary-onto-fullbright");
  EXPECT_EQ(found[1].severity, Severity::kNote);
  EXPECT_EQ(found[1].text.find("glow"), std::string::npos) << found[1].text;
  EXPECT_EQ(found[2].severity, Severity::kNote);
  EXPECT_EQ(found[3].kind, "colormap-generator");
  EXPECT_EQ(found[3].text, "colormap: made by none of the generators (community, id, overbright)");
  EXPECT_EQ(found[4].kind, "fullbright-count");
  EXPECT_EQ(found[4].severity, Severity::kWarning);
  // Judged by other options, the same table is unlike in other ways.
  EXPECT_GT(ExamineColormap(palette, FileOf(colormap, 32), id).differing, 3);
}

TEST(ColormapReportTest, EachGeneratorIsNamedWithItsFullbrightCount) {
  const Palette palette = test::RampPalette();
  struct Case {
    ColormapOptions made;
    std::optional<std::uint8_t> count;
    std::string line;
  } cases[] = {
      {{ColormapStyle::kCommunity, 32},
       32,
       "colormap: made by the community generator (32 fullbrights)"},
      {{ColormapStyle::kCommunity, 32},
       std::nullopt,
       "colormap: made by the community generator (32 fullbrights)"},
      {{ColormapStyle::kId, 16}, 16, "colormap: made by id's tool (16 fullbrights)"},
      {{ColormapStyle::kId, 32}, 32, "colormap: made by id's tool (32 fullbrights)"},
      {{ColormapStyle::kOverbright, 32, 2.0},
       32,
       "colormap: made by id's overbright variant (range 2, 32 fullbrights)"},
      {{ColormapStyle::kOverbright, 0, 1.0},
       0,
       "colormap: made by id's overbright variant (range 1, 0 fullbrights)"},
  };
  for (const Case& c : cases) {
    const ColormapFile file = FileOf(MakeColormap(palette, c.made), c.count);
    const std::optional<ColormapOptions> found = IdentifyColormap(palette, file.table, file.count);
    ASSERT_TRUE(found) << c.line;
    EXPECT_EQ(found->style, c.made.style) << c.line;
    EXPECT_EQ(found->fullbrights, c.made.fullbrights) << c.line;
    EXPECT_EQ(DescribeColormap(ExamineColormap(palette, file, {}), {})[3], c.line);
  }
  // The short form is a warning, named with what it costs.
  const ColormapFile bare = FileOf(MakeColormap(palette), std::nullopt);
  EXPECT_EQ(DescribeColormap(ExamineColormap(palette, bare, {}), {})[4],
            "colormap: 16384 bytes, no fullbright count after the table: DarkPlaces then has no "
            "fullbrights (lamps and lava stop glowing) and some engines refuse the file; "
            "`quakepal colormap` writes the 16385-byte form");
  // A count byte that names more fullbrights than keep their index.
  EXPECT_EQ(DescribeColormap(ExamineColormap(palette, FileOf(bare.table, 40), {}), {})[4],
            "colormap: 16385 bytes, but the count byte 40 disagrees: not all of the last 40 "
            "colours keep their own colour in every row, and engines take them as fullbrights");
  // Our own choices are none of the generators'.
  const ColormapFile smooth = FileOf(MakeColormap(palette, {.smooth = true}), 32);
  EXPECT_EQ(IdentifyColormap(palette, smooth.table, smooth.count), std::nullopt);
}

}  // namespace
}  // namespace qp
