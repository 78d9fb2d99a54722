// What the viewer's picture costs at the largest size any reply can ask for
// (the caps of viewer/picture_fit.h) beside a common full-HD window: bytes
// sent and the time to build them, for each way of drawing. The caps keep a
// giant claimed geometry within a few MiB and a fraction of a second.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/recording_display.h"
#include "viewer/cells.h"
#include "viewer/kitty.h"
#include "viewer/picture_fit.h"
#include "viewer/sixel.h"
#include "viewer/vga.h"

namespace {

using Clock = std::chrono::steady_clock;

// The viewer's stripes on a palette whose neighbours differ.
void DrawStripes(qp::Vga& vga) {
  for (int i = 0; i < 256; ++i) {
    vga.OutPort(qp::Vga::kDacWriteIndex, static_cast<std::uint8_t>(i));
    vga.OutPort(qp::Vga::kDacData, static_cast<std::uint8_t>((i * 7) & 63));
    vga.OutPort(qp::Vga::kDacData, static_cast<std::uint8_t>(63 - (i >> 2)));
    vga.OutPort(qp::Vga::kDacData, static_cast<std::uint8_t>((i * 3) & 63));
  }
  for (int p = 0; p < qp::Vga::kMemorySize; ++p) {
    const int x = p % qp::Vga::kWidth;
    if (x < 256) vga.memory()[p] = static_cast<std::uint8_t>(x);
  }
}

template <typename Encode>
void Measure(const char* what, Encode encode) {
  constexpr int kRuns = 7;
  std::vector<double> ms;
  std::size_t bytes = 0;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = Clock::now();
    bytes = encode().size();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%-44s %9.2f MiB %8.1f ms (median of %d, %.1f..%.1f)\n", what,
              bytes / (1024.0 * 1024.0), ms[kRuns / 2], kRuns, ms.front(), ms.back());
}

}  // namespace

int main() {
  qp::test::NoDisplay display;
  qp::Vga vga(display);
  DrawStripes(vga);
  const qp::Area hd = qp::FitPixels(1920, 1080 - 20);
  const qp::Area cap = qp::FitPixels(1 << 30, 1 << 30);
  std::printf("sixel at the cap is %dx%d, in a 1920x1080 window %dx%d\n", cap.width, cap.height,
              hd.width, hd.height);
  Measure("sixel, 1920x1080 window",
          [&] { return qp::EncodeSixelFrame(vga, hd.width, hd.height); });
  Measure("sixel, the cap", [&] { return qp::EncodeSixelFrame(vga, cap.width, cap.height); });
  Measure("kitty (any size: the terminal scales)",
          [&] { return qp::EncodeKittyFrame(vga, 200, 60); });
  const qp::Area cells = qp::FitCells(1 << 30, 1 << 30, 1, 2);
  Measure("cells, 24-bit, 213x53 (1920x1080 of 9x20)", [&] {
    return qp::EncodeCellFrame(vga, qp::FitCells(213, 53, 9, 20), qp::CellColours::kTrueColour);
  });
  Measure("cells, 24-bit, the cap",
          [&] { return qp::EncodeCellFrame(vga, cells, qp::CellColours::kTrueColour); });
  return 0;
}
