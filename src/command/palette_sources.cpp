/*
 * Turns an input name into a palette in memory and settles which format is read or written.
 * SourceNamed splits the name into a file and perhaps a PAK entry; ReadSourcePalette takes the
 * bytes of that entry or of the whole file, picks their format and decodes them. OutputFormat does
 * the same choice for a result, from --to or the name alone. No state is kept between calls, and
 * failures are thrown as Failure with the caller's `where`.
 */
#include "command/palette_sources.h"

#include "runtime/ascii.h"
#include "runtime/file_system.h"

namespace qp {

namespace {

// At least five characters: "a.pak" counts, a bare ".pak" has no name before the extension and
// does not.
bool NamedAsPak(std::string_view name) {
  if (name.size() < 5) return false;
  return EqualIgnoringAsciiCase(name.substr(name.size() - 4), ".pak");
}

}  // namespace

PaletteSource SourceNamed(std::string_view name) {
  if (const std::optional<PakEntryName> split = SplitPakEntryName(name)) {
    return {split->archive, split->entry};
  }
  return {std::string(name), std::nullopt};
}

std::optional<PaletteFormat> FormatOfContent(std::string_view name, std::string_view bytes) {
  if (const std::optional<PaletteFormat> format = FormatBySignature(bytes)) return format;
  if (bytes.size() == kLumpSize) return PaletteFormat::kLump;
  return FormatByExtension(name);
}

SourcePalette ReadSourcePalette(RandomAccess& access, const PaletteSource& source,
                                std::optional<PaletteFormat> from,
                                std::optional<PaletteFormat> otherwise, PictureRead picture,
                                Where where) {
  const std::uint64_t size = access.Size(where);
  // A file named as a PAK is read as one, so a damaged one is refused as a
  // PAK rather than as a file of no known format.
  const bool pak = source.entry || NamedAsPak(source.file) ||
                   HasPakSignature(access.ReadAt(0, size < 4 ? size : 4, where));
  // The name whose extension may tell the format. For a PAK it becomes the entry's name below, so
  // "pak0.pak:gfx/palette.lmp" is judged by .lmp.
  std::string name = source.file;
  std::string bytes;
  if (pak) {
    const std::string entry = source.entry.value_or(std::string(kPakPaletteEntry));
    bytes = ReadPakEntry(access, entry, where);
    name = entry;
  } else {
    // Checked before the read, so the cast to size_t below cannot cut the size short. A PAK is not
    // held to this limit.
    if (size > kMaxPaletteFileSize) {
      throw Failure(
          kInvalidData,
          "the file has " + std::to_string(size) + " bytes, far more than any palette file", where);
    }
    bytes = access.ReadAt(0, static_cast<std::size_t>(size), where);
  }
  try {
    const std::optional<PaletteFormat> told = from ? from : FormatOfContent(name, bytes);
    // DetectFormat is asked only when `from`, the content and `otherwise` all gave nothing.
    const PaletteFormat format = told        ? *told
                                 : otherwise ? *otherwise
                                             : DetectFormat(name, bytes, where);
    SourcePalette result{ReadPaletteAs(format, bytes, picture), format, source.file};
    if (pak) result.name += ":" + name;
    return result;
  } catch (const Failure& failure) {
    if (!pak) throw;
    // The archive is the file named; what is wrong is inside its entry.
    throw Failure(failure.code(), name + ": " + failure.message(), where);
  }
}

PaletteFormat OutputFormat(std::string_view out_name, std::optional<PaletteFormat> to,
                           Where where) {
  if (to) return *to;
  if (out_name != kStandardStreamName) {
    if (const std::optional<PaletteFormat> format = FormatByExtension(out_name)) return *format;
  }
  throw Failure(kInvalidData,
                "cannot tell the format to write " +
                    (out_name == kStandardStreamName ? std::string("to standard output")
                                                     : "from the name " + std::string(out_name)) +
                    " (name it with --to)",
                where);
}

}  // namespace qp
