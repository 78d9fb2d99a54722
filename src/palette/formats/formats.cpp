/*
 * Works out which palette format a name, a file name or a file's contents stand for, and passes
 * reading and writing on to that format's codec. One table, kFormats, supplies the names and
 * extensions for all lookups. DetectFormat tries the contents first and the extension second, and
 * throws when neither decides. ReadPaletteAs and WritePaletteAs then switch on the result.
 */
#include "palette/formats/formats.h"

#include <algorithm>
#include <cctype>

#include "palette/formats/codecs.h"
#include "runtime/ascii.h"

namespace qp {

namespace {

// Order matters where two rows share an extension, since searches take the first match. FactsOf
// dereferences what it finds without a test, so a new PaletteFormat needs a row here as well as a
// case in both switches.
constexpr FormatFacts kFormats[] = {
    {PaletteFormat::kLump, "lmp", ".lmp", "Quake palette lump"},
    {PaletteFormat::kTable, "txt", ".txt", "palette table (the menu's text form)"},
    {PaletteFormat::kAct, "act", ".act", "Photoshop colour table"},
    {PaletteFormat::kJasc, "jasc", ".pal", "JASC-PAL (Paint Shop Pro)"},
    {PaletteFormat::kRiff, "riff", ".pal", "RIFF palette (Windows)"},
    {PaletteFormat::kGimp, "gpl", ".gpl", "GIMP palette"},
    {PaletteFormat::kHex, "hex", ".hex", "hex list"},
    {PaletteFormat::kPng, "png", ".png", "PNG swatch"},
    {PaletteFormat::kPcx, "pcx", ".pcx", "PCX picture"},
};

std::string_view ExtensionOf(std::string_view file_name) {
  // The folder part is cut off first, so a dot in a folder's name is not taken for an extension:
  // "a.b/pal" has none. Nor has ".lmp", whose dot comes first; "x/old.PAL" gives ".PAL".
  const std::size_t slash = file_name.find_last_of('/');
  const std::string_view base =
      slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  const std::size_t dot = base.find_last_of('.');
  return dot == std::string_view::npos || dot == 0 ? std::string_view() : base.substr(dot);
}

}  // namespace

std::span<const FormatFacts> AllFormats() { return kFormats; }

const FormatFacts& FactsOf(PaletteFormat format) {
  return *std::find_if(std::begin(kFormats), std::end(kFormats),
                       [format](const FormatFacts& facts) { return facts.format == format; });
}

std::optional<PaletteFormat> FormatNamed(std::string_view name) {
  const std::string lower = AsciiLowered(name);
  // The dot is optional and case is ignored. Names are tried before extensions: "riff" finds the
  // RIFF palette by name, while "PAL" matches no name and becomes ".pal", which gives JASC.
  const std::string extension = lower.starts_with('.') ? lower : "." + lower;
  for (const FormatFacts& facts : kFormats) {
    if (lower == facts.name) return facts.format;
  }
  for (const FormatFacts& facts : kFormats) {
    if (extension == facts.extension) return facts.format;  // .pal: JASC comes first
  }
  return std::nullopt;
}

std::optional<PaletteFormat> FormatBySignature(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return PaletteFormat::kPng;
  // The form type is tested as well, because other kinds of file also begin with "RIFF". The
  // length test comes before the look at byte 8.
  if (bytes.starts_with("RIFF") && bytes.size() >= 12 && bytes.substr(8, 4) == "PAL ") {
    return PaletteFormat::kRiff;
  }
  // Text formats, after the byte-order mark an editor may put first.
  const std::string_view text = bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
  if (text.starts_with("JASC-PAL")) return PaletteFormat::kJasc;
  if (text.starts_with("GIMP Palette")) return PaletteFormat::kGimp;
  return std::nullopt;
}

std::optional<PaletteFormat> FormatByExtension(std::string_view file_name) {
  const std::string extension = AsciiLowered(ExtensionOf(file_name));
  // A name without an extension is settled here and not compared with the table.
  if (extension.empty()) return std::nullopt;
  for (const FormatFacts& facts : kFormats) {
    if (extension == facts.extension) return facts.format;  // .pal: JASC comes first
  }
  return std::nullopt;
}

PaletteFormat DetectFormat(std::string_view file_name, std::string_view bytes, Where where) {
  // Contents outrank the name, so a RIFF palette called .pal is read as RIFF although the
  // extension alone would say JASC. Formats that FormatBySignature does not test for, such as the
  // lump and PCX, depend on the extension.
  if (const std::optional<PaletteFormat> format = FormatBySignature(bytes)) return *format;
  if (const std::optional<PaletteFormat> format = FormatByExtension(file_name)) return *format;
  throw Failure(kInvalidData,
                "cannot tell the format: no signature and no known extension (name it with --from)",
                where);
}

ReadPalette ReadPaletteAs(PaletteFormat format, std::string_view bytes, PictureRead picture) {
  // `picture` matters to PNG and PCX alone; the other readers have no squares to read.
  switch (format) {
    case PaletteFormat::kLump:
      return ReadLump(bytes);
    case PaletteFormat::kTable:
      return ReadTable(bytes);
    case PaletteFormat::kAct:
      return ReadAct(bytes);
    case PaletteFormat::kJasc:
      return ReadJasc(bytes);
    case PaletteFormat::kRiff:
      return ReadRiff(bytes);
    case PaletteFormat::kGimp:
      return ReadGimp(bytes);
    case PaletteFormat::kHex:
      return ReadHex(bytes);
    case PaletteFormat::kPng:
      return ReadPng(bytes, picture);
    case PaletteFormat::kPcx:
      return ReadPcx(bytes, picture);
  }
  // Reached when `format` holds a value that matches none of the cases.
  throw Failure(kGeneralFailure);
}

std::string WritePaletteAs(PaletteFormat format, const Palette& palette,
                           const WriteOptions& options) {
  // `options.name` goes to the GIMP writer, and `options.scale` to the two that draw a swatch.
  switch (format) {
    case PaletteFormat::kLump:
      return WriteLump(palette);
    case PaletteFormat::kTable:
      return WriteTable(palette);
    case PaletteFormat::kAct:
      return WriteAct(palette);
    case PaletteFormat::kJasc:
      return WriteJasc(palette);
    case PaletteFormat::kRiff:
      return WriteRiff(palette);
    case PaletteFormat::kGimp:
      return WriteGimp(palette, options.name);
    case PaletteFormat::kHex:
      return WriteHex(palette);
    case PaletteFormat::kPng:
      return WritePng(palette, options.scale);
    case PaletteFormat::kPcx:
      return WritePcx(palette, options.scale);
  }
  throw Failure(kGeneralFailure);
}

}  // namespace qp
