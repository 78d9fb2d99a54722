// WADs, maps and miptex of any content: a reader either gives lumps and
// textures or refuses naming what is wrong, in time and memory bounded by
// the input, never reading out of bounds; what it gives survives its own
// writer; and the audit of such a file never throws.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "images/audit.h"
#include "images/bsp_textures.h"
#include "images/miptex.h"
#include "images/wad2.h"
#include "images/wad_pictures.h"
#include "runtime/failure.h"

namespace {

template <class Read>
bool Refused(Read read) {
  try {
    read();
    return false;
  } catch (const qp::Failure& failure) {
    if (failure.message().empty()) __builtin_trap();
    return true;
  }
}

void WadSurvivesItsWriter(std::string_view bytes) {
  qp::Wad wad;
  if (Refused([&] { wad = qp::ReadWad(bytes); })) return;
  const qp::Wad again = qp::ReadWad(qp::WriteWad(wad));
  if (again.lumps.size() != wad.lumps.size()) __builtin_trap();
  for (std::size_t i = 0; i < wad.lumps.size(); ++i) {
    if (again.lumps[i].data != wad.lumps[i].data || again.lumps[i].name != wad.lumps[i].name) {
      __builtin_trap();
    }
  }
}

void TextureSurvivesItsWriter(std::string_view bytes) {
  qp::MipTexture texture;
  if (Refused([&] { texture = qp::ReadMipTexture(bytes, "fuzz"); })) return;
  const qp::MipTexture again = qp::ReadMipTexture(qp::WriteMipTexture(texture), "fuzz");
  if (again.levels != texture.levels || again.name != texture.name) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  WadSurvivesItsWriter(bytes);
  TextureSurvivesItsWriter(bytes);
  Refused([&] { qp::ReadTextureLump(bytes); });
  Refused([&] { qp::PicturesOfArchive(bytes); });
  static const qp::Palette palette{};
  qp::Auditor auditor(palette, qp::AuditRule{});
  for (const char* name : {"fuzz.wad", "fuzz.bsp", "fuzz.lmp"}) {
    const qp::FileAudit audit = auditor.Audit(name, bytes);
    if (!audit.refusal.empty() && !audit.pictures.empty()) __builtin_trap();
  }
  return 0;
}
