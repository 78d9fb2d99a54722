#include "images/remap.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "palette/colour_space.h"

namespace qp {

namespace {

using Point = std::array<float, 3>;

// The perceptual search's space is cut into boxes, each level halving the
// one above, down to 256 a side. A box learns, the first time a
// colour falls into it, which targets can be nearest to any point inside
// it, from the few its parent box has learnt; one that keeps more than a
// dozen is cut again where colours fall. So a search looks at a dozen or so
// colours instead of all 255, and learning a box costs a few dozen too.
constexpr int kTopLevel = 5;  // learnt in full down to here
constexpr int kFinestLevel = 8;
constexpr int kFinestCells = 1 << kFinestLevel;
// Cutting a box is dearer than looking through a longer list: a box cut
// at a few colours left a noisy picture's search learning most of the time
// and holding a megabyte of boxes.
constexpr int kSplitAbove = 16;
using Cell = std::array<int, 3>;  // a point's box at the finest level

struct Node {
  std::int32_t list = -1;      // -1: not yet learnt
  std::int32_t children = -1;  // the first of eight; -1: none
};
constexpr int kExactSlots = 1024;
constexpr int kRecentBits = 14;
constexpr std::uint32_t kUsedSlot = 1u << 24;

// Below a size one thread is sooner done than many are started.
constexpr std::size_t kPixelsPerThread = 1u << 16;
// The rows a thread takes at a time; an error diffused stays in its band.
constexpr int kBandRows = 64;
// Where no error is carried the bands are shorter, so that the threads
// finish together.
constexpr int kShortBandRows = 8;

std::uint32_t Packed(Rgb colour) {
  return (std::uint32_t{colour.red} << 16) | (std::uint32_t{colour.green} << 8) | colour.blue;
}

// A colour as one number, red in the lowest byte: how the first three
// bytes of an RGBA pixel read as one.
using Rgb24 = std::uint32_t;

Rgb24 Rgb24At(const std::uint8_t* pixel) {
  return std::uint32_t{pixel[0]} | std::uint32_t{pixel[1]} << 8 | std::uint32_t{pixel[2]} << 16;
}

// An RGBA pixel read at once: its colour in the low three bytes, alpha in
// the top one.
std::uint32_t PixelAt(const std::uint8_t* pixel) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint32_t value = 0;
    std::memcpy(&value, pixel, sizeof value);
    return value;
  }
  return Rgb24At(pixel) | std::uint32_t{pixel[3]} << 24;
}

Rgb24 ToRgb24(Rgb c) {
  return std::uint32_t{c.red} | std::uint32_t{c.green} << 8 | std::uint32_t{c.blue} << 16;
}

Rgb ToRgb(Rgb24 c) {
  return {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
          static_cast<std::uint8_t>(c >> 16)};
}

std::size_t SlotOf(std::uint32_t packed) {
  return (packed * 2654435761u) >> 22;  // the top 10 bits: kExactSlots
}

float Squared(float v) { return v * v; }

float Distance(const Point& a, const Point& b) {
  return Squared(a[0] - b[0]) + Squared(a[1] - b[1]) + Squared(a[2] - b[2]);
}

// ---- Light -----------------------------------------------------------------

struct LightTables {
  static constexpr int kSteps = 16384;
  std::array<float, 256> linear{};
  std::array<std::uint8_t, kSteps + 1> encoded{};
  LightTables() {
    for (int v = 0; v < 256; ++v) {
      linear[v] = static_cast<float>(LinearOfByte(static_cast<std::uint8_t>(v)));
    }
    // Each step the sRGB value nearest to it in linear light.
    int v = 0;
    for (int step = 0; step <= kSteps; ++step) {
      const float target = static_cast<float>(step) / kSteps;
      while (v < 255 && std::fabs(linear[v + 1] - target) <= std::fabs(linear[v] - target)) ++v;
      encoded[step] = static_cast<std::uint8_t>(v);
    }
  }
  // `linear_value` in 0..1, as Clamped makes it.
  std::uint8_t Encode(float linear_value) const {
    // Half up in float, as the table's results were made; either
    // neighbour of a tie is as near.
    // NOLINTNEXTLINE(bugprone-incorrect-roundings)
    return encoded[static_cast<int>(linear_value * kSteps + 0.5f)];
  }
  // The sRGB colour nearest to `linear` (each component in 0..1), made in
  // a register: built a byte at a time in memory, the colour was read back
  // whole before the bytes had landed, a stall of a dozen cycles on every
  // dithered pixel's way to the next.
  Rgb EncodeColour(const std::array<float, 3>& linear) const {
    if constexpr (std::endian::native != std::endian::little) {
      return {Encode(linear[0]), Encode(linear[1]), Encode(linear[2])};
    }
    const std::uint32_t packed = std::uint32_t{Encode(linear[0])} |
                                 std::uint32_t{Encode(linear[1])} << 8 |
                                 std::uint32_t{Encode(linear[2])} << 16;
    Rgb colour;
    std::memcpy(static_cast<void*>(&colour), &packed, sizeof colour);
    return colour;
  }
};

// `v` within 0..1, without branches (it is on every dithered pixel's path).
float UnitClamped(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

const LightTables& Light() {
  static const LightTables tables;
  return tables;
}

}  // namespace

// ---- Squared RGB -------------------------------------------------------------

namespace {

// The search in squared RGB, in whole numbers, a box of 4x4x4 colours at a
// time. The first time a colour of a box is asked, the box learns which
// targets can be nearest to some colour inside it; most keep one or two,
// which then answer every colour of the box at a look. A box learns from
// what its box of 16x16x16 keeps, which learns from its box of 64x64x64,
// which learns from every target: each drops the targets farther from it
// at best than another is at worst, then each that another beats all over
// the box. The difference of the squared distances to two colours is
// linear in the colour, so its least value over the box is at a corner,
// chosen axis by axis, and the test is exact: a target dropped is nearest
// (first among equals) to no colour of the box.
//
// What a box learns does not depend on who asks, so the searches of all
// the threads share one table: a box is published whole, with one store,
// and two threads that learn the same box at once learn the same thing.
class RgbBoxes {
 public:
  RgbBoxes(const Palette& palette, const std::vector<int>& targets,
           const std::vector<Rgb>& exact_apart)
      : fine_(new std::atomic<std::uint32_t>[kFineBoxes]),
        middle_(new std::atomic<std::uint32_t>[kMiddleBoxes]),
        lists_(new std::uint8_t[kListBytes]) {
    for (int i = 0; i < kPaletteColours; ++i) {
      const Rgb c = ColourOf(palette, i);
      colours_[i] = {c.red, c.green, c.blue};
      reversed_[i] = Spread(c.blue, c.green, c.red);
      squares_[i] = c.red * c.red + c.green * c.green + c.blue * c.blue;
    }
    lists_[0] = static_cast<std::uint8_t>(targets.size());
    for (std::size_t k = 0; k < targets.size(); ++k) {
      lists_[k + 1] = static_cast<std::uint8_t>(targets[k]);
    }
    lists_used_ = static_cast<std::uint32_t>(targets.size() + 1);
    for (const Rgb c : exact_apart) {
      const int box = FineBoxOf(ToRgb24(c));
      apart_[box >> 6] |= std::uint64_t{1} << (box & 63);
    }
  }

  // The word of the box holding `colour`, learnt now if no search has yet.
  std::uint32_t WordOf(Rgb24 colour) {
    const int box = FineBoxOf(colour);
    const std::uint32_t word = fine_[box].load(std::memory_order_acquire);
    return word != 0 ? word : Learn(box, colour);
  }

  // Whether the box of `word` holds a colour that is exactly one the
  // search never gives (a fullbright a pixel may keep): Exact first.
  static bool HoldsExactApart(std::uint32_t word) { return (word & kExactApart) != 0; }

  // Without branches among the candidates: which is closer is a coin toss
  // the processor would mispredict half the time. Three are always
  // looked at, the first repeated where there are fewer; a box of more has
  // the answer for each of its colours.
  std::uint8_t NearestIn(std::uint32_t word, Rgb24 colour) const {
    if ((word & kThree) == 0) {
      const std::uint8_t* at = lists_.get() + (word & kWhere);
      return (word & kAnswers) != 0 ? at[ColourInBox(colour)] : NearestOf(at, colour);
    }
    const std::uint64_t spread = Spread(colour & 255, colour >> 8 & 255, colour >> 16 & 255);
    int best = static_cast<int>(word & 255);
    std::int64_t best_score = ScoreOf(best, spread);
    for (int k = 1; k < 3; ++k) {
      const int c = static_cast<int>(word >> (8 * k)) & 255;
      const std::int64_t score = ScoreOf(c, spread);
      const bool closer = score < best_score;
      best = closer ? c : best;
      best_score = closer ? score : best_score;
    }
    return static_cast<std::uint8_t>(best);
  }

 private:
  static constexpr int kFineBoxes = 1 << 18;    // 64 a side: 4x4x4 colours each
  static constexpr int kMiddleBoxes = 1 << 12;  // 16 a side: 16x16x16 colours each
  static constexpr int kCoarseBoxes = 1 << 6;   // 4 a side: 64x64x64 colours each
  // Lists of candidates, each its count then its indices, and the answers
  // of fine boxes, never moved: a thread reads what another has published.
  // Only what is written takes memory, a noisy photo's boxes a few dozen
  // KiB. Answers take 64 bytes a box: past kAnswerBytes of them a box keeps
  // its list instead (a picture of noise on a palette of greys, whose every
  // box has four candidates or more, would take 16 MiB of answers). Were
  // the room full, a box would answer from its parent's list, unpublished.
  static constexpr std::uint32_t kListBytes = 18u << 20;
  static constexpr std::uint32_t kAnswerBytes = 4u << 20;
  // A fine box's word: its three candidates, the first in the lowest
  // byte; or, with kAnswers, where the answers for its 64 colours start in
  // `lists_`; or, with neither, where a list of its candidates starts.
  static constexpr std::uint32_t kLearnt = 1u << 31;
  static constexpr std::uint32_t kExactApart = 1u << 30;
  static constexpr std::uint32_t kThree = 1u << 29;
  static constexpr std::uint32_t kAnswers = 1u << 28;
  static constexpr std::uint32_t kWhere = (1u << 28) - 1;

  // Whole colours from lo to hi on each axis, both included.
  struct Box {
    std::array<int, 3> lo, hi;
  };

  // Each the top bits of red, green and blue, red lowest.
  static int FineBoxOf(Rgb24 c) {
    return static_cast<int>((c >> 2 & 0x3Fu) | (c >> 4 & 0xFC0u) | (c >> 6 & 0x3F000u));
  }
  static int MiddleBoxOf(Rgb24 c) {
    return static_cast<int>((c >> 4 & 0xFu) | (c >> 8 & 0xF0u) | (c >> 12 & 0xF00u));
  }
  static int CoarseBoxOf(Rgb24 c) {
    return static_cast<int>((c >> 6 & 0x3u) | (c >> 12 & 0xCu) | (c >> 18 & 0x30u));
  }
  static int ColourInBox(Rgb24 c) {
    return static_cast<int>((c & 0x3u) | (c >> 6 & 0xCu) | (c >> 12 & 0x30u));
  }
  static Box BoxOf(Rgb24 c, int side) {
    const int mask = ~(side - 1);
    const std::array<int, 3> lo = {static_cast<int>(c & 255) & mask,
                                   static_cast<int>(c >> 8 & 255) & mask,
                                   static_cast<int>(c >> 16) & mask};
    return {lo, {lo[0] + side - 1, lo[1] + side - 1, lo[2] + side - 1}};
  }

  // Three values 20 bits apart, the first lowest: multiplied by the same
  // three the other way round, the middle 20 bits of the product are the
  // sum of the three products (each below 2^16, none carrying into the
  // next field), which is the dot product of the two colours.
  static std::uint64_t Spread(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    return a | b << 20 | c << 40;
  }
  // The squared distance from the colour `spread` holds to target `t`, less
  // the colour's own squared length, the same for every target: in the
  // same order as the distances, equal where they are.
  std::int64_t ScoreOf(int t, std::uint64_t spread) const {
    const std::uint64_t dot = (spread * reversed_[t]) >> 40 & 0xFFFFFu;
    return squares_[t] - 2 * static_cast<std::int64_t>(dot);
  }

  int DistanceTo(int index, Rgb24 colour) const {
    const std::array<int, 3>& p = colours_[index];
    const int r = p[0] - static_cast<int>(colour & 255);
    const int g = p[1] - static_cast<int>(colour >> 8 & 255);
    const int b = p[2] - static_cast<int>(colour >> 16);
    return r * r + g * g + b * b;
  }

  std::uint8_t NearestOf(const std::uint8_t* list, Rgb24 colour) const {
    int best = list[1];
    int best_distance = DistanceTo(best, colour);
    for (int k = 2; k <= list[0]; ++k) {
      const int c = list[k];
      const int d = DistanceTo(c, colour);
      const bool closer = d < best_distance;
      best = closer ? c : best;
      best_distance = closer ? d : best_distance;
    }
    return static_cast<std::uint8_t>(best);
  }

  // The least and the most squared distance from target `t` to a colour of
  // the box, and whether target `d` wins over `c` at every colour of it:
  // nearer, or as near and first. Axis by axis, written out: these are
  // most of the time of learning a box.
  static int LeastAlong(int v, int lo, int hi) {
    const int gap = std::max(std::max(lo - v, v - hi), 0);
    return gap * gap;
  }
  static int MostAlong(int v, int lo, int hi) {
    const int gap = std::max(v - lo, hi - v);
    return gap * gap;
  }
  // The least of (v_c - x)^2 - (v_d - x)^2 for x from lo to hi.
  static int LeastGainAlong(int c, int d, int lo, int hi) {
    const int diff = c - d;
    return diff * (c + d) - 2 * diff * (diff > 0 ? hi : lo);
  }
  int LeastFrom(int t, const Box& box) const {
    const std::array<int, 3>& v = colours_[t];
    return LeastAlong(v[0], box.lo[0], box.hi[0]) + LeastAlong(v[1], box.lo[1], box.hi[1]) +
           LeastAlong(v[2], box.lo[2], box.hi[2]);
  }
  int MostFrom(int t, const Box& box) const {
    const std::array<int, 3>& v = colours_[t];
    return MostAlong(v[0], box.lo[0], box.hi[0]) + MostAlong(v[1], box.lo[1], box.hi[1]) +
           MostAlong(v[2], box.lo[2], box.hi[2]);
  }
  bool Beats(int d, int c, const Box& box) const {
    const std::array<int, 3>&vc = colours_[c], &vd = colours_[d];
    const int least = LeastGainAlong(vc[0], vd[0], box.lo[0], box.hi[0]) +
                      LeastGainAlong(vc[1], vd[1], box.lo[1], box.hi[1]) +
                      LeastGainAlong(vc[2], vd[2], box.lo[2], box.hi[2]);
    return least > 0 || (least == 0 && d < c);
  }

  // The targets of `list` no farther from `box` at best than one of them
  // is at worst, in the list's order, into `out`; how many, and that one.
  // Without branches: whether a target is kept is a coin toss.
  int Near(const std::uint8_t* list, const Box& box, std::array<std::uint8_t, kPaletteColours>& out,
           int& surest) const {
    const int count = list[0];
    int bound = INT_MAX;
    surest = list[1];
    for (int k = 1; k <= count; ++k) {
      const int most = MostFrom(list[k], box);
      const bool less = most < bound;
      bound = less ? most : bound;
      surest = less ? list[k] : surest;
    }
    int kept = 0;
    for (int k = 1; k <= count; ++k) {
      out[kept] = list[k];
      kept += LeastFrom(list[k], box) <= bound ? 1 : 0;
    }
    return kept;
  }

  // Those of the `count` targets of `list` that no other beats all over
  // `box`, in order, into `out`; how many. Each is tried against `surest`,
  // and against every other when `every_pair`.
  int Unbeaten(const std::array<std::uint8_t, kPaletteColours>& list, int count, int surest,
               const Box& box, bool every_pair,
               std::array<std::uint8_t, kPaletteColours>& out) const {
    int kept = 0;
    for (int i = 0; i < count; ++i) {
      const int c = list[i];
      bool beaten = c != surest && Beats(surest, c, box);
      for (int j = 0; every_pair && !beaten && j < count; ++j) {
        beaten = list[j] != c && Beats(list[j], c, box);
      }
      if (!beaten) out[kept++] = static_cast<std::uint8_t>(c);
    }
    return kept;
  }

  // Where `bytes` bytes for a list start in `lists_`; none when it is full.
  std::optional<std::uint32_t> Room(std::uint32_t bytes) {
    const std::uint32_t start = lists_used_.fetch_add(bytes, std::memory_order_relaxed);
    if (start > kListBytes - bytes) return std::nullopt;
    return start;
  }

  // Where a copy of `count` indices starts in `lists_`; none when full.
  std::optional<std::uint32_t> Stored(const std::uint8_t* indices, int count) {
    const std::optional<std::uint32_t> start = Room(static_cast<std::uint32_t>(count + 1));
    if (!start) return std::nullopt;
    lists_[*start] = static_cast<std::uint8_t>(count);
    std::copy_n(indices, count, lists_.get() + *start + 1);
    return start;
  }

  // Where the answers for the 64 colours of `box` start in `lists_`, each
  // the nearest of `count` candidates; none when full.
  std::optional<std::uint32_t> Answered(const Box& box, const std::uint8_t* candidates, int count) {
    if (answer_bytes_.fetch_add(64, std::memory_order_relaxed) >= kAnswerBytes) return std::nullopt;
    const std::optional<std::uint32_t> start = Room(64);
    if (!start) return std::nullopt;
    std::array<std::uint8_t, kPaletteColours + 1> list;  // as many as are written
    list[0] = static_cast<std::uint8_t>(count);
    std::copy_n(candidates, count, list.begin() + 1);
    std::uint8_t* answers = lists_.get() + *start;
    for (int r = 0; r < 4; ++r) {
      for (int g = 0; g < 4; ++g) {
        for (int b = 0; b < 4; ++b) {
          const auto colour =
              static_cast<Rgb24>((box.lo[0] + r) | (box.lo[1] + g) << 8 | (box.lo[2] + b) << 16);
          answers[ColourInBox(colour)] = NearestOf(list.data(), colour);
        }
      }
    }
    return start;
  }

  // The list of the box of `side` holding `colour`, whose `entry` is 0
  // while it is not learnt and then where it starts, with kLearnt; learnt
  // now from `parent` if no search has yet.
  const std::uint8_t* ListOf(std::atomic<std::uint32_t>& entry, const std::uint8_t* parent,
                             Rgb24 colour, int side, bool every_pair) {
    std::uint32_t word = entry.load(std::memory_order_acquire);
    if (word == 0) {
      const Box box = BoxOf(colour, side);
      std::array<std::uint8_t, kPaletteColours> near, kept;  // as many as are written
      int surest = 0;
      const int near_count = Near(parent, box, near, surest);
      const int count = Unbeaten(near, near_count, surest, box, every_pair, kept);
      const std::optional<std::uint32_t> start = Stored(kept.data(), count);
      if (!start) return parent;
      word = *start | kLearnt;
      entry.store(word, std::memory_order_release);
    }
    return lists_.get() + (word & kWhere);
  }

  std::uint32_t ApartFlag(int box) const {
    return ((apart_[box >> 6] >> (box & 63)) & 1) != 0 ? kExactApart : 0;
  }

  // The word of fine box `box` whose candidates are `count` of three or
  // fewer, the first repeated.
  std::uint32_t ThreeWord(int box, const std::uint8_t* candidates, int count) const {
    std::uint32_t word = kLearnt | kThree | ApartFlag(box);
    for (int k = 0; k < 3; ++k) word |= std::uint32_t{candidates[k < count ? k : 0]} << (8 * k);
    return word;
  }

  // The list of the middle box of `colour`, learnt now. One that keeps
  // three or fewer gives each of its 64 fine boxes the same word, and they
  // are all learnt with it.
  const std::uint8_t* LearnMiddle(Rgb24 colour) {
    // A middle box is learnt once for many fine ones: trying every pair
    // there keeps their lists short.
    const std::uint8_t* coarse =
        ListOf(coarse_[CoarseBoxOf(colour)], lists_.get(), colour, 64, false);
    const std::uint8_t* list = ListOf(middle_[MiddleBoxOf(colour)], coarse, colour, 16, true);
    if (list[0] > 3) return list;
    const Box middle = BoxOf(colour, 16);
    for (int r = middle.lo[0]; r < middle.hi[0]; r += 4) {
      for (int g = middle.lo[1]; g < middle.hi[1]; g += 4) {
        for (int b = middle.lo[2]; b < middle.hi[2]; b += 4) {
          const int box = FineBoxOf(static_cast<Rgb24>(r | g << 8 | b << 16));
          fine_[box].store(ThreeWord(box, list + 1, list[0]), std::memory_order_release);
        }
      }
    }
    return list;
  }

  std::uint32_t Learn(int box, Rgb24 colour) {
    const std::uint32_t middle = middle_[MiddleBoxOf(colour)].load(std::memory_order_acquire);
    const std::uint8_t* parent =
        middle != 0 ? lists_.get() + (middle & kWhere) : LearnMiddle(colour);
    // Three cost no more than one to look through.
    const Box fine = BoxOf(colour, 4);
    std::array<std::uint8_t, kPaletteColours> near, kept;  // as many as are written
    const std::uint8_t* candidates = parent + 1;
    int count = parent[0];
    if (count > 3) {
      int surest = 0;
      count = Near(parent, fine, near, surest);
      candidates = near.data();
      if (count > 3) {
        count = Unbeaten(near, count, surest, fine, true, kept);
        candidates = kept.data();
      }
    }
    std::uint32_t word = kLearnt | ApartFlag(box);
    if (count <= 3) {
      word = ThreeWord(box, candidates, count);
    } else if (const std::optional<std::uint32_t> start = Answered(fine, candidates, count)) {
      word |= kAnswers | *start;
    } else if (const std::optional<std::uint32_t> list = Stored(candidates, count)) {
      word |= *list;
    } else {
      return word | static_cast<std::uint32_t>(parent - lists_.get());
    }
    fine_[box].store(word, std::memory_order_release);
    return word;
  }

  std::array<std::array<int, 3>, kPaletteColours> colours_{};
  std::array<std::uint64_t, kPaletteColours> reversed_{};  // Spread(blue, green, red)
  std::array<std::int64_t, kPaletteColours> squares_{};
  std::unique_ptr<std::atomic<std::uint32_t>[]> fine_;    // 0: not yet learnt
  std::unique_ptr<std::atomic<std::uint32_t>[]> middle_;  // 0: not yet learnt
  std::array<std::atomic<std::uint32_t>, kCoarseBoxes> coarse_{};
  std::unique_ptr<std::uint8_t[]> lists_;  // every target first
  std::atomic<std::uint32_t> lists_used_{0};
  std::atomic<std::uint32_t> answer_bytes_{0};
  std::array<std::uint64_t, kFineBoxes / 64> apart_{};  // fine boxes holding one
};

// ---- A perceptual space ------------------------------------------------------

// The search in OKLab, one to a thread: boxes of the space learnt as
// colours fall in them, in single precision.
struct LabTree {
  std::array<Point, kPaletteColours> points{};
  std::vector<int> targets;  // ascending, so the first of equals wins
  std::vector<std::uint32_t> recent_keys;
  std::vector<std::uint8_t> recent_values;
  // The boxes: levels 0 to kTopLevel in full (where each box's list
  // starts in `lists`: its count, then its indices; -1 not yet learnt),
  // and below each box of kTopLevel a tree of the boxes learnt so far
  // (`tops` its root's node, -1 none yet).
  std::array<std::vector<std::int32_t>, kTopLevel + 1> starts;
  std::vector<std::int32_t> tops;
  std::vector<Node> nodes;
  std::vector<std::uint8_t> lists;
  // The space the colours of sRGB take, with room to spare: lightness
  // 0..1, a and b within -0.5..0.5.
  Point low{-0.01f, -0.5f, -0.5f}, width{1.02f, 1.0f, 1.0f}, inverse_width{};

  LabTree(const std::array<Point, kPaletteColours>& palette_points, std::vector<int> all_targets)
      : points(palette_points), targets(std::move(all_targets)) {
    for (int axis = 0; axis < 3; ++axis) inverse_width[axis] = 1.0f / width[axis];
    for (int level = 0; level <= kTopLevel; ++level) starts[level].assign(1u << (3 * level), -1);
    tops.assign(1u << (3 * kTopLevel), -1);
    recent_keys.assign(1u << kRecentBits, 0);
    recent_values.assign(1u << kRecentBits, 0);
    starts[0][0] = 0;
    lists.push_back(static_cast<std::uint8_t>(targets.size()));
    lists.insert(lists.end(), targets.begin(), targets.end());
  }

  static Point PointOf(Rgb colour) {
    const OkLab lab = ToOkLab(colour);
    return {static_cast<float>(lab.lightness), static_cast<float>(lab.a),
            static_cast<float>(lab.b)};
  }
  // The finest box of `p`; false outside the space.
  bool CellOf(const Point& p, Cell& cell) const {
    for (int axis = 0; axis < 3; ++axis) {
      const float at = (p[axis] - low[axis]) * inverse_width[axis] * kFinestCells;
      if (!(at >= 0.0f && at < static_cast<float>(kFinestCells))) return false;
      cell[axis] = static_cast<int>(at);
    }
    return true;
  }

  static int BoxNumber(int level, const Cell& cell) {
    const int shift = kFinestLevel - level;
    return (((cell[0] >> shift) << level | (cell[1] >> shift)) << level) | (cell[2] >> shift);
  }

  // Without branches: which candidate is closer is a coin toss the
  // processor would mispredict half the time.
  int NearestOf(const Point& p, const std::uint8_t* list) const {
    int best = list[1];
    float best_distance = Distance(p, points[best]);
    for (int k = 2; k <= list[0]; ++k) {
      const int c = list[k];
      const float d = Distance(p, points[c]);
      const bool closer = d < best_distance;
      best = closer ? c : best;
      best_distance = closer ? d : best_distance;
    }
    return best;
  }

  int NearestOfAll(const Point& p) const {
    int best = targets[0];
    float best_distance = Distance(p, points[best]);
    for (const int t : targets) {
      const float d = Distance(p, points[t]);
      if (d < best_distance) {
        best_distance = d;
        best = t;
      }
    }
    return best;
  }

  // The targets that may be nearest to some point of the box at `level`
  // holding `cell`, of those of the list at `parent`: the ones no farther
  // from the box than the box's farthest point is from the target that is
  // farthest at worst. A margin keeps rounding from dropping one. Where
  // the new list starts.
  std::int32_t Filter(std::int32_t parent, int level, const Cell& cell) {
    std::array<std::uint8_t, kPaletteColours> from{};
    const int count = lists[parent];
    std::copy_n(lists.begin() + parent + 1, count, from.begin());
    Point lo{}, hi{};
    for (int axis = 0; axis < 3; ++axis) {
      const float side = width[axis] / static_cast<float>(1 << level);
      lo[axis] = low[axis] + static_cast<float>(cell[axis] >> (kFinestLevel - level)) * side;
      hi[axis] = lo[axis] + side;
    }
    float bound = INFINITY;
    for (int k = 0; k < count; ++k) {
      const Point& t = points[from[k]];
      float far = 0;
      for (int axis = 0; axis < 3; ++axis) {
        far += std::max(Squared(t[axis] - lo[axis]), Squared(t[axis] - hi[axis]));
      }
      bound = std::min(bound, far);
    }
    bound = bound * 1.0001f + 1e-9f;
    const auto start = static_cast<std::int32_t>(lists.size());
    lists.push_back(0);
    for (int k = 0; k < count; ++k) {
      const Point& t = points[from[k]];
      float near = 0;
      for (int axis = 0; axis < 3; ++axis) {
        const float gap =
            t[axis] < lo[axis] ? lo[axis] - t[axis] : (t[axis] > hi[axis] ? t[axis] - hi[axis] : 0);
        near += gap * gap;
      }
      if (near <= bound) {
        lists.push_back(from[k]);
        ++lists[start];
      }
    }
    return start;
  }

  std::int32_t Coarse(int level, const Cell& cell) {
    if (level == 0) return starts[0][0];
    const int box = BoxNumber(level, cell);
    if (starts[level][box] < 0) starts[level][box] = Filter(Coarse(level - 1, cell), level, cell);
    return starts[level][box];
  }

  // A node of `list`, split in eight when the list is long and the box
  // can be halved.
  void MakeNode(int node, std::int32_t list, int level) {
    nodes[node].list = list;
    if (lists[list] <= kSplitAbove || level == kFinestLevel) return;
    nodes[node].children = static_cast<std::int32_t>(nodes.size());
    nodes.resize(nodes.size() + 8);
  }

  // The list of the smallest box learnt that holds `cell`, and its level.
  const std::uint8_t* Leaf(const Cell& cell, int& leaf_level) {
    const int top = BoxNumber(kTopLevel, cell);
    if (tops[top] < 0) {
      tops[top] = static_cast<std::int32_t>(nodes.size());
      nodes.emplace_back();
      MakeNode(tops[top], Coarse(kTopLevel, cell), kTopLevel);
    }
    int node = tops[top];
    int level = kTopLevel;
    while (nodes[node].children >= 0) {
      ++level;
      const int shift = kFinestLevel - level;
      const int child =
          nodes[node].children + (((cell[0] >> shift) & 1) << 2 | ((cell[1] >> shift) & 1) << 1 |
                                  ((cell[2] >> shift) & 1));
      if (nodes[child].list < 0) MakeNode(child, Filter(nodes[node].list, level, cell), level);
      node = child;
    }
    leaf_level = level;
    return lists.data() + nodes[node].list;
  }

  // The answer for a colour asked before: pictures and their dithered
  // colours come back to the same few again and again, and the space
  // costs a cube root to enter.
  std::uint8_t NearestOf(Rgb colour) {
    const std::uint32_t key = Packed(colour) | kUsedSlot;
    const std::size_t slot = (key * 2654435761u) >> (32 - kRecentBits);
    if (recent_keys[slot] == key) return recent_values[slot];
    const auto index = static_cast<std::uint8_t>(Nearest(PointOf(colour)));
    recent_keys[slot] = key;
    recent_values[slot] = index;
    return index;
  }

  int Nearest(const Point& p) {
    Cell cell{};
    if (!CellOf(p, cell)) return NearestOfAll(p);
    int level = 0;
    return NearestOf(p, Leaf(cell, level));
  }
};

}  // namespace

// ---- The search --------------------------------------------------------------

struct ColourMatcher::State {
  int first_fullbright = kPaletteColours;
  std::array<Rgb24, kPaletteColours> colours{};
  std::array<std::uint32_t, kExactSlots> exact_keys{};
  std::array<std::uint8_t, kExactSlots> exact_values{};
  std::array<std::uint64_t, (1 << 15) / 64> exact_boxes{};
  // One of the two, by the metric: squared RGB's shared by every copy,
  // a perceptual space's this object's own.
  std::shared_ptr<RgbBoxes> rgb;
  std::unique_ptr<LabTree> lab;

  std::uint8_t Nearest(Rgb colour) {
    if (!rgb) return lab->NearestOf(colour);
    const Rgb24 c = ToRgb24(colour);
    return rgb->NearestIn(rgb->WordOf(c), c);
  }

  std::uint8_t Match(Rgb colour) {
    if (rgb) return MatchRgb(ToRgb24(colour));
    const int exact = Exact(colour);
    return exact >= 0 ? static_cast<std::uint8_t>(exact) : lab->NearestOf(colour);
  }

  // Nearest gives every colour of the palette its own index but those
  // kept apart, which the box's word tells.
  std::uint8_t MatchRgb(Rgb24 colour) const {
    const std::uint32_t word = rgb->WordOf(colour);
    if (RgbBoxes::HoldsExactApart(word)) {
      if (const int exact = Exact(ToRgb(colour)); exact >= 0) {
        return static_cast<std::uint8_t>(exact);
      }
    }
    return rgb->NearestIn(word, colour);
  }

  RemapStats MatchPixels(const std::uint8_t* rgba, std::size_t count, int alpha_threshold,
                         std::uint8_t* indices) {
    if (rgb) {
      return EachColour(rgba, count, alpha_threshold, indices,
                        [this](Rgb24 colour) { return MatchRgb(colour); });
    }
    return EachColour(rgba, count, alpha_threshold, indices,
                      [this](Rgb24 colour) { return Match(ToRgb(colour)); });
  }

  // A run of one colour, common in textures, is looked up and counted once.
  template <class MatchOf>
  RemapStats EachColour(const std::uint8_t* rgba, std::size_t count, int alpha_threshold,
                        std::uint8_t* indices, MatchOf match) const {
    std::uint64_t changed = 0, fullbright = 0, transparent = 0;
    Rgb24 last = 0xFFFFFFFFu;  // no colour's
    std::uint8_t index = 0;
    std::uint64_t run = 0;  // opaque pixels of `last` since it was looked up
    bool last_changed = false, last_fullbright = false;
    const auto threshold = static_cast<std::uint32_t>(std::clamp(alpha_threshold, 0, 256));
    for (std::size_t i = 0; i < count; ++i, rgba += 4) {
      const std::uint32_t pixel = PixelAt(rgba);
      if (pixel >> 24 < threshold) {
        indices[i] = kTransparentIndex;
        ++transparent;
        continue;
      }
      const Rgb24 colour = pixel & 0xFFFFFFu;
      if (colour != last) {
        changed += last_changed ? run : 0;
        fullbright += last_fullbright ? run : 0;
        run = 0;
        last = colour;
        index = match(colour);
        last_changed = colours[index] != colour;
        last_fullbright = index >= first_fullbright;
      }
      indices[i] = index;
      ++run;
    }
    RemapStats stats;
    stats.pixels = count;
    stats.changed = changed + (last_changed ? run : 0);
    stats.fullbright = fullbright + (last_fullbright ? run : 0);
    stats.transparent = transparent;
    return stats;
  }

  // Most colours are in no box of 8x8x8 values that holds a palette
  // colour: one bit tells them.
  static int ExactBoxOf(Rgb colour) {
    return (colour.red >> 3) << 10 | (colour.green >> 3) << 5 | colour.blue >> 3;
  }
  bool MayBeExact(Rgb colour) const {
    const int box = ExactBoxOf(colour);
    return (exact_boxes[box >> 6] >> (box & 63)) & 1;
  }

  int Exact(Rgb colour) const {
    if (!MayBeExact(colour)) return -1;
    const std::uint32_t key = Packed(colour) | kUsedSlot;
    for (std::size_t slot = SlotOf(Packed(colour));; slot = (slot + 1) & (kExactSlots - 1)) {
      if (exact_keys[slot] == key) return exact_values[slot];
      if (exact_keys[slot] == 0) return -1;
    }
  }

  void AddExact(Rgb colour, int index) {
    std::size_t slot = SlotOf(Packed(colour));
    while (exact_keys[slot] != 0) slot = (slot + 1) & (kExactSlots - 1);
    exact_keys[slot] = Packed(colour) | kUsedSlot;
    exact_values[slot] = static_cast<std::uint8_t>(index);
    const int box = ExactBoxOf(colour);
    exact_boxes[box >> 6] |= std::uint64_t{1} << (box & 63);
  }
};

ColourMatcher::ColourMatcher(const Palette& palette, const RemapOptions& options)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.first_fullbright = kPaletteColours - std::clamp(options.fullbrights, 0, kPaletteColours - 1);
  for (int i = 0; i < kPaletteColours; ++i) s.colours[i] = ToRgb24(ColourOf(palette, i));
  const bool fullbright_targets = options.fullbright_pixels == FullbrightPixels::kAny;
  const int last_target =
      fullbright_targets ? kTransparentIndex - 1 : std::min(s.first_fullbright, 255) - 1;
  std::vector<int> targets;
  for (int i = 0; i <= last_target; ++i) targets.push_back(i);
  // The lowest index of each colour, kept where a pixel of it may keep it.
  std::array<bool, kPaletteColours> later_copy{};
  for (int i = 0; i < kTransparentIndex; ++i) {
    for (int j = 0; j < i && !later_copy[i]; ++j) {
      later_copy[i] = ColourOf(palette, i) == ColourOf(palette, j);
    }
  }
  std::vector<Rgb> exact_apart;  // kept, but never a target
  for (int i = 0; i < kTransparentIndex; ++i) {
    if (later_copy[i]) continue;
    if (i >= s.first_fullbright && options.fullbright_pixels == FullbrightPixels::kNone) continue;
    s.AddExact(ColourOf(palette, i), i);
    if (i > last_target) exact_apart.push_back(ColourOf(palette, i));
  }
  if (options.metric == ColourMetric::kOkLab) {
    std::array<Point, kPaletteColours> points{};
    for (int i = 0; i < kPaletteColours; ++i) points[i] = LabTree::PointOf(ColourOf(palette, i));
    s.lab = std::make_unique<LabTree>(points, std::move(targets));
  } else {
    s.rgb = std::make_shared<RgbBoxes>(palette, targets, exact_apart);
  }
}

ColourMatcher::ColourMatcher(std::unique_ptr<State> state) : state_(std::move(state)) {}

ColourMatcher::~ColourMatcher() = default;
ColourMatcher::ColourMatcher(ColourMatcher&&) noexcept = default;
ColourMatcher& ColourMatcher::operator=(ColourMatcher&&) noexcept = default;

ColourMatcher ColourMatcher::ForAnotherThread() const {
  const State& s = *state_;
  auto other = std::make_unique<State>();
  other->first_fullbright = s.first_fullbright;
  other->colours = s.colours;
  other->exact_keys = s.exact_keys;
  other->exact_values = s.exact_values;
  other->exact_boxes = s.exact_boxes;
  other->rgb = s.rgb;
  if (s.lab) other->lab = std::make_unique<LabTree>(s.lab->points, s.lab->targets);
  return ColourMatcher(std::move(other));
}

int ColourMatcher::Exact(Rgb colour) const { return state_->Exact(colour); }

std::uint8_t ColourMatcher::Nearest(Rgb colour) { return state_->Nearest(colour); }

std::uint8_t ColourMatcher::Match(Rgb colour) { return state_->Match(colour); }

RemapStats ColourMatcher::MatchPixels(const std::uint8_t* rgba, std::size_t count,
                                      int alpha_threshold, std::uint8_t* indices) {
  return state_->MatchPixels(rgba, count, alpha_threshold, indices);
}

bool ColourMatcher::IsFullbright(int index) const { return index >= state_->first_fullbright; }

RemapStats& RemapStats::operator+=(const RemapStats& other) {
  pixels += other.pixels;
  changed += other.changed;
  fullbright += other.fullbright;
  transparent += other.transparent;
  return *this;
}

namespace {

Rgb RgbAt(const std::uint8_t* pixel) { return {pixel[0], pixel[1], pixel[2]}; }

// What one pixel's result adds to the figures.
void Count(RemapStats& stats, const ColourMatcher& matcher, const Palette& palette,
           const std::uint8_t* pixel, std::uint8_t index, bool transparent) {
  ++stats.pixels;
  if (transparent) {
    ++stats.transparent;
    return;
  }
  if (ColourOf(palette, index) != RgbAt(pixel)) ++stats.changed;
  if (matcher.IsFullbright(index)) ++stats.fullbright;
}

struct Rows {
  int first, end;
};

// Rows [first, end), each opaque pixel's index from `index_of(x, y,
// pixel)`, every transparent one 255.
template <class IndexOf>
RemapStats EachPixel(const RgbaImage& image, const Palette& palette, const RemapOptions& options,
                     const ColourMatcher& matcher, Rows rows, IndexedImage& out, IndexOf index_of) {
  RemapStats stats;
  const std::size_t width = static_cast<std::size_t>(image.width);
  for (int y = rows.first; y < rows.end; ++y) {
    const std::uint8_t* pixel = image.rgba.data() + 4 * width * y;
    std::uint8_t* index = out.indices.data() + width * y;
    for (std::size_t x = 0; x < width; ++x, pixel += 4) {
      const bool transparent = pixel[3] < options.alpha_threshold;
      index[x] = transparent ? kTransparentIndex : index_of(static_cast<int>(x), y, pixel);
      Count(stats, matcher, palette, pixel, index[x], transparent);
    }
  }
  return stats;
}

// Without dither a pixel's result is its colour's alone.
RemapStats MapRows(const RgbaImage& image, const RemapOptions& options, ColourMatcher& matcher,
                   Rows rows, IndexedImage& out) {
  const std::size_t width = static_cast<std::size_t>(image.width);
  const std::size_t first = width * static_cast<std::size_t>(rows.first);
  return matcher.MatchPixels(image.rgba.data() + 4 * first,
                             width * static_cast<std::size_t>(rows.end - rows.first),
                             options.alpha_threshold, out.indices.data() + first);
}

// An 8x8 Bayer matrix, its thresholds centred on 0 in (-0.5, 0.5).
float BayerAt(int x, int y) {
  static constexpr std::array<std::uint8_t, 64> kBayer = {
      0,  32, 8,  40, 2,  34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26, 12, 44, 4,  36, 14, 46,
      6,  38, 60, 28, 52, 20, 62, 30, 54, 22, 3,  35, 11, 43, 1,  33, 9,  41, 51, 19, 59, 27,
      49, 17, 57, 25, 15, 47, 7,  39, 13, 45, 5,  37, 63, 31, 55, 23, 61, 29, 53, 21};
  return (static_cast<float>(kBayer[(y & 7) * 8 + (x & 7)]) + 0.5f) / 64.0f - 0.5f;
}

// How far the ordered pattern moves a colour: the typical distance between
// neighbouring targets, so that a pixel between two of them can reach both.
float OrderedSpread(const Palette& palette, const RemapOptions& options,
                    const ColourMatcher& matcher) {
  std::vector<float> gaps;
  for (int i = 0; i < kTransparentIndex; ++i) {
    if (matcher.IsFullbright(i) && options.fullbright_pixels != FullbrightPixels::kAny) continue;
    float nearest = INFINITY;
    const Rgb a = ColourOf(palette, i);
    for (int j = 0; j < kTransparentIndex; ++j) {
      if (j == i ||
          (matcher.IsFullbright(j) && options.fullbright_pixels != FullbrightPixels::kAny)) {
        continue;
      }
      const Rgb b = ColourOf(palette, j);
      const float d = Squared(float(a.red) - float(b.red)) +
                      Squared(float(a.green) - float(b.green)) +
                      Squared(float(a.blue) - float(b.blue));
      if (d > 0) nearest = std::min(nearest, d);
    }
    if (std::isfinite(nearest)) gaps.push_back(std::sqrt(nearest));
  }
  if (gaps.empty()) return 0;
  std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2),
                   gaps.end());
  return gaps[gaps.size() / 2];
}

std::uint8_t Clamped(float v) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

RemapStats OrderedRows(const RgbaImage& image, const Palette& palette, const RemapOptions& options,
                       ColourMatcher& matcher, float spread, Rows rows, IndexedImage& out) {
  const float amount = spread * static_cast<float>(options.strength);
  return EachPixel(image, palette, options, matcher, rows, out,
                   [&](int x, int y, const std::uint8_t* pixel) {
                     if (const int exact = matcher.Exact(RgbAt(pixel)); exact >= 0) {
                       return static_cast<std::uint8_t>(exact);
                     }
                     const float offset = BayerAt(x, y) * amount;
                     return matcher.Nearest({Clamped(float(pixel[0]) + offset),
                                             Clamped(float(pixel[1]) + offset),
                                             Clamped(float(pixel[2]) + offset)});
                   });
}

// Floyd-Steinberg in linear light, each row the other way from the last.
// The error is a colour's difference from its result in linear light, so
// that what the eye averages from a distance is the source; exact and
// transparent pixels drop what reaches them and pass nothing on.
RemapStats DiffuseRows(const RgbaImage& image, const Palette& palette, const RemapOptions& options,
                       ColourMatcher& matcher, Rows rows, IndexedImage& out) {
  const LightTables& light = Light();
  RemapStats stats;
  const int width = image.width;
  std::array<Point, kPaletteColours> linear_palette{};
  for (int i = 0; i < kPaletteColours; ++i) {
    const Rgb c = ColourOf(palette, i);
    linear_palette[i] = {light.linear[c.red], light.linear[c.green], light.linear[c.blue]};
  }
  const float strength = static_cast<float>(options.strength);
  // Two rows of error with a pixel of room at each end.
  std::vector<Point> current(width + 2, Point{}), next(width + 2, Point{});
  for (int y = rows.first; y < rows.end; ++y) {
    const bool forward = (y & 1) == 0;
    const int step = forward ? 1 : -1;
    std::fill(next.begin(), next.end(), Point{});
    for (int i = 0; i < width; ++i) {
      const int x = forward ? i : width - 1 - i;
      const std::size_t at = static_cast<std::size_t>(y) * width + x;
      const std::uint8_t* pixel = image.rgba.data() + 4 * at;
      const bool transparent = pixel[3] < options.alpha_threshold;
      std::uint8_t result = kTransparentIndex;
      if (!transparent) {
        const int exact = matcher.Exact(RgbAt(pixel));
        if (exact >= 0) {
          result = static_cast<std::uint8_t>(exact);
        } else {
          const Point& error = current[x + 1];
          const Point wanted = {UnitClamped(light.linear[pixel[0]] + error[0]),
                                UnitClamped(light.linear[pixel[1]] + error[1]),
                                UnitClamped(light.linear[pixel[2]] + error[2])};
          result = matcher.Nearest(light.EncodeColour(wanted));
          const Point& got = linear_palette[result];
          for (int c = 0; c < 3; ++c) {
            const float e = (wanted[c] - got[c]) * strength;
            current[x + 1 + step][c] += e * (7.0f / 16);
            next[x + 1 - step][c] += e * (3.0f / 16);
            next[x + 1][c] += e * (5.0f / 16);
            next[x + 1 + step][c] += e * (1.0f / 16);
          }
        }
      }
      out.indices[at] = result;
      Count(stats, matcher, palette, pixel, result, transparent);
    }
    std::swap(current, next);
  }
  return stats;
}

int ThreadsFor(const RgbaImage& image, const RemapOptions& options) {
  const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
  int threads =
      options.threads > 0 ? options.threads : static_cast<int>(std::thread::hardware_concurrency());
  threads = std::max(1, threads);
  threads = static_cast<int>(std::min<std::size_t>(threads, pixels / kPixelsPerThread + 1));
  return std::min(threads, std::max(1, image.height));
}

// Threads kept from picture to picture: starting one takes tens of
// microseconds, and a megapixel on every core a millisecond or two. They
// wait for work as long as the program runs. One picture at a time has
// them; another meanwhile starts threads of its own.
class Crew {
 public:
  static Crew& Kept() {
    static Crew* const crew = new Crew;  // never ended: its threads wait to the last
    return *crew;
  }

  // Runs `work(t)` for each t below `count`, 0 on this thread; false,
  // having run nothing, while another picture has the crew.
  bool Run(int count, const std::function<void(int)>& work) {
    const std::unique_lock<std::mutex> mine(busy_, std::try_to_lock);
    if (!mine.owns_lock()) return false;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      while (static_cast<int>(threads_.size()) < count - 1) {
        const int t = static_cast<int>(threads_.size()) + 1;
        threads_.emplace_back([this, t] { Serve(t); });
      }
      work_ = &work;
      count_ = count;
      left_ = count - 1;
      ++round_;
    }
    wake_.notify_all();
    std::exception_ptr failure;
    try {
      work(0);
    } catch (...) {
      failure = std::current_exception();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return left_ == 0; });
    work_ = nullptr;
    if (failure) std::rethrow_exception(failure);
    return true;
  }

 private:
  // A kept thread's life: each round it takes part in, its share.
  void Serve(int t) {
    std::uint64_t seen = 0;
    for (;;) {
      const std::function<void(int)>* work = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return round_ != seen; });
        seen = round_;
        if (t >= count_) continue;
        work = work_;
      }
      (*work)(t);
      const std::lock_guard<std::mutex> lock(mutex_);
      if (--left_ == 0) done_.notify_one();
    }
  }

  std::mutex busy_;   // held by the picture that has the crew
  std::mutex mutex_;  // over what follows
  std::condition_variable wake_, done_;
  std::vector<std::thread> threads_;  // thread t at t - 1
  const std::function<void(int)>* work_ = nullptr;
  int count_ = 0;            // taking part in this round, this one's included
  int left_ = 0;             // kept threads of this round not done yet
  std::uint64_t round_ = 0;  // one more each Run
};

// Runs `work(t)` for each t below `count`, 0 on this thread.
void OnThreads(int count, const std::function<void(int)>& work) {
  if (count <= 1) {
    work(0);
    return;
  }
  if (Crew::Kept().Run(count, work)) return;
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(count - 1));
  for (int t = 1; t < count; ++t) threads.emplace_back(work, t);
  work(0);
  for (std::thread& thread : threads) thread.join();
}

// `map` over bands of `band_rows` rows, each thread taking the next band
// left. Floyd-Steinberg carries no error from one band into the next, so
// that the result is the same on any number of cores.
// This thread works with `own`; the others with searches that share what
// it learns.
template <class MapRowsOf>
RemapStats InBands(const RgbaImage& image, int band_rows, int threads, ColourMatcher& own,
                   MapRowsOf map) {
  const int bands = (image.height + band_rows - 1) / band_rows;
  std::atomic<int> next_band{0};
  auto bands_with = [&](ColourMatcher& matcher) {
    RemapStats stats;
    for (int band = next_band++; band < bands; band = next_band++) {
      stats += map(matcher, Rows{band * band_rows, std::min(image.height, (band + 1) * band_rows)});
    }
    return stats;
  };
  threads = std::min(threads, bands);
  std::vector<RemapStats> thread_stats(std::max(threads, 1));
  // The threads learn the boxes their bands' colours fall in, as they
  // come to them, and share them.
  OnThreads(threads, [&](int t) {
    if (t == 0) {
      thread_stats[0] = bands_with(own);
    } else {
      ColourMatcher matcher = own.ForAnotherThread();
      thread_stats[t] = bands_with(matcher);
    }
  });
  RemapStats total;
  for (const RemapStats& s : thread_stats) total += s;
  return total;
}

}  // namespace

IndexedImage Remap(const RgbaImage& image, const Palette& palette, const RemapOptions& options,
                   RemapStats* stats) {
  ColourMatcher matcher(palette, options);
  return Remap(image, palette, options, matcher, stats);
}

IndexedImage Remap(const RgbaImage& image, const Palette& palette, const RemapOptions& options,
                   ColourMatcher& matcher, RemapStats* stats) {
  IndexedImage out{image.width, image.height, {}};
  out.indices.resize(static_cast<std::size_t>(image.width) * image.height);
  const int threads = ThreadsFor(image, options);
  RemapStats done;
  switch (options.dither) {
    case Dither::kNone:
      done = InBands(image, kShortBandRows, threads, matcher,
                     [&](ColourMatcher& band_matcher, Rows rows) {
                       return MapRows(image, options, band_matcher, rows, out);
                     });
      break;
    case Dither::kOrdered: {
      const float spread = OrderedSpread(palette, options, matcher);
      done = InBands(image, kShortBandRows, threads, matcher,
                     [&](ColourMatcher& band_matcher, Rows rows) {
                       return OrderedRows(image, palette, options, band_matcher, spread, rows, out);
                     });
      break;
    }
    case Dither::kFloydSteinberg:
      done =
          InBands(image, kBandRows, threads, matcher, [&](ColourMatcher& band_matcher, Rows rows) {
            return DiffuseRows(image, palette, options, band_matcher, rows, out);
          });
      break;
  }
  if (stats) *stats = done;
  return out;
}

}  // namespace qp
