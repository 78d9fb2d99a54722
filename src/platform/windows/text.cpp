/*
 * Converts text between UTF-8 and UTF-16, calling the system twice each way: first to measure the
 * result, then to fill a string of exactly that size.
 */
#include "platform/windows/text.h"

#include <windows.h>

#include <climits>

namespace qp {

std::wstring WideFromUtf8(std::string_view utf8) {
  // The system call takes its length as an int and fails on 0, so both cases end here with empty
  // text.
  if (utf8.empty() || utf8.size() > INT_MAX) return {};
  const int length = static_cast<int>(utf8.size());
  const int wide = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(wide), L'\0');
  if (wide > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, out.data(), wide);
  return out;
}

std::string Utf8FromWide(std::wstring_view wide) {
  if (wide.empty() || wide.size() > INT_MAX) return {};
  const int length = static_cast<int>(wide.size());
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(bytes), '\0');
  if (bytes > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, out.data(), bytes, nullptr, nullptr);
  }
  return out;
}

}  // namespace qp
