/*
 * Builds one 256-entry table from old index to new, then rewrites the pixels of a lump through it.
 * MovePalette does the costly colour search, so its result can serve any number of lumps moved
 * between the same two palettes. RepaletteLump picks the treatment by the lump's kind, since each
 * kind marks its holes differently, and changes the lump in place.
 */
#include "images/repalette.h"

#include <limits>

#include "images/miptex.h"
#include "images/qpic.h"
#include "images/texture_names.h"
#include "images/wad_pictures.h"
#include "palette/colour_space.h"

namespace qp {

namespace {

// The indices of `palette` in [first, last] nearest to each colour.
std::uint8_t NearestByCiede2000(const std::array<CieLab, 256>& to, const CieLab& colour, int first,
                                int last, double& error) {
  int best = first;
  error = std::numeric_limits<double>::max();
  for (int i = first; i <= last; ++i) {
    const double d = Ciede2000(colour, to[i]);
    // Strictly less, so of equally near colours the lowest index wins.
    if (d < error) {
      error = d;
      best = i;
    }
  }
  return static_cast<std::uint8_t>(best);
}

// Mean error over `pixels`, moving each in place; 255 kept when a hole.
double MovePixels(std::vector<std::uint8_t>& pixels, const PaletteMove& move, bool holes,
                  bool count) {
  double total = 0;
  for (std::uint8_t& p : pixels) {
    if (holes && p == 255) continue;
    // The error is looked up by the old index, so this must come before `p` is overwritten.
    if (count) total += move.error[p];
    p = move.index[p];
  }
  // Skipped holes still count in the divisor: errors of 3, 3 and 3 beside one hole give 9 / 4 =
  // 2.25.
  return pixels.empty() ? 0.0 : total / static_cast<double>(pixels.size());
}

}  // namespace

PaletteMove MovePalette(const Palette& from, const Palette& to, int fullbrights) {
  std::array<CieLab, 256> to_lab;
  for (int i = 0; i < 256; ++i) to_lab[i] = ToCieLab(ColourOf(to, i));
  const int first_fullbright = 256 - fullbrights;
  PaletteMove move;
  for (int i = 0; i < 256; ++i) {
    const CieLab colour = ToCieLab(ColourOf(from, i));
    const bool glows = i >= first_fullbright;
    // 255 is kept for holes; a fullbright goes to another fullbright.
    const int first = glows ? first_fullbright : 0;
    // With 32 fullbrights, 224 to 255 search 224 to 254 and the rest search 0 to 223. With just
    // one, 255 is the only fullbright there is, so it stays the target.
    const int last = glows ? (first_fullbright < 255 ? 254 : 255) : first_fullbright - 1;
    move.index[i] = NearestByCiede2000(to_lab, colour, first, last, move.error[i]);
  }
  return move;
}

std::optional<double> RepaletteLump(WadLump& lump, std::size_t index, const PaletteMove& move,
                                    const Palette& to) {
  const ArchivePicture picture = PictureOfLump(lump, index);
  switch (picture.kind) {
    case PictureKind::kPalette:
      lump.data.assign(reinterpret_cast<const char*>(to.data()), to.size());
      return std::nullopt;
    case PictureKind::kOther:
      return std::nullopt;
    case PictureKind::kRaw: {
      std::vector<std::uint8_t> pixels(lump.data.begin(), lump.data.end());
      // The console font's hole is index 0.
      double error = 0;
      for (std::uint8_t& p : pixels) {
        // Index 255 is no hole here and moves like the others.
        if (p == 0) continue;
        error += move.error[p];
        p = move.index[p];
      }
      lump.data.assign(pixels.begin(), pixels.end());
      return error / static_cast<double>(pixels.size());
    }
    case PictureKind::kPicture: {
      IndexedImage image = picture.image;
      const double error = MovePixels(image.indices, move, true, true);
      lump.data = EncodeQpic(image);
      return error;
    }
    case PictureKind::kTexture:
      break;
  }
  MipTexture texture = ReadMipTexture(lump.data, LumpPlace(index, lump.name));
  if (!texture.has_pixels()) return std::nullopt;
  // The texture's own name, not the lump's, decides whether 255 is a hole.
  const bool holes = KindOfTexture(texture.name).transparent;
  double error = 0;
  for (int k = 0; k < kMipLevels; ++k) {
    // Every level goes through the same table, but only level 0 is measured.
    const double level_error = MovePixels(texture.levels[k], move, holes, k == 0);
    if (k == 0) error = level_error;
  }
  lump.data = WriteMipTexture(texture);
  return error;
}

}  // namespace qp
