// The PNG streams read and written here without the stb library: pictures
// it reads must come out as it reads them, pictures it alone should judge
// must be left to it, and results compressed in pieces must be one valid
// stream, the same on any number of cores.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "images/image.h"
#include "images/png_deflate.h"
#include "images/png_pictures.h"
#include "images/stb_codecs.h"

namespace qp {
namespace {

void Append32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

void AppendChunk(std::string& out, std::string_view type, std::string_view data) {
  Append32(out, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type) + std::string(data);
  out += body;
  Append32(out, PngCrc(body));
}

struct PngCase {
  const char* name;
  int colour_type;
  int channels;
  int depth = 8;
  int interlace = 0;
  bool transparency = false;  // a tRNS chunk
  int palette_entries = 256;
  enum Flaw { kNone, kBadFilter, kIndexPastPalette } flaw = kNone;
};

// Random pixels of `c`, each row behind the filter of its number modulo 5
// applied properly, so that every filter is undone.
std::string MakePng(const PngCase& c, int width, int height, std::uint32_t seed) {
  std::mt19937 random(seed);
  const std::size_t bpp = static_cast<std::size_t>(c.channels * c.depth / 8);
  const std::size_t stride = bpp * width;
  std::vector<std::uint8_t> pixels(stride * height);
  for (std::uint8_t& p : pixels) {
    // Smooth enough that the filters matter, with noise.
    p = static_cast<std::uint8_t>(random() % 7 + (&p - pixels.data()) / 97);
  }
  if (c.colour_type == 3 && c.flaw != PngCase::kIndexPastPalette) {
    for (std::uint8_t& p : pixels) p = static_cast<std::uint8_t>(p % c.palette_entries);
  }
  std::string filtered;
  for (int y = 0; y < height; ++y) {
    const int filter = c.flaw == PngCase::kBadFilter && y == 3 ? 5 : y % 5;
    filtered.push_back(static_cast<char>(filter));
    const std::uint8_t* row = pixels.data() + stride * y;
    for (std::size_t i = 0; i < stride; ++i) {
      const int a = i >= bpp ? row[i - bpp] : 0;
      const int b = y > 0 ? row[i - stride] : 0;
      const int d = i >= bpp && y > 0 ? row[i - stride - bpp] : 0;
      int predicted = 0;
      if (filter == 1) predicted = a;
      if (filter == 2) predicted = b;
      if (filter == 3) predicted = (a + b) / 2;
      if (filter == 4) {
        const int p = a + b - d, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - d);
        predicted = pa <= pb && pa <= pc ? a : (pb <= pc ? b : d);
      }
      filtered.push_back(static_cast<char>(row[i] - predicted));
    }
  }
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  Append32(header, static_cast<std::uint32_t>(width));
  Append32(header, static_cast<std::uint32_t>(height));
  header += {static_cast<char>(c.depth), static_cast<char>(c.colour_type), 0, 0,
             static_cast<char>(c.interlace)};
  AppendChunk(png, "IHDR", header);
  if (c.colour_type == 3) {
    std::string palette;
    for (int i = 0; i < 3 * c.palette_entries; ++i) palette.push_back(static_cast<char>(random()));
    AppendChunk(png, "PLTE", palette);
  }
  if (c.transparency) {
    std::string alpha;
    if (c.colour_type == 3) {
      for (int i = 0; i < c.palette_entries / 2; ++i) alpha.push_back(static_cast<char>(random()));
    } else {
      alpha = std::string(c.colour_type == 2 ? 6 : 2, '\0');  // a colour key of black
    }
    AppendChunk(png, "tRNS", alpha);
  }
  const std::string stream = ZlibStream(filtered, 1);
  // The stream over two IDAT chunks, as writers may split it.
  AppendChunk(png, "IDAT", std::string_view(stream).substr(0, stream.size() / 2));
  AppendChunk(png, "IDAT", std::string_view(stream).substr(stream.size() / 2));
  AppendChunk(png, "IEND", "");
  return png;
}

TEST(PngStreamTest, PicturesReadHereComeOutAsTheStbLibraryReadsThem) {
  if (!CanInflate()) GTEST_SKIP() << "this build leaves every picture to the stb library";
  const PngCase cases[] = {{"grey", 0, 1},
                           {"RGB", 2, 3},
                           {"indexed", 3, 1},
                           {"indexed with alphas", 3, 1, 8, 0, true},
                           {"indexed, short palette", 3, 1, 8, 0, false, 37},
                           {"grey and alpha", 4, 2},
                           {"RGBA", 6, 4}};
  for (const PngCase& c : cases) {
    for (const auto& [width, height] : {std::pair{1, 1}, std::pair{37, 23}, std::pair{300, 200}}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(width) + "x" +
                   std::to_string(height));
      const std::string png = MakePng(c, width, height, static_cast<std::uint32_t>(width));
      RgbaImage ours, theirs;
      std::string why;
      ASSERT_TRUE(DecodeWithStb(png, theirs, why)) << why;
      ASSERT_TRUE(DecodePlainPng(png, ours));
      EXPECT_EQ(ours.width, theirs.width);
      EXPECT_EQ(ours.height, theirs.height);
      EXPECT_EQ(ours.rgba, theirs.rgba);
    }
  }
}

TEST(PngStreamTest, PicturesOutOfTheOrdinaryAreLeftToTheStbLibrary) {
  const PngCase cases[] = {
      {"16 bits", 2, 3, 16},
      {"interlaced", 2, 3, 8, 1},
      {"RGB with a colour key", 2, 3, 8, 0, true},
      {"grey with a colour key", 0, 1, 8, 0, true},
      {"a filter PNG has not", 2, 3, 8, 0, false, 256, PngCase::kBadFilter},
      {"an index past the palette", 3, 1, 8, 0, false, 2, PngCase::kIndexPastPalette},
  };
  for (const PngCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string png = MakePng(c, 31, 17, 5);
    RgbaImage image;
    EXPECT_FALSE(DecodePlainPng(png, image));
    EXPECT_TRUE(image.rgba.empty());
  }
  // Damage of every kind: cut short anywhere, a byte of the stream changed.
  const std::string png = MakePng({"RGB", 2, 3}, 40, 30, 9);
  for (const std::size_t size :
       {std::size_t{8}, std::size_t{40}, png.size() / 2, png.size() - 12}) {
    RgbaImage image;
    EXPECT_FALSE(DecodePlainPng(png.substr(0, size), image)) << size;
  }
  std::string damaged = png;
  damaged[damaged.find("IDAT") + 40] ^= 0x55;
  RgbaImage image;
  EXPECT_FALSE(DecodePlainPng(damaged, image));
}

TEST(PngStreamTest, AStreamMadeInPiecesIsOneStreamTheSameOnAnyNumberOfCores) {
  // Several pieces, the last one short; runs and noise.
  std::mt19937 random(3);
  std::string data;
  for (int i = 0; i < 300000; ++i) {
    data.push_back(static_cast<char>(i % 1000 < 600 ? random() % 4 : (i / 1000) & 0xFF));
  }
  const std::string one = ZlibStream(data, 1);
  for (const int threads : {2, 3, 16, 0}) EXPECT_EQ(ZlibStream(data, threads), one) << threads;
  // Inflated into exactly `size` bytes, or nothing.
  const auto inflated = [](const std::string& stream, std::size_t size) {
    std::string out(size, '\0');
    return InflateInto(stream, reinterpret_cast<std::uint8_t*>(out.data()), size)
               ? std::optional<std::string>(out)
               : std::nullopt;
  };
  if (CanInflate()) {
    EXPECT_EQ(inflated(one, data.size()), data);
    EXPECT_FALSE(inflated(one, data.size() - 1));
    EXPECT_FALSE(inflated(one, data.size() + 1));
    for (const std::string& small : {std::string(), std::string("a")}) {
      EXPECT_EQ(inflated(ZlibStream(small), small.size()), small);
    }
  }
  // And a whole picture of several pieces, read back by the stb library's
  // own inflater, which knows nothing of how it was made.
  IndexedImage picture{512, 700, {}};
  for (int i = 0; i < 512 * 700; ++i) picture.indices.push_back(static_cast<std::uint8_t>(data[i]));
  Palette palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i / 3);
  RgbaImage read;
  std::string why;
  ASSERT_TRUE(DecodeWithStb(EncodeIndexedPng(picture, palette), read, why)) << why;
  EXPECT_EQ(read.rgba, ColoursOf(picture, palette, true).rgba);
}

}  // namespace
}  // namespace qp
