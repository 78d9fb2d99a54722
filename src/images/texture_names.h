// What a texture's or picture's name means to the game and its tools, and
// how a lump name and a file name stand for each other.
//
// A lump name is at most 15 characters (the directory keeps 16 bytes, the
// last a NUL). Engines compare names ignoring case. A file system cannot
// hold every name a lump may have: `*`, the mark of liquids, is no file
// name character on Windows, so on disk it is written `#`.
#pragma once

#include <string>
#include <string_view>

namespace qp {

inline constexpr std::size_t kMaxLumpName = 15;

// What the name says about the pixels of 224..255, which every engine draws
// unlit (they glow).
enum class GlowRule {
  kMarked,    // "_fbr" at the end: the maker means them to glow
  kUnlit,     // a liquid ("*") or a sky: drawn unlit anyway, nothing glows
  kUnmarked,  // any other texture: they glow, and tools that follow the
              // "_fbr" convention turn them into ordinary colours
};

struct TextureKind {
  GlowRule glow = GlowRule::kUnmarked;
  bool transparent = false;  // "{": index 255 is a hole, not a colour
  bool animated = false;     // "+0".."+9", "+a".."+j": a frame of a sequence
  bool sky = false;
};

TextureKind KindOfTexture(std::string_view name);

// The rule's words for reports: "_fbr", "liquid", "sky", "unmarked".
std::string_view GlowRuleName(GlowRule rule, const TextureKind& kind);

// Empty when `name` can be a lump's name, else why not.
std::string LumpNameProblem(std::string_view name);

// The lump name a file stands for: its base name without the extension,
// with `#` read as `*`. The caller refuses it if
// LumpNameProblem says so.
std::string LumpNameOfFile(std::string_view path);

// The file name (no extension) a lump is written to: `*` as `#`, and any
// character no file system takes (`/ \ : ? " < > |` and control bytes) as
// `_`.
std::string FileNameOfLump(std::string_view name);

// Names compared as engines compare them.
bool SameLumpName(std::string_view a, std::string_view b);

}  // namespace qp
