// A screen as a person reads it: each row's CP437 codes as their glyphs in
// UTF-8 (control codes too, as the PC showed them), trailing blanks removed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/screen.h"
#include "runtime/cp437.h"

namespace qp::test {

inline std::string ScreenRow(const Screen& screen, int row) {
  std::string text;
  for (const char code : screen.TrimmedRow(row))
    text += Cp437ToUtf8(static_cast<std::uint8_t>(code));
  return text;
}

inline std::vector<std::string> ScreenRows(const Screen& screen) {
  std::vector<std::string> rows;
  rows.reserve(kRows);
  for (int row = 0; row < kRows; ++row) rows.push_back(ScreenRow(screen, row));
  return rows;
}

}  // namespace qp::test
