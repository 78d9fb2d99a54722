// JSON for the reports scripts read (info --json, audit --json): strings
// written as JSON string literals, names passed on as their bytes.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace qp {

// A string as a JSON string literal, quotes included.
inline std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace qp
