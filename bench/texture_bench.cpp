// Textures and WADs in one run, through the real program:
//
//  1. `quakepal audit` of a tree of 2,800 generated 256x256 PNGs, on 1, 2,
//     4, 8 workers and every core: the time per file and how it scales.
//     Goal: the whole tree in at most 2 s on every core.
//  2. `quakepal wad build` of 200 256x256 pictures beside what it is made
//     of: `quakepal remap` of the same pictures to raw indices, plus the
//     WAD writing alone (the mip levels and the file, in this process, from
//     those indices). Goal: the build no slower than the two together.
//     Then the WAD read back by `wad extract` must be the remapped pictures
//     exactly (level 0), and no mip pixel may glow where its full-size
//     square has no fullbright.
//
// The machine is shared: each time is the median of the rounds.
// QP_TEXTURE_BENCH_ROUNDS: rounds (default 3).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_util.h"
#include "images/image.h"
#include "images/mip_levels.h"
#include "images/miptex.h"
#include "images/wad2.h"
#include "support/palettes.h"
#include "support/scratch_dir.h"

extern char** environ;

namespace {

using qp::bench::SecondsSince;
using Clock = std::chrono::steady_clock;

constexpr int kAuditFiles = 2800;
constexpr int kWadTextures = 200;
constexpr int kSide = 256;

bool Run(const std::vector<std::string>& args, double& seconds) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const Clock::time_point start = Clock::now();
  pid_t pid;
  int status = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    waitpid(pid, &status, 0);
  }
  seconds = SecondsSince(start);
  posix_spawn_file_actions_destroy(&actions);
  return WIFEXITED(status) ? WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1 : false;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A texture-like picture: ramps of the palette's ordinary colours, a
// glowing panel in some, a few colours the palette lacks in others.
qp::IndexedImage MakePicture(int n) {
  qp::IndexedImage image{kSide, kSide, {}};
  image.indices.resize(static_cast<std::size_t>(kSide) * kSide);
  std::mt19937 random(static_cast<unsigned>(n));
  const int ramp = n % 14;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      int index = ramp * 16 + 1 + static_cast<int>((x / 8 + y / 8 + random() % 3) % 15);
      if (n % 3 == 0 && x >= 96 && x < 160 && y >= 96 && y < 160) index = 224 + (x + y) % 31;
      image.indices[static_cast<std::size_t>(y) * kSide + x] = static_cast<std::uint8_t>(index);
    }
  }
  return image;
}

// Every fourth picture is drawn in a palette of its own (colours the game
// palette lacks); the rest in the game palette.
std::string PictureFile(int n, const qp::Palette& palette) {
  if (n % 4 != 1) return qp::EncodeIndexedPng(MakePicture(n), palette);
  qp::Palette other = palette;
  for (std::uint8_t& c : other) c = static_cast<std::uint8_t>(c ^ 0x05);
  return qp::EncodeIndexedPng(MakePicture(n), other);
}

void WriteInParallel(const qp::ScratchDir& dir, int count, const std::string& folder,
                     const qp::Palette& palette, int per_folder) {
  std::atomic<int> next{0};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t) {
    threads.emplace_back([&] {
      for (int n = next++; n < count; n = next++) {
        char name[64];
        std::snprintf(name, sizeof name, "/%02d/tex%04d.png", n / per_folder, n);
        dir.WriteFile(folder + name, PictureFile(n, palette));
      }
    });
  }
  for (std::thread& t : threads) t.join();
}

void MakeFolders(const qp::ScratchDir& dir, const std::string& folder, int count) {
  dir.MakeDir(folder);
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "/%02d", i);
    dir.MakeDir(folder + name);
  }
}

int AuditBench(const qp::ScratchDir& dir, int rounds) {
  const qp::Palette palette = qp::test::RampPalette();
  dir.WriteFile("PALETTE.LMP", qp::test::AsBytes(palette));
  MakeFolders(dir, "tree", 28);
  WriteInParallel(dir, kAuditFiles, "tree", palette, 100);
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::printf("audit of %d generated %dx%d PNGs (%u cores)\n", kAuditFiles, kSide, kSide, cores);
  std::printf("  %-8s %10s %14s %10s\n", "workers", "seconds", "ms per file", "speed-up");
  double one = 0, all = 0;
  std::vector<unsigned> counts = {1, 2, 4, 8, cores};
  counts.erase(std::remove_if(counts.begin(), counts.end(), [&](unsigned c) { return c > cores; }),
               counts.end());
  counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
  for (unsigned workers : counts) {
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
      double seconds = 0;
      if (!Run({QP_PROGRAM, "audit", dir.PathOf("tree"), "--palette", dir.PathOf("PALETTE.LMP"),
                "--jobs", std::to_string(workers)},
               seconds)) {
        std::printf("  audit failed\n");
        return 1;
      }
      times.push_back(seconds);
    }
    const double t = Median(times);
    if (workers == 1) one = t;
    if (workers == cores) all = t;
    std::printf("  %-8u %10.3f %14.3f %9.2fx\n", workers, t, 1000 * t / kAuditFiles,
                one > 0 ? one / t : 1.0);
  }
  std::printf("  goal: every core in at most 2 s: %.3f s, %s\n", all,
              all <= 2.0 ? "met" : "MISSED");
  return 0;
}

// The mip levels and the WAD file alone, from raw indices already remapped.
double WadWritingAlone(const qp::ScratchDir& dir, const qp::Palette& palette, std::string& wad) {
  std::vector<std::string> raws;
  for (int n = 0; n < kWadTextures; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "remapped/tex%04d.raw", n);
    raws.push_back(dir.ReadFile(name));
  }
  const Clock::time_point start = Clock::now();
  qp::Wad built;
  for (int n = 0; n < kWadTextures; ++n) {
    qp::IndexedImage image{kSide, kSide, {raws[n].begin(), raws[n].end()}};
    char name[16];
    std::snprintf(name, sizeof name, "tex%04d", n);
    const qp::MipTexture texture =
        qp::TextureOfImage(name, std::move(image), palette, qp::RemapOptions{});
    built.lumps.push_back({name, 0x44, qp::WriteMipTexture(texture)});
  }
  wad = qp::WriteWad(built);
  dir.WriteFile("alone.wad", wad);
  return SecondsSince(start);
}

// Level 0 of every texture is the remap's output, and no mip pixel glows
// where its full-size square has no fullbright.
bool CheckWad(const qp::ScratchDir& dir, std::uint64_t& glowing_mips) {
  bool ok = true;
  glowing_mips = 0;
  const qp::Wad wad = qp::ReadWad(dir.ReadFile("built.wad"));
  for (const qp::WadLump& lump : wad.lumps) {
    const std::string extracted = dir.ReadFile("back/" + lump.name + ".raw");
    const std::string remapped = dir.ReadFile("remapped/" + lump.name + ".raw");
    const qp::MipTexture t = qp::ReadMipTexture(lump.data, lump.name);
    ok = ok && extracted == remapped &&
         std::equal(t.levels[0].begin(), t.levels[0].end(), remapped.begin(), remapped.end(),
                    [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
    for (int k = 1; k < qp::kMipLevels; ++k) {
      const int side = 1 << k, width = t.width >> k;
      for (int y = 0; y < (t.height >> k); ++y) {
        for (int x = 0; x < width; ++x) {
          if (t.levels[k][static_cast<std::size_t>(y) * width + x] < 224) continue;
          ++glowing_mips;
          bool any = false;
          for (int v = 0; v < side && !any; ++v) {
            for (int u = 0; u < side && !any; ++u) {
              any = t.levels[0][static_cast<std::size_t>(y * side + v) * t.width + x * side + u] >=
                    224;
            }
          }
          ok = ok && any;
        }
      }
    }
  }
  return ok;
}

int WadBench(const qp::ScratchDir& dir, int rounds) {
  const qp::Palette palette = qp::test::RampPalette();
  MakeFolders(dir, "pictures", 1);
  WriteInParallel(dir, kWadTextures, "pictures", palette, 1000);
  dir.MakeDir("remapped");
  const std::string lmp = dir.PathOf("PALETTE.LMP");
  std::vector<double> build, remap, writing;
  std::string wad;
  for (int r = 0; r < rounds; ++r) {
    double seconds = 0;
    if (!Run({QP_PROGRAM, "wad", "build", dir.PathOf("built.wad"), dir.PathOf("pictures"),
              "--palette", lmp},
             seconds)) {
      std::printf("  wad build failed\n");
      return 1;
    }
    build.push_back(seconds);
    std::vector<std::string> args = {
        QP_PROGRAM, "remap", "--palette", lmp, "--out-dir", dir.PathOf("remapped"), "--to", "raw"};
    for (int n = 0; n < kWadTextures; ++n) {
      char name[64];
      std::snprintf(name, sizeof name, "pictures/00/tex%04d.png", n);
      args.push_back(dir.PathOf(name));
    }
    if (!Run(args, seconds)) {
      std::printf("  remap failed\n");
      return 1;
    }
    remap.push_back(seconds);
    writing.push_back(WadWritingAlone(dir, palette, wad));
  }
  double seconds = 0;
  Run({QP_PROGRAM, "wad", "extract", dir.PathOf("built.wad"), "--out-dir", dir.PathOf("back"),
       "--to", "raw", "--palette", lmp},
      seconds);
  std::uint64_t glowing = 0;
  const bool ok = CheckWad(dir, glowing);
  const double b = Median(build), m = Median(remap), w = Median(writing);
  std::printf("WAD of %d %dx%d textures\n", kWadTextures, kSide, kSide);
  std::printf("  quakepal wad build            %8.3f s\n", b);
  std::printf("  quakepal remap --to raw       %8.3f s\n", m);
  std::printf("  mip levels + WAD file alone   %8.3f s\n", w);
  std::printf("  build / (remap + writing)     %8.2f (goal: at most 1)\n", b / (m + w));
  std::printf("  the same WAD from both ways:  %s\n",
              dir.ReadFile("built.wad") == wad ? "yes" : "NO");
  std::printf(
      "  level 0 read back by wad extract is the remap's output exactly, and none of "
      "%llu glowing mip pixels lies where its square had no fullbright: %s\n",
      static_cast<unsigned long long>(glowing), ok ? "yes" : "NO");
  return ok ? 0 : 1;
}

}  // namespace

int main() {
  const char* env = std::getenv("QP_TEXTURE_BENCH_ROUNDS");
  const int rounds = env ? std::max(1, std::atoi(env)) : 3;
  qp::ScratchDir dir;
  const int audit = AuditBench(dir, rounds);
  const int wad = WadBench(dir, rounds);
  return audit != 0 ? audit : wad;
}
