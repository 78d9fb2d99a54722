// Writes the sample PALETTE.LMP that `make run` and the tests start from.
//
// The palette is computed here, not copied from anywhere: 16 ramps of 16
// colours. Ramp 0 runs through the greys from black to white; ramps 1 to 15
// each take one hue (24 degrees apart, starting at red) and run from nearly
// black through the full colour to a pale tint. The file is 768 bytes:
// 256 colours of red, green, blue, one byte each.
//
// Usage: make_sample_palette PATH

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace {

constexpr int kRamps = 16;
constexpr int kSteps = 16;
constexpr int kFullColourStep = 11;  // steps 0..11 darken, 12..15 whiten

struct Rgb {
  double red, green, blue;  // 0..1
};

// Fully saturated colour of a hue in degrees (the HSV colour wheel at V=1).
Rgb PureHue(double degrees) {
  const double h = std::fmod(degrees, 360.0) / 60.0;
  const double x = 1.0 - std::fabs(std::fmod(h, 2.0) - 1.0);
  // Laid out by hand: a sixth of the colour wheel a line.
  // clang-format off
  switch (static_cast<int>(h)) {
    case 0: return {1, x, 0};
    case 1: return {x, 1, 0};
    case 2: return {0, 1, x};
    case 3: return {0, x, 1};
    case 4: return {x, 0, 1};
    default: return {1, 0, x};
  }
  // clang-format on
}

// Dark to light: scale the pure colour up to full, then blend towards white
// (never quite reaching it, so every ramp keeps its hue).
Rgb RampColour(double degrees, int step) {
  const Rgb pure = PureHue(degrees);
  if (step <= kFullColourStep) {
    const double k = (step + 1) / double(kFullColourStep + 1);
    return {pure.red * k, pure.green * k, pure.blue * k};
  }
  const double w = 0.7 * (step - kFullColourStep) / double(kSteps - 1 - kFullColourStep);
  return {pure.red + (1 - pure.red) * w, pure.green + (1 - pure.green) * w,
          pure.blue + (1 - pure.blue) * w};
}

unsigned char ToByte(double component) {
  return static_cast<unsigned char>(std::clamp(std::lround(component * 255.0), 0L, 255L));
}

std::array<unsigned char, kRamps * kSteps * 3> SamplePalette() {
  std::array<unsigned char, kRamps * kSteps * 3> bytes{};
  std::size_t at = 0;
  for (int ramp = 0; ramp < kRamps; ++ramp) {
    for (int step = 0; step < kSteps; ++step) {
      const Rgb colour = ramp == 0 ? Rgb{step / 15.0, step / 15.0, step / 15.0}
                                   : RampColour((ramp - 1) * 24.0, step);
      bytes[at++] = ToByte(colour.red);
      bytes[at++] = ToByte(colour.green);
      bytes[at++] = ToByte(colour.blue);
    }
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PATH\n", argv[0]);
    return 2;
  }
  const auto palette = SamplePalette();
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(palette.data()), palette.size());
  out.close();
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
