// The report a modder reads before shipping a palette: each finding on a
// palette made to show it, and a clean palette that shows none.

#include "command/palette_report.h"
#include "command/palette_findings.h"

#include <gtest/gtest.h>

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

TEST(ColormapReportTest, AMadeColormapAgreesAndEachFaultIsCounted) {
  const Palette palette = test::RampPalette();
  const ColormapOptions options;
  Colormap colormap = MakeColormap(palette, options);
  EXPECT_EQ(
      DescribeColormap(ExamineColormap(palette, colormap, options), options),
      (std::vector<std::string>{"colormap: the 32 fullbrights keep their own colour in every row",
                                "colormap: no ordinary colour is shaded onto a fullbright",
                                "colormap: the one this palette makes (32 fullbrights, range 2)"}));
  colormap[5 * 256 + 230] = 3;   // a fullbright shaded
  colormap[9 * 256 + 17] = 240;  // an ordinary colour glowing
  colormap[9 * 256 + 18] ^= 1;   // only unlike
  const ColormapFacts facts = ExamineColormap(palette, colormap, options);
  EXPECT_EQ(facts.moved_fullbrights, 1);
  EXPECT_EQ(facts.onto_fullbrights, 1);
  EXPECT_EQ(facts.differing, 3);
  EXPECT_EQ(DescribeColormap(facts, {16, 1.5}).back(),
            "colormap: 3 of 16384 entries are unlike this palette's (16 fullbrights, range 1.5)");
  // A shaded fullbright is the fault; an ordinary colour on a fullbright's
  // index only a note: it shows that colour at that light alone.
  const std::vector<Finding> found = ColormapFindings(facts, options);
  ASSERT_EQ(found.size(), 3u);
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
  // Judged by other options, the same table is unlike in other ways.
  EXPECT_GT(ExamineColormap(palette, colormap, {16, 1.5}).differing, 3);
}

}  // namespace
}  // namespace qp
