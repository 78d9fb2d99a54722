// Pictures into a palette: every pixel gets the index of its nearest
// palette colour, found exactly (never an approximate search).
//
// The rules a Quake picture needs hold whatever else is asked:
//  * a pixel whose colour is exactly a palette colour keeps that index (the
//    lowest when the palette holds the colour twice), dithered or not;
//  * no pixel becomes a fullbright (the last `fullbrights` colours, which
//    every engine draws unlit) unless FullbrightPixels allows it;
//  * index 255 is transparency: pixels with alpha below the threshold get
//    it, and no other pixel ever does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "images/image.h"
#include "palette/colour_space.h"
#include "palette/formats/palette_file.h"

namespace qp {

// Which pixels may become fullbrights.
enum class FullbrightPixels {
  kExact,  // only those exactly a fullbright's colour (the default)
  kNone,   // none: a fullbright's colour gets its nearest ordinary colour
  kAny,    // fullbrights are ordinary targets
};

enum class Dither {
  kNone,
  kFloydSteinberg,  // error diffusion, serpentine, in linear light
  kOrdered,         // an 8x8 Bayer pattern
};

inline constexpr int kDefaultAlphaThreshold = 128;

struct RemapOptions {
  ColourMetric metric = ColourMetric::kRgb;
  int fullbrights = 32;  // the last N colours, as the colormap has them
  FullbrightPixels fullbright_pixels = FullbrightPixels::kExact;
  // Pixels with alpha below this become index 255; 0: every pixel is opaque.
  int alpha_threshold = kDefaultAlphaThreshold;
  Dither dither = Dither::kNone;
  double strength = 1.0;  // of the dither, 0 to 1
  int threads = 0;        // for one picture; 0: every core
};

// What a remap did.
struct RemapStats {
  std::uint64_t pixels = 0;
  std::uint64_t changed = 0;      // opaque pixels shown in a colour not their own
  std::uint64_t fullbright = 0;   // opaque pixels given a fullbright
  std::uint64_t transparent = 0;  // pixels given index 255 for their alpha
  RemapStats& operator+=(const RemapStats& other);
};

IndexedImage Remap(const RgbaImage& image, const Palette& palette, const RemapOptions& options,
                   RemapStats* stats = nullptr);
class ColourMatcher;
// The same with a search made for `palette` and `options` and kept from
// picture to picture on this thread (what it has learnt of the palette is
// worth more than the picture's own search when pictures are small). Other
// threads, when options.threads allows them, share what it learns.
IndexedImage Remap(const RgbaImage& image, const Palette& palette, const RemapOptions& options,
                   ColourMatcher& matcher, RemapStats* stats = nullptr);

// The search Remap makes, for code that maps colours of its own (a mip
// level's averages). It keeps what it has learnt of the palette between
// calls: one object to a thread.
class ColourMatcher {
 public:
  ColourMatcher(const Palette& palette, const RemapOptions& options);
  ~ColourMatcher();
  ColourMatcher(ColourMatcher&&) noexcept;
  ColourMatcher& operator=(ColourMatcher&&) noexcept;

  // The same search for another thread, sharing what either learns of
  // squared RGB from then on: the two may be used at once. Safe while this
  // one is in use.
  ColourMatcher ForAnotherThread() const;

  // The index an opaque pixel of `colour` gets without dither.
  std::uint8_t Match(Rgb colour);
  // Match for `count` pixels of RGBA into `indices`, 255 for each whose
  // alpha is below `alpha_threshold`; what they add to the figures.
  RemapStats MatchPixels(const std::uint8_t* rgba, std::size_t count, int alpha_threshold,
                         std::uint8_t* indices);
  // The lowest index below 255 whose colour is exactly `colour` and that
  // the fullbright rule lets a pixel keep; -1 when there is none.
  int Exact(Rgb colour) const;
  // The nearest of the indices a pixel not exactly in the palette may get
  // (the ordinary colours, or all but 255 when fullbrights are targets).
  std::uint8_t Nearest(Rgb colour);

  // Whether `index` is one of the fullbrights.
  bool IsFullbright(int index) const;

  struct State;

 private:
  explicit ColourMatcher(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace qp
