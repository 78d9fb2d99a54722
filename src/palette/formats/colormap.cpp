/*
 * Builds a light table of 64 rows by 256 colours, stores and loads it as a file, counts where it
 * grows brighter downwards and shows it as a picture. MakeColormap checks the options, then fills
 * the table a column at a time: the last `fullbrights` colours keep their index, and the others go
 * to one Chooser that has measured the palette beforehand. The Chooser gets each row's target from
 * ShadeForRow or IdealShade and picks the nearest entry row by row, or with `smooth` the cheapest
 * path down all the rows at once.
 */
#include "palette/formats/colormap.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "palette/colour_space.h"

namespace qp {

namespace {

constexpr int kLastRow = kColormapRows - 1;
// id's tool never picks the transparent colour.
constexpr int kIdCandidates = kPaletteColours - 1;
// Marks an entry that may not be picked. Adding a finite cost leaves it infinite, so a path
// through such an entry cannot beat a finite one.
constexpr double kUnreachable = std::numeric_limits<double>::infinity();

// In the order of ColormapStyle: StyleName indexes this by the enum's value and StyleNamed casts
// the position back.
constexpr std::array<std::string_view, 3> kStyleNames = {"community", "id", "overbright"};

bool IdSearch(ColormapStyle style) { return style != ColormapStyle::kCommunity; }

int CandidatesOf(ColormapStyle style) { return IdSearch(style) ? kIdCandidates : kPaletteColours; }

// id's row 0 is the palette itself, whatever the nearest entries are.
bool IsIdentityRow(ColormapStyle style, int row) { return style == ColormapStyle::kId && row == 0; }

// id's factor for a row, in single precision as its tool computes it.
float IdFactor(const ColormapOptions& options, int row) {
  // The arithmetic stays in float and in this order. Double precision or a regrouped product could
  // move a component across a rounding boundary and change the entry picked. Both formulas reach 0
  // at row 63; row 0 gives 1 for id and `range` for overbright.
  const float last = static_cast<float>(kLastRow);
  if (options.style == ColormapStyle::kId) return 1.0f - static_cast<float>(row) / last;
  const float range = static_cast<float>(options.range);
  return range - range * static_cast<float>(row) / last;
}

int IdComponent(std::uint8_t v, float factor) {
  // The product is rounded to float before the half is added in double. A component of 255 at
  // factor 2 gives 510, which is kept as it is.
  const float product = static_cast<float>(v) * factor;
  // Half up (toward zero below -0.5), as the tables it must match round.
  // NOLINTNEXTLINE(bugprone-incorrect-roundings)
  return static_cast<int>(static_cast<double>(product) + 0.5);
}

int CommunityComponent(std::uint8_t v, int row) {
  // The sum is v * 32 + 16 at row 31, which shifts back to exactly v. At row 0 a component of 100
  // gives 6316 >> 5 = 197, and 200 gives 394, held at 255.
  return std::min(255, (v * (kLastRow - row) + 16) >> 5);
}

long DistanceTo(const ShadedColour& target, Rgb candidate) {
  // Targets may lie far above 255: at the greatest range, 16, a component reaches 4080 and the sum
  // about 50 million, which fits a 32-bit long even when IdNearest doubles it.
  const long dr = long{candidate.red} - target.red;
  const long dg = long{candidate.green} - target.green;
  const long db = long{candidate.blue} - target.blue;
  return dr * dr + dg * dg + db * db;
}

// The community generator's search: the lowest index at the least distance.
int NearestOfAll(const Palette& palette, const ShadedColour& target) {
  int best = 0;
  long best_distance = std::numeric_limits<long>::max();
  for (int i = 0; i < kPaletteColours; ++i) {
    // The strict comparison below is what lets the lowest index keep a tie.
    const long distance = DistanceTo(target, ColourOf(palette, i));
    if (distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

// id's search: index 0 stands until an entry is strictly nearer than twice
// the target's own magnitude, or than the best so far; an exact match ends it.
int IdNearest(const Palette& palette, const ShadedColour& target) {
  int best = 0;
  // For a target of (10, 0, 0) the distance to beat is 200. A black target starts at 0, so the
  // loop does not run and index 0 is returned whatever colour it holds.
  long best_distance = 2 * DistanceTo(target, Rgb{});
  for (int i = 0; i < kIdCandidates && best_distance != 0; ++i) {
    const long distance = DistanceTo(target, ColourOf(palette, i));
    if (distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

// What picking entries for one colour needs: the palette seen by the metric.
class Chooser {
 public:
  Chooser(const Palette& palette, const ColormapOptions& options)
      : palette_(palette), options_(options) {
    for (int i = 0; i < kPaletteColours; ++i) {
      // Worked out once per palette, as the searches use these values again for each colour and
      // row.
      oklab_[i] = ToOkLab(ColourOf(palette, i));
      luminance_[i] = RelativeLuminance(ColourOf(palette, i));
    }
    by_brightness_.resize(kPaletteColours);
    std::iota(by_brightness_.begin(), by_brightness_.end(), 0);
    std::stable_sort(by_brightness_.begin(), by_brightness_.end(),
                     [&](int a, int b) { return luminance_[a] < luminance_[b]; });
    // Where each run of equally bright entries starts in that order.
    for (int at = 0; at < kPaletteColours; ++at) {
      // With luminances 0.1, 0.2, 0.2, 0.3 in order, the starts are 0, 1, 1, 3. SmoothColumn uses
      // them to treat equally bright entries alike, wherever the sort put them.
      const bool same =
          at > 0 && luminance_[by_brightness_[at]] == luminance_[by_brightness_[at - 1]];
      run_start_[at] = same ? run_start_[at - 1] : at;
    }
  }

  // The column of colour c, row 0 first.
  std::array<std::uint8_t, kColormapRows> Column(int c) const {
    return options_.smooth ? SmoothColumn(c) : NearestColumn(c);
  }

 private:
  std::array<std::uint8_t, kColormapRows> NearestColumn(int c) const {
    std::array<std::uint8_t, kColormapRows> column{};
    for (int row = 0; row < kColormapRows; ++row) {
      column[row] = static_cast<std::uint8_t>(Nearest(c, row));
    }
    return column;
  }

  int Nearest(int c, int row) const {
    if (IsIdentityRow(options_.style, row)) return c;
    const Rgb colour = ColourOf(palette_, c);
    // The RGB metric measures from the shade as computed, which may pass 255. OKLab measures from
    // the shade held to a byte, and without id's starting distance, so there the id styles differ
    // from community in their shades and in leaving out entry 255.
    if (options_.metric == ColourMetric::kRgb) {
      const ShadedColour target = ShadeForRow(options_, row, colour);
      return IdSearch(options_.style) ? IdNearest(palette_, target)
                                      : NearestOfAll(palette_, target);
    }
    const OkLab target = ToOkLab(IdealShade(options_, row, colour));
    int best = 0;
    double best_distance = kUnreachable;
    for (int i = 0; i < CandidatesOf(options_.style); ++i) {
      const double distance = DistanceSquared(target, oklab_[i]);
      if (distance < best_distance) {
        best = i;
        best_distance = distance;
      }
    }
    return best;
  }

  // How far each entry is from what colour c should look like in `row`.
  std::array<double, kPaletteColours> RowCosts(int c, int row) const {
    std::array<double, kPaletteColours> costs;
    // Entries outside the style's candidates keep this cost, such as 255 in the id and overbright
    // styles.
    costs.fill(kUnreachable);
    if (IsIdentityRow(options_.style, row)) {
      // With one reachable entry in row 0, each finite path has to start at the colour itself.
      costs[c] = 0;
      return costs;
    }
    const Rgb colour = ColourOf(palette_, c);
    const ShadedColour shade = ShadeForRow(options_, row, colour);
    const OkLab target = ToOkLab(IdealShade(options_, row, colour));
    for (int i = 0; i < CandidatesOf(options_.style); ++i) {
      // Plain distances in both metrics: the smooth rule uses neither id's starting distance nor
      // its early stop.
      costs[i] = options_.metric == ColourMetric::kRgb
                     ? static_cast<double>(DistanceTo(shade, ColourOf(palette_, i)))
                     : DistanceSquared(target, oklab_[i]);
    }
    return costs;
  }

  // The least total cost down the rows with no row brighter than the one
  // above: for each row and entry, the best path ending there, whose
  // previous entry is the cheapest of those at least as bright.
  std::array<std::uint8_t, kColormapRows> SmoothColumn(int c) const {
    // came_from[row][i] is the entry chosen in the row above when the path stands at entry i in
    // `row`. Row 0 has no predecessor and its slots go unused.
    std::vector<std::array<std::uint8_t, kPaletteColours>> came_from(kColormapRows);
    std::array<double, kPaletteColours> total{};
    total = RowCosts(c, 0);
    for (int row = 1; row < kColormapRows; ++row) {
      // The cheapest path among entries from order position `at` up.
      std::array<double, kPaletteColours + 1> best_from{};
      std::array<int, kPaletteColours + 1> best_entry{};
      // A sentinel past the brightest entry, so the scan below needs no special case for its first
      // step.
      best_from[kPaletteColours] = kUnreachable;
      best_entry[kPaletteColours] = 0;
      // A running minimum from the brightest entry down: totals of 5, 3, 9 in order of brightness
      // give 3, 3, 9. Equal totals go to the lower index, which the second half of the test sees
      // to, as brightness order is not index order.
      for (int at = kPaletteColours - 1; at >= 0; --at) {
        const int i = by_brightness_[at];
        const bool better = total[i] < best_from[at + 1] ||
                            (total[i] == best_from[at + 1] && i < best_entry[at + 1]);
        best_from[at] = better ? total[i] : best_from[at + 1];
        best_entry[at] = better ? i : best_entry[at + 1];
      }
      std::array<double, kPaletteColours> next = RowCosts(c, row);
      for (int at = 0; at < kPaletteColours; ++at) {
        const int i = by_brightness_[at];
        // Starts at the first entry of equal brightness, not at `at` itself; otherwise a step
        // between two equally bright entries would be allowed in one direction and barred in the
        // other.
        const int from = run_start_[at];
        next[i] += best_from[from];
        came_from[row][i] = static_cast<std::uint8_t>(best_entry[from]);
      }
      // Replaced after the whole row is done, because every entry of `next` builds on the totals
      // of the row above.
      total = next;
    }
    int last = 0;
    for (int i = 1; i < kPaletteColours; ++i) {
      if (total[i] < total[last]) last = i;
    }
    std::array<std::uint8_t, kColormapRows> column{};
    // The path is known from its end, so the column is filled from the bottom up by following
    // came_from.
    for (int row = kLastRow; row >= 0; --row) {
      column[row] = static_cast<std::uint8_t>(last);
      if (row > 0) last = came_from[row][last];
    }
    return column;
  }

  // References, not copies: the palette and the options must outlive the Chooser, as they do in
  // MakeColormap.
  const Palette& palette_;
  const ColormapOptions& options_;
  std::array<OkLab, kPaletteColours> oklab_{};
  std::array<double, kPaletteColours> luminance_{};
  // Entry numbers from darkest to brightest. run_start_ is indexed by position in this order, not
  // by entry number.
  std::vector<int> by_brightness_;
  std::array<int, kPaletteColours> run_start_{};
};

}  // namespace

std::string_view StyleName(ColormapStyle style) { return kStyleNames[static_cast<int>(style)]; }

std::optional<ColormapStyle> StyleNamed(std::string_view name) {
  // The match is exact, capitals included; an unknown name gives nullopt and is left to the
  // caller.
  for (std::size_t i = 0; i < kStyleNames.size(); ++i) {
    if (kStyleNames[i] == name) return static_cast<ColormapStyle>(i);
  }
  return std::nullopt;
}

void CheckColormapOptions(const ColormapOptions& options, Where where) {
  if (options.fullbrights < 0 || options.fullbrights >= kPaletteColours) {
    throw Failure(
        kInvalidNumber,
        "the number of fullbrights " + std::to_string(options.fullbrights) + " is outside 0..255",
        where);
  }
  // Written as a negated test so that NaN, which fails both comparisons, is refused too. The range
  // is checked for every style, though overbright alone uses it.
  if (!(options.range > 0.0 && options.range <= kMaxLightRange)) {
    throw Failure(kInvalidNumber, "the light range must be above 0 and at most 16", where);
  }
}

std::uint8_t NearestColour(const Palette& palette, int ordinary, Rgb colour) {
  int best = 0;
  // A negative distance means nothing has been compared yet, so entry 0 is taken first and ties
  // stay with the lowest index. With `ordinary` at 0 the answer is 0.
  long best_distance = -1;
  for (int i = 0; i < ordinary; ++i) {
    const long distance = DistanceSquared(ColourOf(palette, i), colour);
    if (best_distance < 0 || distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return static_cast<std::uint8_t>(best);
}

ShadedColour ShadeForRow(const ColormapOptions& options, int row, Rgb colour) {
  if (options.style == ColormapStyle::kCommunity) {
    return {CommunityComponent(colour.red, row), CommunityComponent(colour.green, row),
            CommunityComponent(colour.blue, row)};
  }
  const float factor = IdFactor(options, row);
  return {IdComponent(colour.red, factor), IdComponent(colour.green, factor),
          IdComponent(colour.blue, factor)};
}

Rgb IdealShade(const ColormapOptions& options, int row, Rgb colour) {
  const ShadedColour shade = ShadeForRow(options, row, colour);
  // Held to a byte because ToOkLab takes an Rgb: a shade of (510, 200, 0) becomes (255, 200, 0).
  const auto held = [](int v) { return ClampToByte(static_cast<long long>(v)); };
  return {held(shade.red), held(shade.green), held(shade.blue)};
}

Colormap MakeColormap(const Palette& palette, const ColormapOptions& options) {
  CheckColormapOptions(options);
  // With 32 fullbrights, colours 0 to 223 are shaded and 224 to 255 keep their index. The split
  // decides which columns are searched, not what they may pick: a shaded colour can still land on
  // a fullbright entry.
  const int ordinary = kPaletteColours - options.fullbrights;
  const Chooser chooser(palette, options);
  Colormap colormap{};
  for (int c = 0; c < kPaletteColours; ++c) {
    std::array<std::uint8_t, kColormapRows> column{};
    if (c >= ordinary) {
      column.fill(static_cast<std::uint8_t>(c));
    } else {
      column = chooser.Column(c);
    }
    // The table is stored row by row, so a column's entries lie 256 apart: colour 5 in row 2 is at
    // 517.
    for (int row = 0; row < kColormapRows; ++row) colormap[row * kPaletteColours + c] = column[row];
  }
  return colormap;
}

int BrightnessReversals(const Palette& palette, const Colormap& colormap, int fullbrights) {
  std::array<double, kPaletteColours> luminance{};
  for (int i = 0; i < kPaletteColours; ++i) luminance[i] = RelativeLuminance(ColourOf(palette, i));
  int reversals = 0;
  for (int c = 0; c < kPaletteColours - fullbrights; ++c) {
    for (int row = 1; row < kColormapRows; ++row) {
      // The comparison adds 1 or 0. Equal brightness does not count, so a column that keeps one
      // index adds nothing.
      reversals += luminance[colormap[row * kPaletteColours + c]] >
                   luminance[colormap[(row - 1) * kPaletteColours + c]];
    }
  }
  return reversals;
}

std::string WriteColormap(const Colormap& colormap, int fullbrights, bool with_count) {
  std::string out(reinterpret_cast<const char*>(colormap.data()), colormap.size());
  // One byte holds the count, which fits for the 0 to 255 that CheckColormapOptions allows.
  if (with_count) out += static_cast<char>(fullbrights);
  return out;
}

ColormapFile ReadColormap(std::string_view bytes) {
  if (bytes.size() != kColormapSize && bytes.size() != kColormapFileSize) {
    throw Failure(kInvalidData, "expected a colormap of 16384 or 16385 bytes, the file has " +
                                    std::to_string(bytes.size()));
  }
  ColormapFile file;
  for (std::size_t i = 0; i < kColormapSize; ++i) file.table[i] = ByteAt(bytes, i);
  // Without the extra byte `count` stays empty, which callers can tell apart from a stored count
  // of 0.
  if (bytes.size() == kColormapFileSize) file.count = ByteAt(bytes, kColormapSize);
  return file;
}

IndexedPicture ColormapPicture(const Colormap& colormap, const Palette& palette) {
  // The table's rows already lie in picture order, 256 entries to a row, so it is copied as the
  // pixels without rearranging.
  IndexedPicture picture{{kPaletteColours, kColormapRows, {colormap.begin(), colormap.end()}}, {}};
  for (int i = 0; i < kPaletteColours; ++i) picture.palette[i] = ColourOf(palette, i);
  return picture;
}

}  // namespace qp
