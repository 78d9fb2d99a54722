#include "viewer/sixel.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "console/escapes.h"
#include "viewer/picture.h"

namespace qp {

namespace {

constexpr int kBandHeight = 6;
constexpr char kSixelBase = '?';  // sixel character of an empty column

// One colour's run of identical sixel characters: "!n" shortens long runs.
void AppendRun(std::string& out, char sixel, int count) {
  if (count <= 0) return;
  if (count > 3) {
    out += '!';
    out += std::to_string(count);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

// Per colour and source column, the sixel bits of one band: bit j set where
// output row band_top + j shows that colour. Built in one pass over the
// band's pixels, so a band costs its pixels plus its colours' rows.
class BandMasks {
 public:
  BandMasks(const IndexedPicture& picture, int width, int height)
      : picture_(picture),
        height_(height),
        widths_(static_cast<std::size_t>(picture.width)),
        masks_(static_cast<std::size_t>(256) * picture.width, 0) {
    // How many output columns each source column takes: 0 for the ones a
    // narrow picture skips.
    const long long across = picture.width;
    for (int x = 0; x < picture.width; ++x) {
      widths_[x] = static_cast<int>((x + 1) * width / across - x * width / across);
    }
  }

  void Build(int band_top) {
    for (int colour : used_list_) ClearColour(colour);
    used_list_.clear();
    used_.fill(false);
    for (int j = 0; j < kBandHeight && band_top + j < height_; ++j) {
      const int source_row =
          static_cast<int>(static_cast<long long>(band_top + j) * picture_.height / height_);
      const std::uint8_t* row = picture_.indices.data() + source_row * picture_.width;
      for (int x = 0; x < picture_.width; ++x) {
        if (widths_[x] == 0) continue;
        const std::uint8_t colour = row[x];
        if (!used_[colour]) {
          used_[colour] = true;
          used_list_.push_back(colour);
        }
        masks_[colour * picture_.width + x] |= static_cast<std::uint8_t>(1 << j);
      }
    }
    std::sort(used_list_.begin(), used_list_.end());
  }

  const std::vector<int>& colours() const { return used_list_; }
  int width() const { return picture_.width; }
  int bits(int colour, int x) const { return masks_[colour * picture_.width + x]; }
  int width_of(int x) const { return widths_[x]; }

 private:
  void ClearColour(int colour) {
    std::fill_n(masks_.begin() + colour * picture_.width, picture_.width, 0);
  }

  const IndexedPicture& picture_;
  int height_;
  std::vector<int> widths_;
  std::vector<std::uint8_t> masks_;
  std::array<bool, 256> used_{};
  std::vector<int> used_list_;
};

void AppendColourRegisters(std::string& out, const ColourTable& palette) {
  for (int i = 0; i < 256; ++i) {
    out += '#';
    out += std::to_string(i);
    out += ";2;";
    out += std::to_string(SixelPercent(palette[i].red));
    out += ';';
    out += std::to_string(SixelPercent(palette[i].green));
    out += ';';
    out += std::to_string(SixelPercent(palette[i].blue));
  }
}

// One colour's row of the band, left to right; trailing empty columns are
// never written.
void AppendColourRow(std::string& out, const BandMasks& band, int colour) {
  out += '#';
  out += std::to_string(colour);
  char run_char = kSixelBase;
  int run = 0;
  int pending_empty = 0;
  for (int x = 0; x < band.width(); ++x) {
    if (band.width_of(x) == 0) continue;
    const char sixel = static_cast<char>(kSixelBase + band.bits(colour, x));
    if (sixel == run_char) {
      run += band.width_of(x);
      continue;
    }
    if (run_char == kSixelBase) {
      pending_empty += run;
    } else {
      AppendRun(out, kSixelBase, pending_empty);
      pending_empty = 0;
      AppendRun(out, run_char, run);
    }
    run_char = sixel;
    run = band.width_of(x);
  }
  if (run_char != kSixelBase) {
    AppendRun(out, kSixelBase, pending_empty);
    AppendRun(out, run_char, run);
  }
}

void AppendBand(std::string& out, const BandMasks& band) {
  bool first = true;
  for (int colour : band.colours()) {
    if (!first) out += '$';  // back to the band's left edge for the next colour
    first = false;
    AppendColourRow(out, band, colour);
  }
}

}  // namespace

int SixelPercent(int level8) { return (level8 * 100 * 2 + 255) / (255 * 2); }

std::string EncodeSixelFrame(const Vga& vga, int width, int height) {
  return EncodeSixelFrame(PictureOf(vga), width, height);
}

std::string EncodeSixelFrame(const IndexedPicture& picture, int width, int height) {
  const int out_width = std::max(width, 1);
  const int out_height = std::max(height, 1);
  std::string out;
  out.reserve(256 * 1024);
  // P2 = 1: pixels no colour was written to keep what is under them; the
  // raster attributes give the image's size in the terminal's own pixels
  // (aspect 1:1: the shape is in the pixels themselves).
  out += esc::kDcs;
  out += "0;1q\"1;1;" + std::to_string(out_width) + ";" + std::to_string(out_height);
  AppendColourRegisters(out, picture.palette);
  BandMasks band(picture, out_width, out_height);
  for (int top = 0; top < out_height; top += kBandHeight) {
    // A graphics new line between bands only: one after the last would
    // move the cursor below the picture for nothing.
    if (top > 0) out += '-';
    band.Build(top);
    AppendBand(out, band);
  }
  out += esc::kStringTerminator;
  return out;
}

}  // namespace qp
