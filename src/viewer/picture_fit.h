// Where the 320x200 picture goes in a terminal window, as a VGA monitor
// showed it: stretched to the tube's 4:3 (each pixel 1.2 times as tall as
// wide), as large as the window allows, centred. Any other picture is laid
// out the same way, stretched to 4:3 whatever its size.
//
// Every size a terminal reports is believed only up to a sane window: what
// a reply can make the viewer build or send stays a few MiB at most.
#pragma once

#include <string>

namespace qp {

// The largest picture built, in pixels and in character cells.
inline constexpr int kMaxPictureWidthPx = 3200;
inline constexpr int kMaxPictureHeightPx = 2400;
inline constexpr int kMaxPictureColumns = 480;
inline constexpr int kMaxPictureRows = 180;
// Larger cells than this are a terminal's mistake.
inline constexpr int kMaxCellPx = 256;

// A rectangle in pixels or in cells, 0-based from the window's top-left.
struct Area {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const Area&) const = default;
};

// The largest 4:3 area in a window of width x height pixels, centred.
// Nothing (width or height 0) when the window is empty.
Area FitPixels(int width_px, int height_px);

// The 4:3 area as whole cells of cell_width x cell_height pixels in a
// window of columns x rows, centred; as close to 4:3 as the cell shape
// allows. A cell of unknown size is taken to be twice as tall as wide.
Area FitCells(int columns, int rows, int cell_width_px, int cell_height_px);

// The picture being laid out: its width in pixels, and how many of its
// columns from the left have to show for it to be whole. The card's
// picture is 320 wide, of which the 256 stripes matter.
struct PictureShape {
  int width = 320;
  int columns = 256;
  bool operator==(const PictureShape&) const = default;
};
inline constexpr PictureShape kCardShape{};
// Any other picture: all of its columns matter.
inline constexpr PictureShape ShapeOfWidth(int width) { return {width, width}; }

// How many of the shape's columns a picture `samples` wide shows, when each
// sample takes the picture column at its centre.
int StripesShown(int samples, PictureShape shape = kCardShape);

// A window as the viewer sees it: cells, and the size of one cell in pixels
// (0 when nobody said).
struct WindowCells {
  int columns = 80;
  int rows = 25;
  int cell_width_px = 0;
  int cell_height_px = 0;
};

// The cell's size in pixels, from the window sizes seen. A window's pixels
// are its cells, a border and, after a free resize (as tiling window
// managers make it), the slack of less than a cell that no cell fills:
// pixels over cells overstates the cell by a pixel or more wherever border
// and slack outnumber the cells. The font stays as the window changes, so
// every size bounds the cell from above and the least bound is kept (exact
// once a size seen was whole cells, as a terminal's first window is). A
// size too large for that cell, even with border and slack of two cells,
// is a new font, and the count starts again.
class CellMeasure {
 public:
  // A window of columns x rows cells, width x height pixels (0: unknown).
  void See(int columns, int rows, int width_px, int height_px);
  // 0 until a size with pixels was seen.
  int width_px() const { return width_; }
  int height_px() const { return height_; }

 private:
  int width_ = 0, height_ = 0;
};

// How an image method draws: in terminal pixels, keeping the last row free
// or not (a sixel image reaching it scrolls the window), within the largest
// image the terminal shows (0: it did not say).
struct PixelMethod {
  bool keep_last_row = false;
  int max_width_px = 0;
  int max_height_px = 0;
};

struct PictureLayout {
  Area cells;           // the cells the picture lies in (cells: exactly them)
  int offset_x_px = 0;  // where in its first cell the picture starts (images)
  int offset_y_px = 0;
  int width_px = 0;  // the picture's size in terminal pixels (images)
  int height_px = 0;
  int stripes = 256;  // how many of the shape's columns show (the card's stripes)
  // When some are missing: the row that says so, and the window that would
  // show them all.
  int note_row = -1;
  int needed_columns = 0;
  int needed_rows = 0;
};

// The picture as an image: the largest 4:3 picture in the window's pixels
// and the method's limit, centred in the window.
PictureLayout LayOutImage(const WindowCells& window, PixelMethod method,
                          PictureShape shape = kCardShape);
// The picture in cells, `samples_per_cell` picture columns each (2 with half
// blocks, the cell's width in pixels for an image stretched over them).
// `approximate`: the cells cannot show the picture's own colours, and the
// last row is kept for the note that says so even where every column shows.
PictureLayout LayOutCells(const WindowCells& window, int samples_per_cell,
                          PictureShape shape = kCardShape, bool approximate = false);

// The note's text (CP437) for a window `columns` wide: how many stripes
// show, and the window that shows all; and that the colours are only the
// nearest the terminal shows, where they are.
std::string StripesNote(const PictureLayout& layout, int columns, bool approximate = false);
// The same for any other picture `width` columns wide, in the command
// line's English.
std::string ColumnsNote(const PictureLayout& layout, int columns, int width,
                        bool approximate = false);

}  // namespace qp
