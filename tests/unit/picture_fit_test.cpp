// Where the picture goes: the monitor's 4:3, as large as the window
// allows, centred, in pixels and in cells of any shape; how many stripes a
// width shows; and what no reported size can make larger.
#include "viewer/picture_fit.h"

#include <gtest/gtest.h>

#include <string>

namespace qp {
namespace {

TEST(PictureFit, PixelsTakeTheLargest4By3Centred) {
  struct Case {
    int width, height;
    Area area;
  } cases[] = {
      {1200, 780, {80, 0, 1040, 780}},  // a wide window: bars left and right
      {800, 900, {0, 150, 800, 600}},   // a tall one: bars above and below
      {640, 480, {0, 0, 640, 480}},     // exactly 4:3
      {320, 200, {27, 0, 266, 200}},    // smaller than the picture: scaled down
      {0, 500, {}},
      {500, 0, {}},
      {-5, 100, {}},
      {100000, 100000, {48400, 48800, 3200, 2400}},  // no larger than the cap, still centred
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitPixels(c.width, c.height), c.area) << c.width << "x" << c.height;
  }
}

// Whole cells come as close to 4:3 as their shape allows.
TEST(PictureFit, CellsComeAsCloseTo4By3AsTheirShapeAllows) {
  struct Case {
    int columns, rows, cell_w, cell_h;
    Area area;
  } cases[] = {
      // Laid out by hand: a case a line.
      // clang-format off
      {80, 25, 1, 2, {6, 0, 67, 25}},      // 67x25 cells of 1:2 is 4:3 to 0.5 %
      {160, 60, 1, 2, {0, 0, 160, 60}},
      {200, 40, 10, 20, {46, 0, 107, 40}},
      {80, 25, 9, 17, {8, 0, 63, 25}},
      {80, 25, 0, 0, {6, 0, 67, 25}},      // unknown: 1:2
      {80, 25, 5000, 5000, {6, 0, 67, 25}},  // nonsense: 1:2
      {40, 100, 1, 2, {0, 42, 40, 15}},
      {0, 25, 1, 2, {}},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows) + " of " +
                 std::to_string(c.cell_w) + "x" + std::to_string(c.cell_h));
    const Area area = FitCells(c.columns, c.rows, c.cell_w, c.cell_h);
    EXPECT_EQ(area, c.area) << area.left << "," << area.top << " " << area.width << "x"
                            << area.height;
  }
  // Any window: inside it, and never beyond the cap.
  for (int columns : {1, 2, 79, 481, 65535}) {
    for (int rows : {1, 3, 24, 181, 65535}) {
      const Area area = FitCells(columns, rows, 1, 2);
      EXPECT_GE(area.left, 0);
      EXPECT_GE(area.top, 0);
      EXPECT_LE(area.left + area.width, columns);
      EXPECT_LE(area.top + area.height, rows);
      EXPECT_LE(area.width, kMaxPictureColumns);
      EXPECT_LE(area.height, kMaxPictureRows);
    }
  }
}

TEST(PictureFit, StripesShownByAWidth) {
  struct Case {
    int samples, stripes;
  } cases[] = {{320, 256}, {1000, 256}, {319, 255}, {160, 128}, {128, 102}, {1, 1}, {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(StripesShown(c.samples), c.stripes) << c.samples;
}

TEST(PictureFit, ImagesKeepTheirRowsAndSayWhatIsMissing) {
  // 100x40 cells of 10x20, the last row free: 1000x780 holds 1000x750.
  PictureLayout sixel = LayOutImage({100, 40, 10, 20}, {.keep_last_row = true});
  EXPECT_EQ(sixel.width_px, 1000);
  EXPECT_EQ(sixel.height_px, 750);
  EXPECT_EQ(sixel.cells, (Area{0, 0, 100, 39}));
  EXPECT_EQ(sixel.offset_y_px, 15);
  EXPECT_EQ(sixel.note_row, -1);
  EXPECT_LE((sixel.cells.top + sixel.cells.height) * 20, 39 * 20) << "the last row stays free";
  // A window smaller than the picture: scaled down, never scrolled, and a
  // row below says how many stripes show and what window shows them all.
  PictureLayout small = LayOutImage({30, 10, 10, 20}, {.keep_last_row = true});
  EXPECT_LE(small.cells.top + small.cells.height, 9);
  EXPECT_LT(small.stripes, 256);
  EXPECT_EQ(small.note_row, 9);
  EXPECT_EQ(small.needed_columns, 32);
  EXPECT_EQ(small.needed_rows, 13);
  const std::string shown = std::to_string(small.stripes);
  EXPECT_EQ(StripesNote(small, 80),
            shown + " av 256 f\x84rger syns; alla syns i ett f\x94nster p\x86 32x13 tecken");
  // Narrower windows get shorter forms, never a character in the last column.
  EXPECT_EQ(StripesNote(small, 32), shown + " av 256 f\x84rger; alla i 32x13");
  EXPECT_EQ(StripesNote(small, 15), shown + "/256, 32x13");
  EXPECT_EQ(StripesNote(small, 5), (shown + "/256, 32x13").substr(0, 4));
  // Cells nobody measured are taken as 10x20.
  EXPECT_EQ(LayOutImage({100, 40, 0, 0}, {}).width_px, 1000);
  // No reply makes the image larger than the cap.
  const PictureLayout huge = LayOutImage({480, 180, 20000, 20000}, {});
  EXPECT_LE(huge.width_px, kMaxPictureWidthPx);
  EXPECT_LE(huge.height_px, kMaxPictureHeightPx);
}

TEST(PictureFit, CellPicturesSayWhatIsMissing) {
  const PictureLayout small = LayOutCells({80, 25, 0, 0}, 2);
  EXPECT_EQ(small.cells, (Area{8, 0, 64, 24})) << "the last row for the note";
  EXPECT_EQ(small.stripes, 102);
  EXPECT_EQ(small.note_row, 24);
  EXPECT_EQ(small.needed_columns, 160);
  EXPECT_EQ(small.needed_rows, 60);
  const PictureLayout enough = LayOutCells({small.needed_columns, small.needed_rows, 0, 0}, 2);
  EXPECT_EQ(enough.stripes, 256) << "the window named shows them all";
  EXPECT_EQ(enough.note_row, -1);
  // An image stretched over cells 9 pixels wide: 36 of them show all.
  const PictureLayout image = LayOutCells({30, 20, 9, 18}, 9);
  EXPECT_LT(image.stripes, 256);
  EXPECT_EQ(image.needed_columns, 36);
  EXPECT_EQ(LayOutCells({36, image.needed_rows, 9, 18}, 9).stripes, 256);
  // One sample a cell (no half blocks) needs twice the width.
  const PictureLayout blanks = LayOutCells({80, 25, 9, 18}, 1);
  EXPECT_EQ(blanks.needed_columns, 320);
  EXPECT_EQ(LayOutCells({blanks.needed_columns, blanks.needed_rows, 9, 18}, 1).stripes, 256);
}

TEST(PictureFit, AnyOtherPictureNeedsAllOfItsColumns) {
  // The colormap's 256 x 64: every column matters, none is left over.
  const PictureShape shape = ShapeOfWidth(256);
  EXPECT_EQ(StripesShown(128, shape), 128);
  EXPECT_EQ(StripesShown(256, shape), 256);
  EXPECT_EQ(StripesShown(1000, shape), 256);
  const PictureLayout small = LayOutCells({80, 25, 0, 0}, 2, shape);
  EXPECT_EQ(small.cells, (Area{8, 0, 64, 24}));
  EXPECT_EQ(small.stripes, 128);
  EXPECT_EQ(small.needed_columns, 128);
  const PictureLayout enough =
      LayOutCells({small.needed_columns, small.needed_rows, 0, 0}, 2, shape);
  EXPECT_EQ(enough.stripes, 256);
  EXPECT_EQ(enough.note_row, -1);
  const PictureLayout image = LayOutImage({20, 10, 10, 20}, {.keep_last_row = true}, shape);
  EXPECT_LT(image.stripes, 256);
  EXPECT_EQ(image.needed_columns, 26);
  EXPECT_EQ(ColumnsNote(small, 80, 256), "128 of 256 columns show; a window of 128x" +
                                             std::to_string(small.needed_rows) +
                                             " cells shows all");
  EXPECT_EQ(ColumnsNote(small, 30, 256), "128/256, 128x" + std::to_string(small.needed_rows));
  // A picture narrower than the window shows all its columns at once.
  EXPECT_EQ(LayOutCells({80, 25, 0, 0}, 2, ShapeOfWidth(64)).note_row, -1);
}

}  // namespace
}  // namespace qp
