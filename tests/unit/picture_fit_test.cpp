// Where the picture goes: the monitor's 4:3, as large as the window
// allows, centred, in pixels and in cells of any shape; how many stripes a
// width shows; and what no reported size can make larger.
#include "viewer/picture_fit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// A terminal's largest image bounds the picture, which stays 4:3 and
// centred in the whole window.
TEST(PictureFit, ImagesStayWithinTheTerminalsLimit) {
  struct Case {
    const char* name;
    WindowCells window;
    int max_width, max_height;
    int width_px, height_px;
    Area cells;
  } cases[] = {
      // Laid out by hand: a case a line.
      // clang-format off
      // xterm's 1000x1000 in 200x80 cells of 6x13: 1200x1027 would take 1200x900.
      {"xterm's limit", {200, 80, 6, 13}, 1000, 1000, 1000, 750, {16, 10, 168, 59}},
      {"the limit's height decides", {200, 80, 6, 13}, 1000, 600, 800, 600, {33, 16, 134, 47}},
      {"a limit beyond the window", {100, 40, 10, 20}, 4096, 4096, 1000, 750, {0, 0, 100, 39}},
      {"no limit said", {200, 80, 6, 13}, 0, 0, 1200, 900, {0, 4, 200, 71}},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PictureLayout layout = LayOutImage(
        c.window,
        {.keep_last_row = true, .max_width_px = c.max_width, .max_height_px = c.max_height});
    EXPECT_EQ(layout.width_px, c.width_px);
    EXPECT_EQ(layout.height_px, c.height_px);
    EXPECT_EQ(layout.cells, c.cells);
    EXPECT_EQ(layout.stripes, 256);
  }
}

// The cell from the window sizes seen, each a size in cells and pixels.
TEST(PictureFit, TheCellIsMeasuredFromEveryWindowSizeSeen) {
  struct Size {
    int columns, rows, width_px, height_px;
  };
  struct Case {
    const char* name;
    std::vector<Size> sizes;
    int cell_w, cell_h;  // after the last
  } cases[] = {
      // Laid out by hand: a case a line or two.
      // clang-format off
      // xterm's 6x13 cells and 2-pixel border, then a free resize to 41x12
      // with 1 and 10 pixels to spare: 170 / 12 alone would say 14.
      {"a free resize after whole cells", {{80, 24, 484, 316}, {41, 12, 251, 170}}, 6, 13},
      {"a free resize alone", {{41, 12, 251, 170}}, 6, 14},
      {"whole cells after a free resize", {{41, 12, 251, 170}, {80, 24, 484, 316}}, 6, 13},
      {"a larger font", {{80, 24, 484, 316}, {80, 24, 804, 484}}, 10, 20},
      {"a smaller font", {{80, 24, 804, 484}, {80, 24, 484, 316}}, 6, 13},
      {"a larger font after a resize", {{80, 24, 484, 316}, {41, 12, 251, 170}, {50, 20, 504, 404}},
       10, 20},
      {"kitty: the cells exactly", {{120, 40, 1200, 800}, {100, 30, 1000, 600}}, 10, 20},
      {"sizes without pixels", {{80, 24, 0, 0}}, 0, 0},
      {"then with them", {{80, 24, 0, 0}, {80, 24, 800, 480}, {80, 24, 0, 0}}, 10, 20},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CellMeasure measure;
    for (const Size& size : c.sizes) {
      measure.See(size.columns, size.rows, size.width_px, size.height_px);
    }
    EXPECT_EQ(measure.width_px(), c.cell_w);
    EXPECT_EQ(measure.height_px(), c.cell_h);
  }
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

// Cells that cannot show the picture's own colours keep the last row for a
// note that says so, in the window that shows every stripe too.
TEST(PictureFit, ApproximateColoursAreSaidOnTheLastRow) {
  const PictureLayout exact = LayOutCells({160, 60, 0, 0}, 2);
  const PictureLayout whole = LayOutCells({160, 61, 0, 0}, 2, kCardShape, true);
  EXPECT_EQ(whole.cells, exact.cells) << "the same picture, a row above the note";
  EXPECT_EQ(whole.stripes, 256);
  EXPECT_EQ(whole.note_row, 60);
  EXPECT_EQ(StripesNote(whole, 160),
            "F\x84rgerna \x84r de n\x84rmaste terminalen kan visa, inte palettens egna");
  EXPECT_EQ(StripesNote(whole, 40), "F\x84rgerna \x84r bara ungef\x84rliga");
  EXPECT_EQ(StripesNote(whole, 20), "\xF7 f\x84rger");

  const PictureLayout small = LayOutCells({80, 25, 0, 0}, 2, kCardShape, true);
  EXPECT_EQ(small.note_row, 24);
  EXPECT_EQ(small.stripes, 102);
  EXPECT_EQ(small.needed_columns, 160);
  EXPECT_EQ(small.needed_rows, 61) << "the window named keeps its note row";
  const PictureLayout enough =
      LayOutCells({small.needed_columns, small.needed_rows, 0, 0}, 2, kCardShape, true);
  EXPECT_EQ(enough.stripes, 256);
  EXPECT_EQ(StripesNote(small, 80, true),
            "102 av 256 f\x84rger syns, ungef\x84rliga; alla syns i ett "
            "f\x94nster p\x86 160x61 tecken");
  EXPECT_EQ(StripesNote(small, 50, true), "102 av 256 f\x84rger, ungef\x84rliga; alla i 160x61");
  EXPECT_EQ(StripesNote(small, 20, true), "102/256 \xF7, 160x61");

  // The command line's pictures say it in English.
  const PictureShape shape = ShapeOfWidth(256);
  const PictureLayout map = LayOutCells({128, 49, 0, 0}, 2, shape, true);
  EXPECT_EQ(map.stripes, 256);
  EXPECT_EQ(map.note_row, 48);
  EXPECT_EQ(ColumnsNote(map, 128, 256, true),
            "The colours are the nearest the terminal can show, not the palette's own");
  EXPECT_EQ(ColumnsNote(map, 40, 256, true), "The colours are approximate");
  const PictureLayout narrow = LayOutCells({80, 25, 0, 0}, 2, shape, true);
  EXPECT_EQ(ColumnsNote(narrow, 100, 256, true),
            "128 of 256 columns show, in approximate colours; a window of 128x" +
                std::to_string(narrow.needed_rows) + " cells shows all");
  EXPECT_EQ(ColumnsNote(narrow, 30, 256, true),
            "128/256 ~, 128x" + std::to_string(narrow.needed_rows));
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
