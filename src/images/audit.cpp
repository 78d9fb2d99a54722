/*
 * Checks image files against a palette and reports, for each picture, its fullbright pixels, its
 * colours the palette lacks and any problem with its size. Audit picks a decoder by extension and
 * passes palette indices to AuditIndices or RGBA pixels to AuditColours; both fill in name and
 * size before Rule judges them. One matcher and one colour cache serve all pictures of an Auditor,
 * with a picture number telling their stamps apart. A decoding failure becomes the file's refusal
 * instead of leaving Audit. The results are then written as text lines or as JSON.
 */
#include "images/audit.h"

#include <cstdio>
#include <new>
#include <unordered_set>

#include "images/miptex.h"
#include "images/qpic.h"
#include "images/wad_pictures.h"
#include "runtime/ascii.h"

namespace qp {

namespace {

// A dot before the last slash belongs to a directory, so "maps.v2/readme" has no extension and
// gives an empty string.
std::string LowerExtension(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return AsciiLowered(path.substr(dot + 1));
}

RemapOptions MatcherOptions(const AuditRule& rule) {
  RemapOptions options;
  options.fullbrights = rule.fullbrights;
  return options;
}

// Reads name, texture, width and height, so the caller sets these first. A picture that is no
// texture keeps the default rule and gets no size check.
void Rule(PictureAudit& audit) {
  if (!audit.texture) {
    audit.rule_name = "picture";
    return;
  }
  const TextureKind kind = KindOfTexture(audit.name);
  audit.rule = kind.glow;
  audit.rule_name = GlowRuleName(kind.glow, kind);
  audit.size_problem = TextureSizeProblem(audit.width, audit.height);
}

}  // namespace

bool IsAuditedName(std::string_view path) {
  const std::string extension = LowerExtension(path);
  return extension == "png" || extension == "tga" || extension == "lmp" || extension == "wad" ||
         extension == "bsp";
}

// A file that was read but held no pictures is not wrong.
bool FileAudit::wrong() const {
  if (!refusal.empty()) return true;
  for (const PictureAudit& picture : pictures) {
    if (picture.wrong()) return true;
  }
  return false;
}

Auditor::Auditor(const Palette& palette, const AuditRule& rule)
    : rule_(rule), matcher_(palette, MatcherOptions(rule)) {}

PictureAudit Auditor::AuditColours(std::string name, const RgbaImage& image) {
  PictureAudit audit;
  audit.name = std::move(name);
  audit.width = image.width;
  audit.height = image.height;
  Rule(audit);
  // Only a texture with holes has pixels a remap leaves out.
  const bool holes = KindOfTexture(audit.name).transparent;
  // A colour forgotten by the cache and met again is only inserted again.
  std::unordered_set<std::uint32_t> missing;
  // Raised before the loop, so stamps left by earlier pictures no longer match and their colours
  // count anew here.
  ++picture_;
  const std::size_t pixels = image.rgba.size() / 4;
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* p = &image.rgba[4 * i];
    // Without holes the alpha is ignored, and even a fully transparent pixel has its colour
    // counted.
    if (holes && p[3] < rule_.alpha_threshold) continue;
    const std::uint32_t key = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    Known& known = KnownColour(key);
    if (known.kind == ColourKind::kOffPalette) {
      ++audit.off_palette;
      // The stamp spares a set insertion for each repeated pixel. Ten pixels in two missing
      // colours give off_palette 10 and off_palette_colours 2.
      if (known.picture != picture_) {
        known.picture = picture_;
        missing.insert(key);
      }
    } else if (known.kind == ColourKind::kFullbright) {
      ++audit.fullbright;
    }
  }
  audit.off_palette_colours = missing.size();
  return audit;
}

// A cache of 4096 slots with one possible slot per colour: a colour that hashes to a taken slot
// replaces its holder. The reference is therefore good only until the next call.
Auditor::Known& Auditor::KnownColour(std::uint32_t key) {
  constexpr int kBits = 12;
  if (known_.empty()) known_.resize(std::size_t{1} << kBits);
  // The product wraps at 32 bits and its top 12 bits pick the slot: key 1 gives 2654435761 >> 20 =
  // 2531.
  Known& slot = known_[(key * 2654435761u) >> (32 - kBits)];
  if (slot.key == key) return slot;
  const int index =
      matcher_.Exact({static_cast<std::uint8_t>(key >> 16), static_cast<std::uint8_t>(key >> 8),
                      static_cast<std::uint8_t>(key)});
  slot.key = key;
  // Without this reset the new colour would inherit the stamp of the one it replaced and could be
  // missed among the missing colours.
  slot.picture = 0;
  slot.kind = index < 0                      ? ColourKind::kOffPalette
              : matcher_.IsFullbright(index) ? ColourKind::kFullbright
                                             : ColourKind::kOrdinary;
  return slot;
}

// Indices already point into the palette, so nothing is counted as off it. An image without
// indices still has its size judged.
PictureAudit Auditor::AuditIndices(std::string name, bool texture, const IndexedImage& image) {
  PictureAudit audit;
  audit.name = std::move(name);
  audit.texture = texture;
  audit.width = image.width;
  audit.height = image.height;
  Rule(audit);
  audit.has_pixels = !image.indices.empty();
  // A picture can always have holes, a texture only when its name says so.
  const bool holes = !texture || KindOfTexture(audit.name).transparent;
  for (std::uint8_t index : image.indices) {
    if (holes && index == kTransparentIndex) continue;
    if (matcher_.IsFullbright(index)) ++audit.fullbright;
  }
  return audit;
}

FileAudit Auditor::Audit(std::string path, std::string_view bytes) {
  FileAudit audit;
  audit.path = std::move(path);
  const std::string extension = LowerExtension(audit.path);
  try {
    if (extension == "wad" || extension == "bsp") {
      // The label follows the content: WAD data under a .bsp name is reported as WAD2.
      audit.format = LooksLikeWad(bytes) ? "WAD2" : "BSP";
      for (const ArchivePicture& picture : PicturesOfArchive(bytes)) {
        if (picture.kind == PictureKind::kTexture || picture.kind == PictureKind::kPicture) {
          audit.pictures.push_back(
              AuditIndices(picture.name, picture.kind == PictureKind::kTexture, picture.image));
        }
      }
    } else if (extension == "lmp") {
      // palette.lmp, colormap.lmp and the like sit beside the pictures.
      audit.format = IsQpic(bytes) ? "qpic" : "lump";
      // Any other lump is no error: it ends with no pictures and no refusal.
      if (audit.format == "qpic") {
        audit.pictures.push_back(
            AuditIndices(LumpNameOfFile(audit.path), false, DecodeQpic(bytes)));
      }
    } else {
      audit.format = extension == "tga" ? "TGA" : "PNG";
      audit.pictures.push_back(AuditColours(LumpNameOfFile(audit.path), DecodeImage(bytes)));
    }
  } catch (const Failure& failure) {
    // An empty refusal means the file was accepted, so a failure without a message needs a text
    // here.
    audit.refusal =
        failure.message().empty() ? "not in the format it is read as" : failure.message();
    // Drops pictures audited before the failure, so a refused file never shows a partial result.
    audit.pictures.clear();
  } catch (const std::bad_alloc&) {
    audit.refusal = "too large a picture for the memory there is";
    audit.pictures.clear();
  }
  return audit;
}

// A refusal is reported whatever `all` says. Without `all`, a file with nothing wrong gives an
// empty string.
std::string DescribeFileAudit(const FileAudit& audit, bool all) {
  if (!audit.refusal.empty()) return audit.path + ": refused: " + audit.refusal + "\n";
  std::string out;
  for (const PictureAudit& p : audit.pictures) {
    if (!all && !p.wrong()) continue;
    std::string line = audit.path;
    if (audit.format == "WAD2" || audit.format == "BSP") line += ":" + p.name;
    line += ": " + std::to_string(p.width) + "x" + std::to_string(p.height);
    if (!p.has_pixels) line += ", no pixels (left to the WADs)";
    if (p.fullbright > 0) {
      line += ", " + std::to_string(p.fullbright) + " fullbright pixels (" +
              std::string(p.rule_name) + ": ";
      // Tested before the rules, since Rule sets none for a plain picture.
      if (!p.texture) {
        line += "drawn as they are)";
      } else if (p.rule == GlowRule::kMarked) {
        line += "kept, they glow)";
      } else if (p.rule == GlowRule::kUnlit) {
        line += "drawn unlit anyway)";
      } else {
        line += "they glow, and the _fbr rule turns them into ordinary colours)";
      }
    }
    if (p.off_palette > 0) {
      line += ", " + std::to_string(p.off_palette) + " pixels in " +
              std::to_string(p.off_palette_colours) + " colours not in the palette";
    }
    if (!p.size_problem.empty()) line += ", " + p.size_problem;
    out += line + "\n";
  }
  return out;
}

// Lists every picture, wrong or not. "refused" appears only for a refused file, while
// "size_problem" is always there, null when there is none.
std::string FileAuditJson(const FileAudit& audit) {
  std::string out = "{\"path\":" + JsonString(audit.path) +
                    ",\"format\":" + JsonString(audit.format) +
                    ",\"wrong\":" + (audit.wrong() ? "true" : "false");
  if (!audit.refusal.empty()) out += ",\"refused\":" + JsonString(audit.refusal);
  out += ",\"pictures\":[";
  for (std::size_t i = 0; i < audit.pictures.size(); ++i) {
    const PictureAudit& p = audit.pictures[i];
    if (i > 0) out += ",";
    out += "{\"name\":" + JsonString(p.name) +
           ",\"kind\":" + (p.texture ? "\"texture\"" : "\"picture\"") +
           ",\"width\":" + std::to_string(p.width) + ",\"height\":" + std::to_string(p.height) +
           ",\"has_pixels\":" + (p.has_pixels ? "true" : "false") +
           ",\"fullbright\":" + std::to_string(p.fullbright) +
           ",\"rule\":" + JsonString(p.rule_name) +
           ",\"unmarked_glow\":" + (p.unmarked_glow() ? "true" : "false") +
           ",\"off_palette\":" + std::to_string(p.off_palette) +
           ",\"off_palette_colours\":" + std::to_string(p.off_palette_colours) +
           ",\"size_problem\":" + (p.size_problem.empty() ? "null" : JsonString(p.size_problem)) +
           ",\"wrong\":" + (p.wrong() ? "true" : "false") + "}";
  }
  return out + "]}";
}

}  // namespace qp
