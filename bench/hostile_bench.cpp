// Inputs made to hurt, each given to the real program: how long it takes to
// refuse them (or read what little is there) and its peak memory.
//
// Goal: every refusal within 50 ms and 16 MiB for any file under 64 MiB, and
// a clear refusal (error 8, no std::bad_alloc) where a limit on the
// process's memory runs out. The peak is ru_maxrss through peak_of (see
// bench/limits/peak_of.c): the program's own pages from its exec on.
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "support/pak_builder.h"
#include "support/scratch_dir.h"

namespace {

using qp::bench::SecondsSince;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMiB = 1024 * 1024;
const std::string kProgram = QP_PROGRAM;
const std::string kPeakOf = std::string(QP_BINARY_DIR) + "/peak_of";

void PutBigEndian32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

std::string Chunk(const std::string& type, const std::string& data) {
  std::string chunk;
  PutBigEndian32(chunk, static_cast<std::uint32_t>(data.size()));
  const std::string body = type + data;
  chunk += body;
  PutBigEndian32(chunk, static_cast<std::uint32_t>(
                            crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
  return chunk;
}

// A 16 x 16 RGB picture whose compressed data goes on with zeros until the
// file is `size` bytes: a megabyte of zeros flushed whole compresses to the
// same bytes each time, so the stream is that block over and over.
std::string PngBomb(std::size_t size) {
  z_stream z{};
  deflateInit(&z, 9);
  std::vector<Bytef> zeros(kMiB, 0), out(kMiB);
  auto deflate_block = [&](int flush) {
    z.next_in = zeros.data();
    z.avail_in = static_cast<uInt>(zeros.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, flush);
    return std::string(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
  };
  const std::string first = deflate_block(Z_FULL_FLUSH);  // with the zlib header
  const std::string repeat = deflate_block(Z_FULL_FLUSH);
  deflateEnd(&z);
  std::string data = first;
  while (data.size() + repeat.size() < size) data += repeat;
  std::string ihdr;
  PutBigEndian32(ihdr, 16);
  PutBigEndian32(ihdr, 16);
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  return "\x89PNG\r\n\x1a\n" + Chunk("IHDR", ihdr) + Chunk("IDAT", data) + Chunk("IEND", "");
}

// Claims a directory as long as the file, of entries never written (zeros).
std::string SparsePak(std::size_t size) {
  std::string pak = qp::test::PakBuilder().Build();
  pak.resize(size);
  qp::test::PutLittleEndian32(pak, 4, 12);
  qp::test::PutLittleEndian32(pak, 8, static_cast<std::uint32_t>((size - 12) / 64 * 64));
  return pak;
}

// `count` entries of one byte each, none of them the palette.
std::string ManyEntriesPak(std::size_t count) {
  qp::test::PakBuilder builder;
  for (std::size_t i = 0; i < count; ++i) builder.Add("e" + std::to_string(i), "x");
  return builder.Build();
}

std::string PakOfSize(std::size_t size) {
  return qp::test::PakBuilder()
      .Add("maps/start.bsp", std::string(size, 'm'))
      .Add("gfx/palette.lmp", std::string(768, 'p'))
      .Build();
}

struct Case {
  std::string what;
  std::string command;  // run by bash in the scratch folder; $QP the program
  std::size_t input_bytes;
};

struct Figures {
  int status = -1;
  double ms = 0;
  double peak_mib = 0;
};

Figures Run(const qp::ScratchDir& dir, const std::string& command) {
  const std::string peak = dir.PathOf("peak");
  const std::string line = "cd '" + dir.path() + "' && QP='" + kPeakOf + " " + peak + " " +
                           kProgram + "' bash -c '" + command + "' >/dev/null 2>&1";
  Figures best;
  for (int round = 0; round < 3; ++round) {
    const Clock::time_point start = Clock::now();
    const int status = std::system(line.c_str());
    const double ms = SecondsSince(start) * 1000;
    std::ifstream in(peak);
    long kib = -1;
    in >> kib;
    if (round == 0 || ms < best.ms) {
      best = {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ms, kib / 1024.0};
    }
  }
  return best;
}

}  // namespace

int main() {
  qp::ScratchDir dir;
  std::string lump;
  for (int i = 0; i < 768; ++i) lump += static_cast<char>(i);
  dir.WriteFile("PALETTE.LMP", lump);
  dir.WriteFile("bomb60.png", PngBomb(60 * kMiB));
  dir.WriteFile("bomb3.png", PngBomb(3 * kMiB));
  dir.WriteFile("sparse.pak", SparsePak(60 * kMiB));
  dir.WriteFile("many.pak", ManyEntriesPak(900000));
  dir.WriteFile("big.pak", PakOfSize(60 * kMiB));
  const std::vector<Case> cases = {
      {"PNG of 16x16 then 60 MiB of compressed zeros", "$QP convert bomb60.png out.gpl", 60 * kMiB},
      {"PNG of 16x16 then 3 MiB of compressed zeros", "$QP convert bomb3.png out.gpl", 3 * kMiB},
      {"/dev/zero as a palette", "$QP info - < /dev/zero", 0},
      {"/dev/urandom as a lump", "$QP convert --from=lmp - out.gpl < /dev/urandom", 0},
      {"/dev/zero as the colormap operand", "$QP info PALETTE.LMP - < /dev/zero", 0},
      {"PAK of 60 MiB, its directory all of it, empty", "$QP convert sparse.pak out.gpl",
       60 * kMiB},
      {"PAK of 900000 entries, no palette", "$QP convert many.pak out.gpl", 900000 * 65 + 12},
      {"PAK of 60 MiB from a pipe", "cat big.pak | $QP convert - out.gpl", 60 * kMiB},
      {"PAK of 60 MiB by name", "$QP convert big.pak out.gpl", 60 * kMiB},
      {"a 4096x4096 RGB picture under ulimit -v 40000",
       "ulimit -v 40000; $QP convert bigrgb.png out.gpl", 0},
  };
  // An RGB swatch of the largest side read: small as a file, 48 MiB decoded.
  std::system(
      ("cd '" + dir.path() + "' && convert -size 4096x4096 xc:black png24:bigrgb.png 2>/dev/null")
          .c_str());
  std::printf("Hostile inputs (best of 3 runs; goal: 50 ms, 16 MiB):\n");
  std::printf("%-52s %6s %9s %9s  %s\n", "case", "status", "ms", "peak MiB", "goal");
  for (const Case& c : cases) {
    const Figures f = Run(dir, c.command);
    // The goal is for refusals; a file that is what it says is read, its
    // time going with its size.
    const bool met = f.ms <= 50 && f.peak_mib <= 16;
    std::printf("%-52s %6d %9.1f %9.1f  %s\n", c.what.c_str(), f.status, f.ms, f.peak_mib,
                f.status == 0 ? "(read)"
                : met         ? "met"
                              : "MISSED");
  }
  return 0;
}
