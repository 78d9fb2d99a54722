// The program's fixed file names, in the current folder, in capitals as the
// program writes them.
#pragma once

#include <string_view>

namespace qp {

inline constexpr std::string_view kSourceLump = "PALETTE.LMP";   // only ever read
inline constexpr std::string_view kResultLump = "NEWPAL.LMP";    // what operations write
inline constexpr std::string_view kDumpedTable = "PALETTE.TXT";  // the dump, for editing
inline constexpr std::string_view kEditedTable = "NEWPAL.TXT";   // the table read by default

}  // namespace qp
