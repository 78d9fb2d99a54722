// The deflate streams of PNG files: a result's IDAT made in pieces on many
// cores, and a picture's IDAT inflated whole. Through zlib and libdeflate
// where the build has them (Debian's zlib1g-dev and libdeflate-dev); a
// build without them compresses through the stb library and leaves
// inflating to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qp {

// `data` as one zlib stream (RFC 1950), compressed on up to `threads`
// threads (0: every core). The stream is the same bytes on any number of
// threads.
std::string ZlibStream(std::string_view data, int threads = 0);
// Bytes [begin, end) of a stream, written to `out`.
using StreamBytes = std::function<void(std::size_t begin, std::size_t end, std::uint8_t* out)>;
// The same for a stream of `size` bytes made a piece at a time by `bytes`
// (on many threads at once), never held whole.
std::string ZlibStream(std::size_t size, const StreamBytes& bytes, int threads = 0);

// The CRC-32 a PNG chunk ends with.
std::uint32_t PngCrc(std::string_view bytes);

// Whether this build inflates here (else only the stb library does).
bool CanInflate();
// The zlib stream `compressed` inflated into exactly the `size` bytes at
// `out`; false when it is damaged or inflates to any other size.
bool InflateInto(std::string_view compressed, std::uint8_t* out, std::size_t size);

}  // namespace qp
