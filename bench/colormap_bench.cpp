// How well each way of making the light table shows the shaded colours:
// for every shaded entry of every row, the CIEDE2000 difference between the
// colour the table shows and the ideal one (the palette colour scaled as the
// style scales it, held to 0..255), and how often a darker row shows a
// brighter colour than the row above it. Each style's plain table (squared
// RGB, no smoothing; the community one is the default) is the peer its
// choices are measured against, in the same run (the styles' ideal shades
// differ, id's top row being the palette itself), on three palettes: the sample palette, a
// generated game-like one, and the sample after `quakepal multiply 1.3` and `quakepal add -24`.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_util.h"
#include "palette/colour_space.h"
#include "palette/formats/colormap.h"
#include "support/palettes.h"

namespace {

namespace fs = std::filesystem;

struct Way {
  const char* name;
  qp::ColormapOptions options;
};

const Way kWays[] = {
    {"community (default)", {}},
    {"community --metric oklab", {.metric = qp::ColourMetric::kOkLab}},
    {"community --smooth", {.smooth = true}},
    {"community --metric oklab --smooth", {.metric = qp::ColourMetric::kOkLab, .smooth = true}},
    {"id", {.style = qp::ColormapStyle::kId}},
    {"id --metric oklab", {.style = qp::ColormapStyle::kId, .metric = qp::ColourMetric::kOkLab}},
    {"id --smooth", {.style = qp::ColormapStyle::kId, .smooth = true}},
    {"overbright", {.style = qp::ColormapStyle::kOverbright}},
    {"overbright --metric oklab",
     {.style = qp::ColormapStyle::kOverbright, .metric = qp::ColourMetric::kOkLab}},
    {"overbright --smooth", {.style = qp::ColormapStyle::kOverbright, .smooth = true}},
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

qp::Palette PaletteOf(const std::string& bytes) {
  qp::Palette palette{};
  if (bytes.size() != palette.size()) {
    std::fprintf(stderr, "expected a 768-byte lump, got %zu bytes\n", bytes.size());
    std::exit(1);
  }
  std::copy(bytes.begin(), bytes.end(), palette.begin());
  return palette;
}

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

// The mean CIEDE2000 of what the table shows from the ideal shade.
double MeanDifference(const qp::Palette& palette, const qp::Colormap& table,
                      const qp::ColormapOptions& options) {
  const int shaded = qp::kPaletteColours - options.fullbrights;
  double total = 0;
  for (int row = 0; row < qp::kColormapRows; ++row) {
    for (int c = 0; c < shaded; ++c) {
      const qp::Rgb ideal = qp::IdealShade(options, row, qp::ColourOf(palette, c));
      total += qp::Ciede2000(ideal, qp::ColourOf(palette, table[row * qp::kPaletteColours + c]));
    }
  }
  return total / (qp::kColormapRows * shaded);
}

void Measure(const char* title, const qp::Palette& palette) {
  std::printf("\n%s\n", title);
  std::printf("  %-36s %10s %9s %10s %8s\n", "table", "mean dE00", "vs plain", "reversals", "ms");
  double plain_difference = 0;
  for (const Way& way : kWays) {
    const auto start = std::chrono::steady_clock::now();
    const qp::Colormap table = qp::MakeColormap(palette, way.options);
    const double ms = qp::bench::SecondsSince(start) * 1000;
    const double difference = MeanDifference(palette, table, way.options);
    const bool plain = way.options.metric == qp::ColourMetric::kRgb && !way.options.smooth;
    if (plain) plain_difference = difference;
    std::printf("  %-36s %10.3f %+9.3f %10d %8.1f\n", way.name, difference,
                difference - plain_difference,
                qp::BrightnessReversals(palette, table, way.options.fullbrights), ms);
  }
}

}  // namespace

int main() {
  const fs::path dir = fs::path(QP_BINARY_DIR) / "colormap-bench";
  fs::create_directories(dir);
  const std::string bin = QP_BINARY_DIR;
  const std::string sample = (dir / "sample.lmp").string();
  const std::string multiplied = (dir / "multiplied.lmp").string();
  const std::string made = (dir / "made.lmp").string();
  Run(bin + "/make_sample_palette " + sample);
  Run(bin + "/quakepal multiply 1.3 " + sample + " " + multiplied);
  Run(bin + "/quakepal add -24 " + multiplied + " " + made);

  std::printf(
      "Colormaps: mean CIEDE2000 of each shown colour from its ideal shade over the\n"
      "shaded colours of all 64 rows (lower is truer), its difference from the\n"
      "style's plain table in the same run (community's is the default), and\n"
      "brightness reversals (a darker row showing a brighter colour than the row\n"
      "above for the same colour; 0 is smooth).\n");
  Measure("the sample palette (tools/make_sample_palette)", PaletteOf(ReadFile(sample)));
  Measure("a generated game-like palette (14 ramps of 16, 32 fullbrights)",
          qp::test::RampPalette());
  Measure("the sample after quakepal multiply 1.3, then add -24", PaletteOf(ReadFile(made)));
  return 0;
}
