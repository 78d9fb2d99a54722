#include "viewer/picture_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "viewer/vga.h"

namespace qp {

namespace {

constexpr int kAspectWidth = 4;
constexpr int kAspectHeight = 3;
// The smallest 4:3 picture that gives every source column a pixel.
constexpr int FullHeightPx(int full_width_px) {
  return full_width_px * kAspectHeight / kAspectWidth;
}
// A cell nobody measured: the common shape of terminal fonts.
constexpr int kGuessedCellWidthPx = 10;
constexpr int kGuessedCellHeightPx = 20;

// How far width:height is from 4:3, relative.
double AspectError(double width, double height) {
  return std::abs(width * kAspectHeight / (height * kAspectWidth) - 1.0);
}

int CeilDiv(int a, int b) { return (a + b - 1) / b; }

bool IsSaneCell(int width_px, int height_px) {
  return width_px > 0 && height_px > 0 && width_px <= kMaxCellPx && height_px <= kMaxCellPx;
}

// Room of `window` pixels within a limit of `most` (0: none).
int Within(int window, int most) { return most > 0 ? std::min(window, most) : window; }

// The picture in `rows_free` rows of the window, as pixels.
PictureLayout FitImage(int columns, int rows_free, int cell_w, int cell_h, PixelMethod method,
                       PictureShape shape) {
  PictureLayout layout;
  const int window_w = columns * cell_w;
  const int window_h = rows_free * cell_h;
  Area picture =
      FitPixels(Within(window_w, method.max_width_px), Within(window_h, method.max_height_px));
  picture.left = (window_w - picture.width) / 2;
  picture.top = (window_h - picture.height) / 2;
  if (picture.width <= 0 || picture.height <= 0) {
    layout.stripes = 0;
    return layout;
  }
  layout.width_px = picture.width;
  layout.height_px = picture.height;
  layout.offset_x_px = picture.left % cell_w;
  layout.offset_y_px = picture.top % cell_h;
  layout.cells = {picture.left / cell_w, picture.top / cell_h,
                  CeilDiv(layout.offset_x_px + picture.width, cell_w),
                  CeilDiv(layout.offset_y_px + picture.height, cell_h)};
  layout.stripes = StripesShown(picture.width, shape);
  return layout;
}

// The first of a note's forms, longest first, that fits a window `columns`
// wide; the last column stays empty, as text there would wrap.
std::string LongestFitting(const std::string (&forms)[3], int columns) {
  for (const std::string& form : forms) {
    if (static_cast<int>(form.size()) < columns) return form;
  }
  return forms[2].substr(0, static_cast<std::size_t>(std::max(columns - 1, 0)));
}

static_assert(kCardShape.width == Vga::kWidth);

}  // namespace

Area FitPixels(int width_px, int height_px) {
  // The picture's size is capped; it is still centred in the whole window.
  const int room_w = std::clamp(width_px, 0, kMaxPictureWidthPx);
  const int room_h = std::clamp(height_px, 0, kMaxPictureHeightPx);
  // Width from height first; when that is too wide, height from width.
  int width = room_h * kAspectWidth / kAspectHeight;
  int height = room_h;
  if (width > room_w) {
    width = room_w;
    height = room_w * kAspectHeight / kAspectWidth;
  }
  if (width <= 0 || height <= 0) return {};
  return {(width_px - width) / 2, (height_px - height) / 2, width, height};
}

Area FitCells(int columns, int rows, int cell_width_px, int cell_height_px) {
  const int room_columns = std::clamp(columns, 0, kMaxPictureColumns);
  const int room_rows = std::clamp(rows, 0, kMaxPictureRows);
  if (!IsSaneCell(cell_width_px, cell_height_px)) {
    cell_width_px = 1;
    cell_height_px = 2;
  }
  if (room_columns <= 0 || room_rows <= 0) return {};
  const double cell_aspect = static_cast<double>(cell_height_px) / cell_width_px;
  // The tallest picture that fits, or one a row or two lower when its
  // whole cells come clearly closer to 4:3.
  Area best;
  double best_error = 0;
  for (int height = room_rows; height >= std::max(1, room_rows - 3); --height) {
    int width = static_cast<int>(std::lround(height * cell_aspect * kAspectWidth / kAspectHeight));
    int fitted = height;
    if (width > room_columns) {  // the window's width decides
      width = room_columns;
      fitted = std::clamp(
          static_cast<int>(std::lround(width / cell_aspect * kAspectHeight / kAspectWidth)), 1,
          room_rows);
    }
    width = std::max(width, 1);
    const double error = AspectError(width, fitted * cell_aspect);
    if (best.width == 0 || error < best_error - 0.01) {
      best = {(columns - width) / 2, (rows - fitted) / 2, width, fitted};
      best_error = error;
    }
  }
  return best;
}

// Each axis: pixels over cells bounds the cell from above; over cells and
// two, from below.
void CellMeasure::See(int columns, int rows, int width_px, int height_px) {
  auto tighten = [](int& least, int cells, int pixels) {
    if (cells <= 0 || pixels <= 0) return;
    const int bound = pixels / cells;
    const int below = pixels / (cells + 2);
    least = least == 0 || least <= below ? bound : std::min(least, bound);
  };
  tighten(width_, columns, width_px);
  tighten(height_, rows, height_px);
}

int StripesShown(int samples, PictureShape shape) {
  if (samples <= 0) return 0;
  int shown = 0;
  int last = -1;
  for (int s = 0; s < samples; ++s) {
    const int column = static_cast<int>((2LL * s + 1) * shape.width / (2LL * samples));
    if (column >= shape.columns) break;
    if (column != last) ++shown;
    last = column;
  }
  return shown;
}

PictureLayout LayOutImage(const WindowCells& window, PixelMethod method, PictureShape shape) {
  int cell_w = window.cell_width_px;
  int cell_h = window.cell_height_px;
  if (!IsSaneCell(cell_w, cell_h)) {
    cell_w = kGuessedCellWidthPx;
    cell_h = kGuessedCellHeightPx;
  }
  const int columns = std::clamp(window.columns, 1, kMaxPictureColumns);
  const int rows = std::clamp(window.rows, 1, kMaxPictureRows);
  const int free_rows = method.keep_last_row ? rows - 1 : rows;
  PictureLayout layout = FitImage(columns, free_rows, cell_w, cell_h, method, shape);
  if (layout.stripes < shape.columns && rows > 1) {
    // The note takes the last row; an image that keeps it free loses nothing.
    if (!method.keep_last_row) layout = FitImage(columns, rows - 1, cell_w, cell_h, method, shape);
    layout.note_row = rows - 1;
    layout.needed_columns = CeilDiv(shape.width, cell_w);
    layout.needed_rows =
        CeilDiv(FullHeightPx(shape.width), cell_h) + (method.keep_last_row ? 1 : 0);
  }
  return layout;
}

PictureLayout LayOutCells(const WindowCells& window, int samples_per_cell, PictureShape shape,
                          bool approximate) {
  samples_per_cell = std::max(samples_per_cell, 1);
  int cell_w = window.cell_width_px;
  int cell_h = window.cell_height_px;
  if (!IsSaneCell(cell_w, cell_h)) {
    cell_w = 1;
    cell_h = 2;
  }
  auto fit = [&](int rows) {
    PictureLayout layout;
    layout.cells = FitCells(window.columns, rows, cell_w, cell_h);
    layout.stripes = StripesShown(layout.cells.width * samples_per_cell, shape);
    return layout;
  };
  const int rows = std::clamp(window.rows, 0, kMaxPictureRows);
  PictureLayout layout = fit(rows);
  if ((layout.stripes < shape.columns || approximate) && rows > 1) {
    layout = fit(rows - 1);
    layout.note_row = rows - 1;
  }
  if (layout.stripes < shape.columns && layout.note_row >= 0) {
    layout.needed_columns = CeilDiv(shape.width, samples_per_cell);
    const double columns_per_row =
        static_cast<double>(cell_h) / cell_w * kAspectWidth / kAspectHeight;
    // From the rows a 4:3 of that width takes, down as many as whole
    // cells' rounding asks.
    int needed = static_cast<int>(std::ceil(layout.needed_columns / columns_per_row - 1e-9));
    for (int more = 0; more < 8; ++more, ++needed) {
      const Area area = FitCells(layout.needed_columns, needed, cell_w, cell_h);
      if (StripesShown(area.width * samples_per_cell, shape) >= shape.columns) break;
    }
    // The colours' note keeps its row in that window too.
    layout.needed_rows = approximate ? needed + 1 : needed;
  }
  return layout;
}

std::string StripesNote(const PictureLayout& layout, int columns, bool approximate) {
  // CP437: 0x84 a-umlaut, 0x94 o-umlaut, 0x86 a-ring, 0xF7 almost equal. A
  // narrow window gets a short form, which still names the size that shows
  // them all.
  if (layout.stripes >= kCardShape.columns) {
    const std::string forms[] = {
        "F\x84rgerna \x84r de n\x84rmaste terminalen kan visa, inte palettens egna",
        "F\x84rgerna \x84r bara ungef\x84rliga",
        "\xF7 f\x84rger",
    };
    return LongestFitting(forms, columns);
  }
  const std::string shown = std::to_string(layout.stripes);
  const std::string needed =
      std::to_string(layout.needed_columns) + "x" + std::to_string(layout.needed_rows);
  if (approximate) {
    const std::string forms[] = {
        shown + " av 256 f\x84rger syns, ungef\x84rliga; alla syns i ett f\x94nster p\x86 " +
            needed + " tecken",
        shown + " av 256 f\x84rger, ungef\x84rliga; alla i " + needed,
        shown + "/256 \xF7, " + needed,
    };
    return LongestFitting(forms, columns);
  }
  const std::string forms[] = {
      shown + " av 256 f\x84rger syns; alla syns i ett f\x94nster p\x86 " + needed + " tecken",
      shown + " av 256 f\x84rger; alla i " + needed,
      shown + "/256, " + needed,
  };
  return LongestFitting(forms, columns);
}

std::string ColumnsNote(const PictureLayout& layout, int columns, int width, bool approximate) {
  if (layout.stripes >= width) {
    const std::string forms[] = {
        "The colours are the nearest the terminal can show, not the palette's own",
        "The colours are approximate",
        "~colours",
    };
    return LongestFitting(forms, columns);
  }
  const std::string shown = std::to_string(layout.stripes) + " of " + std::to_string(width);
  const std::string needed =
      std::to_string(layout.needed_columns) + "x" + std::to_string(layout.needed_rows);
  const std::string short_form = std::to_string(layout.stripes) + "/" + std::to_string(width);
  if (approximate) {
    const std::string forms[] = {
        shown + " columns show, in approximate colours; a window of " + needed + " cells shows all",
        shown + " columns, approximate colours; all in " + needed,
        short_form + " ~, " + needed,
    };
    return LongestFitting(forms, columns);
  }
  const std::string forms[] = {
      shown + " columns show; a window of " + needed + " cells shows all",
      shown + " columns; all in " + needed,
      short_form + ", " + needed,
  };
  return LongestFitting(forms, columns);
}

}  // namespace qp
