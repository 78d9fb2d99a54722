// What `quakepal audit` finds in one file: for every picture in it, the
// pixels that glow and whether its name's rule keeps them, the colours the
// palette lacks and sizes a map compiler refuses.
//
// A file is judged from its bytes alone, so files can be audited on any
// number of threads at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "images/remap.h"
#include "images/texture_names.h"
#include "palette/formats/palette_file.h"
#include "runtime/json.h"

namespace qp {

struct PictureAudit {
  std::string name;     // the lump's or texture's; a loose file's lump name
  bool texture = true;  // false: a 2D picture, drawn as it is
  int width = 0, height = 0;
  bool has_pixels = true;        // a map's texture may be left to the WADs
  std::uint64_t fullbright = 0;  // pixels of the fullbright colours (holes not counted)
  GlowRule rule = GlowRule::kUnmarked;
  std::string_view rule_name;             // "_fbr", "liquid", "sky", "unmarked", "picture"
  std::uint64_t off_palette = 0;          // opaque pixels of a colour the palette lacks
  std::uint64_t off_palette_colours = 0;  // how many such colours
  std::string size_problem;               // textures only

  // Glowing pixels in a texture that does not say it means them: every
  // engine shows them glowing, and tools that follow the `_fbr` rule
  // silently turn them into ordinary colours.
  bool unmarked_glow() const { return texture && fullbright > 0 && rule == GlowRule::kUnmarked; }
  bool wrong() const { return unmarked_glow() || off_palette > 0 || !size_problem.empty(); }
};

struct FileAudit {
  std::string path;
  std::string format;  // "PNG", "TGA", "qpic", "WAD2", "BSP"
  std::vector<PictureAudit> pictures;
  std::string refusal;  // the file could not be read: why

  bool wrong() const;
};

// The kinds of file the walk picks up, by extension ignoring case: .png
// .tga .lmp .wad .bsp.
bool IsAuditedName(std::string_view path);

struct AuditRule {
  int fullbrights = 32;
  int alpha_threshold = kDefaultAlphaThreshold;
};

// Audits files one after another; one to a thread.
class Auditor {
 public:
  Auditor(const Palette& palette, const AuditRule& rule);

  // `bytes` of the file `path`. Never throws for a damaged file: the
  // refusal is recorded in the result.
  FileAudit Audit(std::string path, std::string_view bytes);

 private:
  PictureAudit AuditColours(std::string name, const RgbaImage& image);
  PictureAudit AuditIndices(std::string name, bool texture, const IndexedImage& image);

  // What a colour is to the palette, kept across pictures: the search is
  // made once for each colour that recurs (most do, in a picture and from
  // one picture to the next).
  enum class ColourKind : std::int8_t { kOffPalette, kOrdinary, kFullbright };
  struct Known {
    std::uint32_t key = 0xFFFFFFFF;  // 0xRRGGBB; no colour is 0xFFFFFFFF
    ColourKind kind = ColourKind::kOrdinary;
    std::uint32_t picture = 0;  // the last picture that counted it as missing
  };
  Known& KnownColour(std::uint32_t key);

  AuditRule rule_;
  ColourMatcher matcher_;
  std::vector<Known> known_;
  std::uint32_t picture_ = 0;
};

// The report's lines of one file (none for a clean file unless `all`).
std::string DescribeFileAudit(const FileAudit& audit, bool all);
std::string FileAuditJson(const FileAudit& audit);

}  // namespace qp
