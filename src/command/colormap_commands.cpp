// What colormap, convert, view and info do with a colormap: its options, a
// colormap as an input, info's lines and the picture.
#include <string>
#include <vector>

#include "command/colormap_files.h"
#include "command/palette_files.h"
#include "command/palette_sources.h"
#include "images/image.h"
#include "palette/file_names.h"
#include "palette/formats/pak.h"
#include "runtime/file_system.h"

namespace qp {

namespace {

// A refusal of the bytes is about the file they came from.
ColormapFile ReadColormapOf(const std::string& name, const std::string& bytes) {
  return About(DisplayName(name, StandardStream::kInput), [&] { return ReadColormap(bytes); });
}

bool HasColormapSize(std::uint64_t size) {
  return size == kColormapSize || size == kColormapFileSize;
}

}  // namespace

std::optional<ColormapFile> ColormapOfSize(CommandContext& context, const std::string& name) {
  if (name == kStandardStreamName) return std::nullopt;
  const PaletteSource source = SourceNamed(name);
  if (source.entry) {
    const std::string bytes =
        context.ReadWhole(name, kMaxPaletteFileSize, "far more bytes than a colormap has");
    if (!HasColormapSize(bytes.size())) return std::nullopt;
    return ReadColormapOf(name, bytes);
  }
  const std::unique_ptr<RandomAccess> access = context.OpenRandomAccess(source.file);
  const std::uint64_t size = access->Size();
  if (!HasColormapSize(size)) return std::nullopt;
  return ReadColormapOf(name, access->ReadAt(0, static_cast<std::size_t>(size)));
}

std::string ColormapPng(const ColormapFile& file, const Palette& palette, int scale) {
  const IndexedPicture picture = ColormapPicture(file.table, palette);
  IndexedImage image{picture.width * scale, picture.height * scale, {}};
  image.indices.reserve(static_cast<std::size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x)
      image.indices.push_back(picture.IndexAt(x / scale, y / scale));
  }
  // Colour 255 is a colour here like any other, not the pictures' transparent one.
  return EncodeIndexedPng(image, palette, false);
}

}  // namespace qp
