/*
 * Derives a texture's traits from the first characters and the ending of its name, and turns lump
 * names into file names and back. KindOfTexture does the sorting and GlowRuleName puts its result
 * into words, so the two arguments of the latter belong to the same name. The trip to disk and
 * back restores `*`, but not the characters that became `_`.
 */
#include "images/texture_names.h"

#include <algorithm>

#include "runtime/ascii.h"

namespace qp {

namespace {

bool EndsWithIgnoringCase(std::string_view text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  return SameLumpName(text.substr(text.size() - tail.size()), tail);
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view head) {
  return text.size() >= head.size() && SameLumpName(text.substr(0, head.size()), head);
}

bool IsAnimationFrame(char c) {
  const char l = AsciiLower(c);
  return (l >= '0' && l <= '9') || (l >= 'a' && l <= 'j');
}

}  // namespace

bool SameLumpName(std::string_view a, std::string_view b) { return EqualIgnoringAsciiCase(a, b); }

TextureKind KindOfTexture(std::string_view name) {
  TextureKind kind;
  kind.transparent = name.starts_with('{');
  // The size test comes first, so a lone "+" is never indexed past its end and counts as not
  // animated.
  kind.animated = name.size() >= 2 && name[0] == '+' && IsAnimationFrame(name[1]);
  // An animation frame keeps the rest of its name's meaning: "+0*lava" is
  // no liquid to an engine, but "+0lava_fbr" still glows by choice.
  const std::string_view base = kind.animated ? name.substr(2) : name;
  kind.sky = StartsWithIgnoringCase(name, "sky");
  // The suffix wins over the sky prefix: "sky_fbr" is kMarked, though its `sky` flag stays set.
  if (EndsWithIgnoringCase(base, "_fbr")) {
    kind.glow = GlowRule::kMarked;
  } else if (name.starts_with('*') || kind.sky) {
    kind.glow = GlowRule::kUnlit;
  }
  return kind;
}

std::string_view GlowRuleName(GlowRule rule, const TextureKind& kind) {
  switch (rule) {
    case GlowRule::kMarked:
      return "_fbr";
    case GlowRule::kUnlit:
      return kind.sky ? "sky" : "liquid";
    case GlowRule::kUnmarked:
      break;
  }
  return "unmarked";
}

std::string LumpNameProblem(std::string_view name) {
  if (name.empty()) return "an empty name";
  if (name.size() > kMaxLumpName) {
    return "a name of " + std::to_string(name.size()) + " characters (a lump name has at most " +
           std::to_string(kMaxLumpName) + ")";
  }
  for (char c : name) {
    // Where char is signed, a byte such as 0xE5 would be negative and pass for a control
    // character; as unsigned it is accepted.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return "a control character in the name";
  }
  return {};
}

std::string LumpNameOfFile(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = base.rfind('.');
  // Just the last extension goes, and a leading dot is no extension: "tex/#lava.v2.png" gives
  // "*lava.v2", ".png" stays ".png".
  if (dot != std::string_view::npos && dot > 0) base = base.substr(0, dot);
  std::string name(base);
  std::replace(name.begin(), name.end(), '#', '*');
  return name;
}

std::string FileNameOfLump(std::string_view name) {
  std::string file(name);
  for (char& c : file) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '*') {
      c = '#';
    } else if (byte < 0x20 || byte == 0x7F ||
               std::string_view("/\\:?\"<>|").find(c) != std::string_view::npos) {
      c = '_';
    }
  }
  // A name of dots alone is no file of its own.
  if (std::all_of(file.begin(), file.end(), [](char c) { return c == '.'; })) file += '_';
  // An empty name passes the all-dots test too and comes out as "_"; ".." becomes ".._".
  return file;
}

}  // namespace qp
