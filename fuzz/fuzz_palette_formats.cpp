// Palette files of any content, read as every format: a reader either
// gives 256 colours or refuses with a message, never reads out of bounds
// or hangs; what it gives survives its own writer; and a PAK directory or a
// colormap of any content is read or refused the same way.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "palette/formats/colormap.h"
#include "palette/formats/formats.h"
#include "palette/formats/pak.h"
#include "runtime/failure.h"
#include "runtime/random_access.h"

namespace {

void ReadAs(qp::PaletteFormat format, std::string_view bytes) {
  qp::ReadPalette read;
  try {
    read = qp::ReadPaletteAs(format, bytes);
  } catch (const qp::Failure& failure) {
    // Every refusal says what is wrong.
    if (failure.message().empty()) __builtin_trap();
    return;
  }
  const qp::ReadPalette again = qp::ReadPaletteAs(format, qp::WritePaletteAs(format, read.palette));
  if (again.palette != read.palette || !again.warning.empty()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const qp::FormatFacts& facts : qp::AllFormats()) {
    ReadAs(facts.format, bytes);
  }
  try {
    qp::DetectFormat("fuzz", bytes);
  } catch (const qp::Failure&) {
  }
  try {
    qp::BytesAccess pak{std::string(bytes)};
    qp::ReadPakEntry(pak, qp::kPakPaletteEntry);
  } catch (const qp::Failure& failure) {
    if (failure.message().empty() && failure.code() != qp::kDiskReadPastEnd) __builtin_trap();
  }
  try {
    qp::ReadColormap(bytes);
  } catch (const qp::Failure&) {
  }
  return 0;
}
