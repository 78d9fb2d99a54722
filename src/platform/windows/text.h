// The program's text is UTF-8 (names, the renderer's frames); Windows takes
// UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace qp {

// Invalid UTF-8 becomes U+FFFD, as the system's own conversion does.
std::wstring WideFromUtf8(std::string_view utf8);
// An unpaired surrogate becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view wide);

}  // namespace qp
