/*
 * Turns a picture of palette indices into escape text that draws it over character cells, and
 * holds the colour and sampling arithmetic for that. EncodeCellFrame prepares the colour text of
 * all 256 indices, then for each cell picks source pixels through SourceColumn and SourceRow and
 * writes colours only where they change along the row. The colour mode decides what an index
 * becomes: its RGB value, the nearest fixed xterm colour, or the index itself. That last mode
 * shows the right colours only after SetPaletteEntries' text has reached the terminal;
 * PutBackPaletteEntries makes the text that undoes it.
 */
#include "viewer/cells.h"

#include <algorithm>
#include <array>
#include <limits>

#include "console/escapes.h"
#include "palette/rgb.h"
#include "viewer/picture.h"

namespace qp {

namespace {

constexpr std::string_view kLeftHalfBlock = "\xE2\x96\x8C";  // U+258C in UTF-8

// Entry 0 of the table below is colour 16, so this is added to a table index and taken off a
// colour number.
constexpr int kXtermFirstFixed = 16;

// Colours 16..255 of xterm: the 6x6x6 cube, then 24 greys.
constexpr std::array<Rgb, 240> MakeXtermTable() {
  constexpr std::array<std::uint8_t, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};
  std::array<Rgb, 240> table{};
  int n = 0;
  for (int r = 0; r < 6; ++r) {
    for (int g = 0; g < 6; ++g) {
      // Blue runs fastest, so a cube colour is 16 + 36r + 6g + b: pure red (5, 0, 0) is 196.
      for (int b = 0; b < 6; ++b) table[n++] = {kCubeLevels[r], kCubeLevels[g], kCubeLevels[b]};
    }
  }
  for (int i = 0; i < 24; ++i) {
    // The greys run from 8 to 238; black and white come from the cube.
    const auto grey = static_cast<std::uint8_t>(8 + 10 * i);
    table[n++] = {grey, grey, grey};
  }
  return table;
}

constexpr std::array<Rgb, 240> kXtermColours = MakeXtermTable();

// The SGR parameters that set one colour as foreground (38) or background (48).
std::string ColourParameters(int layer, const Rgb& colour, CellColours mode) {
  // Pure red as foreground gives "38;2;255;0;0" here and "38;5;196" below.
  if (mode == CellColours::kTrueColour) {
    return std::to_string(layer) + ";2;" + std::to_string(colour.red) + ";" +
           std::to_string(colour.green) + ";" + std::to_string(colour.blue);
  }
  return std::to_string(layer) + ";5;" +
         std::to_string(NearestXterm256(colour.red, colour.green, colour.blue));
}

std::string IndexParameters(int layer, int index) {
  return std::to_string(layer) + ";5;" + std::to_string(index);
}

std::string TwoHexDigits(std::uint8_t level) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  return {kDigits[level >> 4], kDigits[level & 0xF]};
}

}  // namespace

std::string SetPaletteEntries(const ColourTable& palette) {
  // One sequence for all: urxvt takes a list of index and colour pairs.
  std::string out = "\x1b]4";
  for (int i = 0; i < static_cast<int>(palette.size()); ++i) {
    const Rgb& c = palette[i];
    out += ";" + std::to_string(i) + ";rgb:" + TwoHexDigits(c.red) + "/" + TwoHexDigits(c.green) +
           "/" + TwoHexDigits(c.blue);
  }
  // BEL ends the sequence; without it the terminal would take the text that follows as part of it.
  out += "\a";
  return out;
}

// A colour's place in the list is its entry number, so a gap closed up would shift all later ones.
// Each string goes out unchanged.
std::string PutBackPaletteEntries(const std::vector<std::string>& colours) {
  if (colours.empty()) return {};
  std::string out = "\x1b]4";
  for (std::size_t i = 0; i < colours.size(); ++i)
    out += ";" + std::to_string(i) + ";" + colours[i];
  out += "\a";
  return out;
}

std::uint8_t NearestXterm256(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  int best = 0;
  long best_distance = std::numeric_limits<long>::max();
  for (int i = 0; i < static_cast<int>(kXtermColours.size()); ++i) {
    const long distance = DistanceSquared(kXtermColours[i], {red, green, blue});
    // Strictly less, so a tie keeps the lower number, a cube colour before a grey.
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  return static_cast<std::uint8_t>(best + kXtermFirstFixed);
}

bool AllXterm256(const ColourTable& colours) {
  return std::all_of(colours.begin(), colours.end(), [](const Rgb& c) {
    return kXtermColours[NearestXterm256(c.red, c.green, c.blue) - kXtermFirstFixed] == c;
  });
}

// Centre of the sample in integers: with 80 samples over 320 columns, sample 0 reads column 2 and
// sample 79 column 318. The width must be at least 1, or the clamp's bounds cross.
int SourceColumn(int sample, int samples, int width) {
  samples = std::max(samples, 1);
  const long long column = (2LL * sample + 1) * width / (2LL * samples);
  return static_cast<int>(std::clamp<long long>(column, 0, width - 1));
}

int SourceRow(int row, int rows, int height) {
  rows = std::max(rows, 1);
  const long long source = (2LL * row + 1) * height / (2LL * rows);
  return static_cast<int>(std::clamp<long long>(source, 0, height - 1));
}

std::string EncodeCellFrame(const Vga& vga, const Area& area, CellColours colours,
                            CellGlyphs glyphs) {
  return EncodeCellFrame(PictureOf(vga), area, colours, glyphs);
}

std::string EncodeCellFrame(const IndexedPicture& picture, const Area& area, CellColours colours,
                            CellGlyphs glyphs) {
  const int columns = std::max(area.width, 1);
  const int rows = std::max(area.height, 1);
  // Terminal addresses count from 1, the area from 0.
  const std::string column_part = ";" + std::to_string(area.left + 1) + "H";
  const ColourTable& palette = picture.palette;
  // Each palette entry's SGR text is made once per frame, not per cell.
  std::array<std::string, 256> foreground, background;
  for (int i = 0; i < 256; ++i) {
    if (colours == CellColours::kPaletteEntries) {
      foreground[i] = IndexParameters(38, i);
      background[i] = IndexParameters(48, i);
    } else {
      foreground[i] = ColourParameters(38, palette[i], colours);
      background[i] = ColourParameters(48, palette[i], colours);
    }
  }
  const bool halves = glyphs == CellGlyphs::kHalfBlocks;
  // With 80 columns there are 160 samples, and cell 0 shows source columns 1 and 3.
  const int across = halves ? 2 * columns : columns;
  std::string out;
  // Only a starting size; the string grows if the colours change more often.
  out.reserve(static_cast<std::size_t>(columns) * rows * 24);
  const std::uint8_t* pixels = picture.indices.data();
  for (int row = 0; row < rows; ++row) {
    // The column spelled out: a row address reads the same in every row.
    out += esc::kCsi;
    out += std::to_string(area.top + row + 1) + column_part;
    const std::uint8_t* source =
        pixels + static_cast<std::size_t>(SourceRow(row, rows, picture.height)) * picture.width;
    // No index is -1, so the first cell of a row sets its colours whatever the row before left
    // behind.
    int shown_fg = -1, shown_bg = -1;
    for (int column = 0; column < columns; ++column) {
      // Without half blocks only the background shows: fg stays as it is.
      const int left = halves ? source[SourceColumn(2 * column, across, picture.width)] : shown_fg;
      const int right = halves ? source[SourceColumn(2 * column + 1, across, picture.width)]
                               : source[SourceColumn(column, across, picture.width)];
      if (left != shown_fg || right != shown_bg) {
        out += esc::kCsi;
        // With blanks, left equals shown_fg throughout, which also keeps -1 from being used as an
        // index here.
        if (left != shown_fg) out += foreground[left];
        if (left != shown_fg && right != shown_bg) out += ';';
        if (right != shown_bg) out += background[right];
        out += 'm';
        shown_fg = left;
        shown_bg = right;
      }
      if (halves) {
        out += kLeftHalfBlock;
      } else {
        out += ' ';
      }
    }
  }
  // Otherwise text written next would take on the last cell's colours.
  out += esc::kResetAttributes;
  return out;
}

}  // namespace qp
