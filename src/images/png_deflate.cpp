#include "images/png_deflate.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "images/stb_codecs.h"
#include "runtime/failure.h"

#if defined(QP_HAVE_ZLIB)
#include <zlib.h>
#endif
#if defined(QP_HAVE_LIBDEFLATE)
#include <libdeflate.h>
#endif

namespace qp {

namespace {

#if defined(QP_HAVE_ZLIB)

// Pieces that depend on the stream's length alone, so that its bytes do
// not depend on the number of cores: a dozen at most, to be done at once
// on most machines, none smaller than 64 KiB. Each piece is a run of
// deflate blocks ended by a sync flush (an empty stored block that brings
// it to a whole byte), so the pieces join into one stream as parallel gzip
// joins them; each starts from the 32 KiB before it as its dictionary, so
// that the pieces compress nearly as well as one stream would.
constexpr std::size_t kSmallestPiece = std::size_t{64} << 10;
constexpr std::size_t kMostPieces = 12;
constexpr std::size_t kWindowBytes = std::size_t{32} << 10;
// Level 4 of zlib: on indexed pictures smaller than stb's level 8 and a
// quarter of the time of level 6, which is 5 % smaller again.
constexpr int kLevel = 4;
constexpr int kRawDeflate = -15;  // window of 32 KiB, no zlib header
constexpr int kMemoryLevel = 8;

const Bytef* BytesOf(std::string_view data) { return reinterpret_cast<const Bytef*>(data.data()); }

std::size_t PieceBytes(std::size_t size) {
  const std::size_t pieces = std::min(kMostPieces, std::max<std::size_t>(1, size / kSmallestPiece));
  return std::max<std::size_t>(1, (size + pieces - 1) / pieces);
}

struct Piece {
  std::string deflated;
  uLong adler = 1;
};

// Bytes [begin, end) of the stream, made by `bytes`, deflated after the
// window before them; the last piece ends the deflate stream.
Piece DeflatePiece(const StreamBytes& bytes, std::size_t size, std::size_t begin, std::size_t end) {
  z_stream stream{};
  if (deflateInit2(&stream, kLevel, Z_DEFLATED, kRawDeflate, kMemoryLevel, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw Failure(kGeneralFailure, "out of memory compressing the picture");
  }
  const std::size_t from = begin - std::min(begin, kWindowBytes);
  std::vector<std::uint8_t> input(end - from);
  bytes(from, end, input.data());
  if (begin > from) deflateSetDictionary(&stream, input.data(), static_cast<uInt>(begin - from));
  Piece piece;
  // The bound, and room for the flush's empty block.
  piece.deflated.resize(deflateBound(&stream, end - begin) + 16);
  stream.next_in = input.data() + (begin - from);
  stream.avail_in = static_cast<uInt>(end - begin);
  stream.next_out = reinterpret_cast<Bytef*>(piece.deflated.data());
  stream.avail_out = static_cast<uInt>(piece.deflated.size());
  const bool last = end == size;
  const int done = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
  const bool whole = last ? done == Z_STREAM_END : done == Z_OK && stream.avail_out > 0;
  piece.deflated.resize(stream.total_out);
  deflateEnd(&stream);
  if (!whole || stream.avail_in != 0) {
    throw Failure(kGeneralFailure, "the picture could not be compressed");
  }
  piece.adler = adler32(1, input.data() + (begin - from), static_cast<uInt>(end - begin));
  return piece;
}

// The two bytes that open a zlib stream of a 32 KiB window at kLevel.
std::string ZlibHeader() {
  const unsigned method = 0x78;                     // deflate, 32 KiB window
  const unsigned level_flags = kLevel < 6 ? 1 : 2;  // as zlib marks levels 2..5 and 6
  unsigned header = method << 8 | level_flags << 6;
  header += 31 - header % 31;
  return {static_cast<char>(header >> 8), static_cast<char>(header & 0xFF)};
}

// `work(p)` for each of `count` pieces on up to `threads` threads; the
// first failure is thrown here once every thread has ended.
void EachPiece(std::size_t count, int threads, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  std::mutex failure_lock;
  std::optional<Failure> failure;
  auto run = [&] {
    try {
      for (std::size_t p = next++; p < count; p = next++) work(p);
    } catch (const Failure& caught) {
      const std::lock_guard<std::mutex> lock(failure_lock);
      if (!failure) failure = caught;
      next = count;
    }
  };
  if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const std::size_t helpers = std::min(count, static_cast<std::size_t>(threads)) - 1;
  std::vector<std::thread> workers;
  workers.reserve(helpers);
  for (std::size_t t = 0; t < helpers; ++t) workers.emplace_back(run);
  run();
  for (std::thread& worker : workers) worker.join();
  if (failure) throw *failure;
}

#endif

}  // namespace

std::string ZlibStream(std::size_t size, const StreamBytes& bytes, int threads) {
#if defined(QP_HAVE_ZLIB)
  const std::size_t piece_bytes = PieceBytes(size);
  const std::size_t pieces = std::max<std::size_t>(1, (size + piece_bytes - 1) / piece_bytes);
  const auto end_of = [&](std::size_t p) { return std::min(size, (p + 1) * piece_bytes); };
  std::vector<Piece> done(pieces);
  EachPiece(pieces, threads, [&](std::size_t p) {
    done[p] = DeflatePiece(bytes, size, p * piece_bytes, end_of(p));
  });
  std::string out = ZlibHeader();
  std::size_t total = out.size() + 4;
  for (const Piece& piece : done) total += piece.deflated.size();
  out.reserve(total);
  uLong adler = 1;
  for (std::size_t p = 0; p < pieces; ++p) {
    out += done[p].deflated;
    adler =
        adler32_combine(adler, done[p].adler, static_cast<z_off_t>(end_of(p) - p * piece_bytes));
  }
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(adler >> shift));
  return out;
#else
  static_cast<void>(threads);
  std::string data(size, '\0');
  bytes(0, size, reinterpret_cast<std::uint8_t*>(data.data()));
  return ZlibCompress(data);
#endif
}

std::string ZlibStream(std::string_view data, int threads) {
  return ZlibStream(
      data.size(),
      [&](std::size_t begin, std::size_t end, std::uint8_t* out) {
        std::copy(data.begin() + static_cast<std::ptrdiff_t>(begin),
                  data.begin() + static_cast<std::ptrdiff_t>(end), out);
      },
      threads);
}

std::uint32_t PngCrc(std::string_view bytes) {
#if defined(QP_HAVE_ZLIB)
  uLong crc = crc32(0, nullptr, 0);
  // In steps zlib's lengths hold.
  for (std::size_t at = 0; at < bytes.size(); at += std::size_t{1} << 30) {
    const std::size_t length = std::min(bytes.size() - at, std::size_t{1} << 30);
    crc = crc32(crc, BytesOf(bytes) + at, static_cast<uInt>(length));
  }
  return static_cast<std::uint32_t>(crc);
#else
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (const char byte : bytes) c = table[(c ^ static_cast<std::uint8_t>(byte)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
#endif
}

bool CanInflate() {
#if defined(QP_HAVE_LIBDEFLATE) || defined(QP_HAVE_ZLIB)
  return true;
#else
  return false;
#endif
}

bool InflateInto(std::string_view compressed, std::uint8_t* out, std::size_t size) {
#if defined(QP_HAVE_LIBDEFLATE)
  libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
  if (!inflater) return false;
  // Its whole-buffer inflating is twice as fast as zlib's.
  const libdeflate_result result = libdeflate_zlib_decompress(
      inflater, compressed.data(), compressed.size(), out, size, nullptr);
  libdeflate_free_decompressor(inflater);
  return result == LIBDEFLATE_SUCCESS;
#elif defined(QP_HAVE_ZLIB)
  // Larger than zlib's lengths: left to the stb library.
  if (compressed.size() > UINT32_MAX || size > UINT32_MAX) return false;
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  stream.next_in = const_cast<Bytef*>(BytesOf(compressed));
  stream.avail_in = static_cast<uInt>(compressed.size());
  stream.next_out = out;
  stream.avail_out = static_cast<uInt>(size);
  const int result = inflate(&stream, Z_FINISH);
  const bool whole = result == Z_STREAM_END && stream.avail_out == 0;
  inflateEnd(&stream);
  return whole;
#else
  static_cast<void>(compressed);
  static_cast<void>(out);
  static_cast<void>(size);
  return false;
#endif
}

}  // namespace qp
