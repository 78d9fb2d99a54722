#include "palette/lump.h"

#include <algorithm>

#include "runtime/files.h"

namespace qp {

namespace {
// Small enough for the stack, large enough that a call costs little.
constexpr std::size_t kChunk = 16 * 1024;
}  // namespace

void TransformLump(InputFile& source, OutputFile& target, const ByteMap& map,
                   Where where) {
  std::array<std::uint8_t, kChunk> chunk;
  for (auto bytes = source.Available(where); !bytes.empty(); bytes = source.Available(where)) {
    const std::size_t n = std::min(bytes.size(), chunk.size());
    for (std::size_t i = 0; i < n; ++i) chunk[i] = map[bytes[i]];
    // Written before the next read: a failure on that read leaves every
    // byte before it in the target.
    target.Write(chunk.data(), n, where);
    source.Consume(n);
  }
}

}  // namespace qp
