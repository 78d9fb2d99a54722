/*
 * Makes the smaller levels of a texture from its full-size indices, and readies pictures to become
 * textures. MakeMipLevels cuts level 0 into squares and has one SquareReducer choose an index for
 * each, deciding first between hole, glowing and ordinary, then searching for the nearest colour
 * of that kind. TextureOfImage sets the rule from the texture's name and runs this on a picture's
 * indices.
 */
#include "images/mip_levels.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "images/texture_names.h"

namespace qp {

namespace {

// Running totals of the colours in a square. Mean rounds to nearest, halves up: 5 over 2 pixels
// gives (5 + 1) / 2 = 3. It divides by count, so callers make sure that at least one colour was
// added.
struct Sum {
  int count = 0;
  int red = 0, green = 0, blue = 0;

  void Add(const Rgb& c) {
    ++count;
    red += c.red;
    green += c.green;
    blue += c.blue;
  }
  Rgb Mean() const {
    const auto mean = [&](int total) {
      return static_cast<std::uint8_t>((total + count / 2) / count);
    };
    return {mean(red), mean(green), mean(blue)};
  }
};

// The index in [first, last] nearest to `colour` (squared RGB distance, the
// lowest index among equals).
std::uint8_t NearestIn(const Palette& palette, Rgb colour, int first, int last) {
  // The strict comparison below keeps the lowest index among equals, and an exact match ends the
  // search early.
  int best = first;
  long best_distance = std::numeric_limits<long>::max();
  for (int i = first; i <= last; ++i) {
    const long distance = DistanceSquared(ColourOf(palette, i), colour);
    if (distance < best_distance) {
      best = i;
      best_distance = distance;
      if (distance == 0) break;
    }
  }
  return static_cast<std::uint8_t>(best);
}

// Chooses one index for a square of level 0 pixels. It holds the palette by reference, so the
// palette must outlive it.
class SquareReducer {
 public:
  SquareReducer(const Palette& palette, const MipRule& rule)
      : palette_(palette), rule_(rule), ordinary_(palette, OrdinaryTargets(rule)) {
    // With 32 fullbrights the glowing range is 224 to 255, or 224 to 254 when 255 means a hole. It
    // may be empty, which Reduce checks before searching it.
    first_fullbright_ = 256 - rule.fullbrights;
    last_fullbright_ = rule.transparent ? 254 : 255;
  }

  std::uint8_t Reduce(const MipTexture& t, int x0, int y0, int side) {
    Sum ordinary, glowing;
    int holes = 0;
    for (int y = y0; y < y0 + side; ++y) {
      const std::uint8_t* row = t.levels[0].data() + static_cast<std::size_t>(y) * t.width;
      for (int x = x0; x < x0 + side; ++x) {
        const std::uint8_t index = row[x];
        if (rule_.transparent && index == kTransparentIndex) {
          ++holes;
        } else if (IsFullbright(index, rule_)) {
          glowing.Add(ColourOf(palette_, index));
        } else {
          ordinary.Add(ColourOf(palette_, index));
        }
      }
    }
    // Holes win only with more than half: in a 2x2 square three make a hole, two do not.
    if (2 * holes > side * side) return kTransparentIndex;
    // Glow wins ties among the opaque pixels: two glowing and two ordinary stay glowing, and only
    // the glowing colours enter the mean. One glowing with two ordinary fails (2 < 3), so all
    // three are averaged into an ordinary colour.
    if (glowing.count > 0 && 2 * glowing.count >= glowing.count + ordinary.count &&
        first_fullbright_ <= last_fullbright_) {
      return Nearest(glowing.Mean(), true);
    }
    Sum all = ordinary;
    all.count += glowing.count;
    all.red += glowing.red;
    all.green += glowing.green;
    all.blue += glowing.blue;
    if (all.count == 0) return kTransparentIndex;  // unreachable: holes <= half
    return Nearest(all.Mean(), false);
  }

 private:
  // Means repeat across a texture: each is searched for once.
  std::uint8_t Nearest(Rgb colour, bool glowing) {
    // The flag in bit 24 keeps the two searches apart, as one mean can have a different answer in
    // each: glowing (16, 32, 48) has key 0x01102030.
    const std::uint32_t key = (std::uint32_t{glowing} << 24) | (std::uint32_t{colour.red} << 16) |
                              (std::uint32_t{colour.green} << 8) | colour.blue;
    const auto known = found_.find(key);
    if (known != found_.end()) return known->second;
    const std::uint8_t index =
        glowing ? NearestIn(palette_, colour, first_fullbright_, last_fullbright_)
                : ordinary_.Nearest(colour);
    found_.emplace(key, index);
    return index;
  }

  static RemapOptions OrdinaryTargets(const MipRule& rule) {
    RemapOptions options;
    options.metric = rule.metric;
    options.fullbrights = rule.fullbrights;
    options.fullbright_pixels = FullbrightPixels::kNone;
    return options;
  }

  const Palette& palette_;
  MipRule rule_;
  ColourMatcher ordinary_;  // the search remap makes, among the ordinary colours
  int first_fullbright_;
  int last_fullbright_;
  // Valid only for this palette and rule; it is shared by all levels of one MakeMipLevels call.
  std::unordered_map<std::uint32_t, std::uint8_t> found_;
};

}  // namespace

// Each level is made from level 0, not from the level above, so rounding does not build up. At
// level 2 the side is 4, and pixel (3, 1) covers columns 12 to 15 and rows 4 to 7. Level 0 and the
// sizes must be set before the call.
void MakeMipLevels(MipTexture& texture, const Palette& palette, const MipRule& rule) {
  SquareReducer reducer(palette, rule);
  for (int k = 1; k < kMipLevels; ++k) {
    const int width = LevelWidth(texture, k), height = LevelHeight(texture, k);
    const int side = 1 << k;
    std::vector<std::uint8_t>& level = texture.levels[k];
    level.assign(static_cast<std::size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        level[static_cast<std::size_t>(y) * width + x] =
            reducer.Reduce(texture, x * side, y * side, side);
      }
    }
  }
}

MipTexture TextureOfImage(std::string name, IndexedImage image, const Palette& palette,
                          const RemapOptions& options) {
  MipTexture texture;
  MipRule rule;
  rule.fullbrights = options.fullbrights;
  rule.metric = options.metric;
  // Read from `name` before the next line moves it away.
  rule.transparent = KindOfTexture(name).transparent;
  texture.name = std::move(name);
  texture.width = image.width;
  texture.height = image.height;
  texture.levels[0] = std::move(image.indices);
  MakeMipLevels(texture, palette, rule);
  return texture;
}

// Rounds both sides up to multiples of 16 (17 becomes 32, 16 stays) and fills the new columns and
// rows by repeating the last ones.
RgbaImage PadToTextureSize(const RgbaImage& image) {
  RgbaImage padded;
  padded.width = (image.width + 15) / 16 * 16;
  padded.height = (image.height + 15) / 16 * 16;
  padded.rgba.resize(static_cast<std::size_t>(padded.width) * padded.height * 4);
  for (int y = 0; y < padded.height; ++y) {
    const int from_y = std::min(y, image.height - 1);
    for (int x = 0; x < padded.width; ++x) {
      const int from_x = std::min(x, image.width - 1);
      const std::size_t from = (static_cast<std::size_t>(from_y) * image.width + from_x) * 4;
      const std::size_t to = (static_cast<std::size_t>(y) * padded.width + x) * 4;
      for (int c = 0; c < 4; ++c) padded.rgba[to + c] = image.rgba[from + c];
    }
  }
  return padded;
}

}  // namespace qp
