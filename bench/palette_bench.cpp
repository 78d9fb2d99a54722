// What the palette-file subcommands cost: building a colormap (64 x 256
// nearest-colour searches over 224 colours), writing and reading each
// format, the report of info, and a palette taken from a small PAK beside
// one of 256 MiB whose palette is its last entry (QP_PALETTE_BENCH_MIB sets
// the size). The PAK is read in place, so the two should take about as
// long.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/support/pak_builder.h"
#include "../tests/support/palettes.h"
#include "command/colormap_report.h"
#include "command/command_line.h"
#include "command/palette_report.h"
#include "palette/formats/codecs.h"
#include "palette/formats/colormap.h"
#include "palette/formats/formats.h"
#include "platform/host_files.h"
#include "platform/posix/file_system.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figure {
  double median_ms, low_ms, high_ms;
};

template <typename Work>
Figure Time(int runs, Work work) {
  std::vector<double> ms;
  for (int run = 0; run < runs; ++run) {
    const auto start = Clock::now();
    work();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.front(), ms.back()};
}

void Print(const char* what, int runs, Figure f) {
  std::printf("%-52s %10.3f ms (median of %d, %.3f..%.3f)\n", what, f.median_ms, runs, f.low_ms,
              f.high_ms);
}

// The command line in process on the folder `dir_fd`, its output dropped.
int RunQuiet(int dir_fd, std::vector<std::string> args) {
  qp::HostFiles files(std::make_unique<qp::PosixFileCalls>(dir_fd));
  std::ostringstream out, err;
  qp::CommandHost host{files, out, err, {}, {}};
  const int status = qp::RunCommandLine(args, host);
  if (status != 0) std::fprintf(stderr, "%s", err.str().c_str());
  return status;
}

bool WriteWhole(int dir_fd, const char* name, const std::string& bytes) {
  const int fd = openat(dir_fd, name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // On the disk before anything is timed: a result's fsync would otherwise
  // wait for these pages too.
  return fsync(fd) == 0 && close(fd) == 0 && done == bytes.size();
}

}  // namespace

int main() {
  const qp::Palette game_like = qp::test::RampPalette();
  const qp::Palette random = qp::test::RandomPalette(1);

  constexpr int kRuns = 21;
  Print("colormap of a game-like palette (32 fullbrights)", kRuns,
        Time(kRuns, [&] { (void)qp::MakeColormap(game_like); }));
  Print("colormap of a random palette (32 fullbrights)", kRuns,
        Time(kRuns, [&] { (void)qp::MakeColormap(random); }));
  Print("colormap with no fullbrights (256 colours searched)", kRuns,
        Time(kRuns, [&] { (void)qp::MakeColormap(random, {.fullbrights = 0}); }));
  const qp::Colormap colormap = qp::MakeColormap(game_like);
  Print("info: the palette's report", kRuns,
        Time(kRuns, [&] { (void)qp::DescribePalette(qp::ExaminePalette(game_like)); }));
  Print("info: the colormap's report (finds its generator, builds one to compare)", kRuns,
        Time(kRuns, [&] {
          (void)qp::ExamineColormap(game_like, {colormap, 32}, qp::ColormapOptions{});
        }));

  for (const qp::FormatFacts& facts : qp::AllFormats()) {
    if (facts.format == qp::PaletteFormat::kPng && !qp::PngSupported()) continue;
    std::string written;
    const Figure write = Time(kRuns, [&] { written = qp::WritePaletteAs(facts.format, random); });
    const Figure read = Time(kRuns, [&] { (void)qp::ReadPaletteAs(facts.format, written); });
    std::printf("%-5s write %8.3f ms, read %8.3f ms, %7zu bytes (medians of %d)\n",
                std::string(facts.name).c_str(), write.median_ms, read.median_ms, written.size(),
                kRuns);
  }

  char folder[] = "/tmp/quakepal-palette-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const int dir_fd = open(folder, O_RDONLY | O_DIRECTORY);
  const char* mib_text = std::getenv("QP_PALETTE_BENCH_MIB");
  const std::size_t mib = mib_text ? std::strtoul(mib_text, nullptr, 10) : 256;
  const std::string palette_bytes = qp::test::AsBytes(game_like);
  qp::test::PakBuilder small, large;
  small.Add("gfx/palette.lmp", palette_bytes);
  // Many entries of maps and sounds first, the palette last: the directory
  // and the one entry are all that should be read.
  const std::size_t entries = 2000;
  const std::string filler((mib << 20) / entries, '\x5a');
  for (std::size_t i = 0; i < entries; ++i)
    large.Add("maps/e" + std::to_string(i) + ".bsp", filler);
  large.Add("gfx/palette.lmp", palette_bytes);
  int status = 0;
  if (dir_fd < 0 || !WriteWhole(dir_fd, "small.pak", small.Build()) ||
      !WriteWhole(dir_fd, "large.pak", large.Build())) {
    std::fprintf(stderr, "cannot write the PAKs in %s\n", folder);
    status = 1;
  } else {
    constexpr int kCommandRuns = 11;
    char what[96];
    // info writes no file: the time is the PAK's reading and the report.
    Print("info small.pak (one entry)", kCommandRuns, Time(kCommandRuns, [&] {
            status |= RunQuiet(dir_fd, {"info", "small.pak"});
          }));
    std::snprintf(what, sizeof what, "info large.pak (%zu MiB, %zu entries, palette last)", mib,
                  entries + 1);
    Print(what, kCommandRuns, Time(kCommandRuns, [&] {
            status |= RunQuiet(dir_fd, {"info", "large.pak"});
          }));
    // With a result, which is put on the disk before it replaces the old one.
    Print("convert large.pak out.gpl", kCommandRuns, Time(kCommandRuns, [&] {
            status |= RunQuiet(dir_fd, {"convert", "large.pak", "out.gpl"});
          }));
    Print("colormap large.pak:gfx/palette.lmp COLORMAP.LMP", kCommandRuns, Time(kCommandRuns, [&] {
            status |= RunQuiet(dir_fd, {"colormap", "large.pak:gfx/palette.lmp", "COLORMAP.LMP"});
          }));
  }
  for (const char* name : {"small.pak", "large.pak", "out.gpl", "COLORMAP.LMP"}) {
    unlinkat(dir_fd, name, 0);
  }
  if (dir_fd >= 0) close(dir_fd);
  rmdir(folder);
  return status;
}
