// Arbitrary terminal input in arbitrary pieces: the decoder must never
// crash, never keep a sequence after the idle timeout, hand back only
// replies that are escape sequences, and give the same keys however the
// bytes were split.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "console/keys.h"

namespace {

bool SameInputs(const std::vector<qp::Input>& a, const std::vector<qp::Input>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || a[i].code != b[i].code || a[i].reply != b[i].reply) return false;
  }
  return true;
}

void Check(bool holds) {
  if (!holds) std::abort();
}

void CheckInputs(const std::vector<qp::Input>& inputs, std::size_t escapes) {
  std::size_t esc_keys = 0;
  for (const qp::Input& input : inputs) {
    if (input.kind == qp::Input::Kind::kReply) {
      Check(!input.reply.empty() && input.reply[0] == '\x1b');
      Check(input.reply.size() <= qp::KeyDecoder::kMaxSequence);
    }
    if (input.kind == qp::Input::Kind::kKey && input.code == 27) ++esc_keys;
  }
  Check(esc_keys <= escapes);  // an Esc key needs an ESC byte of its own
}

// Feeds the n bytes in pieces of 1 to `longest` bytes, their lengths drawn
// from `seed`; `after_piece` runs after each piece with the seed drawn for it.
template <typename AfterPiece>
void FeedInPieces(qp::KeyDecoder& decoder, const std::uint8_t* bytes, std::size_t n, unsigned& seed,
                  unsigned longest, std::vector<qp::Input>& out, AfterPiece after_piece) {
  for (std::size_t at = 0; at < n;) {
    seed = seed * 1103515245u + 12345u;
    std::size_t length = 1 + (seed >> 16) % longest;
    if (length > n - at) length = n - at;
    decoder.Feed(bytes + at, length, out);
    at += length;
    after_piece(seed);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte seeds the piece sizes; the rest is the input.
  unsigned seed = data[0];
  const std::uint8_t* bytes = data + 1;
  const std::size_t n = size - 1;
  std::size_t escapes = 0;
  for (std::size_t i = 0; i < n; ++i) escapes += bytes[i] == 0x1B;

  std::vector<qp::Input> whole;
  qp::KeyDecoder one;
  one.Feed(bytes, n, whole);
  one.Timeout(whole);
  Check(!one.pending());
  CheckInputs(whole, escapes);

  std::vector<qp::Input> pieces;
  qp::KeyDecoder split;
  FeedInPieces(split, bytes, n, seed, 9, pieces, [](unsigned) {});
  split.Timeout(pieces);
  Check(SameInputs(whole, pieces));

  // Idle timeouts anywhere: the keys differ, the rules hold.
  std::vector<qp::Input> idle;
  qp::KeyDecoder paused;
  FeedInPieces(paused, bytes, n, seed, 5, idle, [&](unsigned piece_seed) {
    if ((piece_seed >> 8) % 3 == 0) {
      paused.Timeout(idle);
      Check(!paused.pending());
    }
  });
  paused.Timeout(idle);
  Check(!paused.pending());
  CheckInputs(idle, escapes);
  return 0;
}
