/*
 * Tells a mintty pipe by its name alone: the handle must be a pipe, the system gives its name, and
 * the text is matched.
 */
#include "platform/windows/mintty.h"

#include <cstddef>
#include <vector>

namespace qp {

bool IsMinttyPipeName(std::wstring_view name) {
  const bool runtime = name.starts_with(L"\\msys-") || name.starts_with(L"\\cygwin-");
  return runtime && name.find(L"-pty") != std::wstring_view::npos &&
         name.find(L"-master") != std::wstring_view::npos;
}

bool IsMinttyPipe(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  if (GetFileType(handle) != FILE_TYPE_PIPE) return false;
  // The name follows its length in the one structure.
  constexpr std::size_t kNameRoom = 1024;
  std::vector<unsigned char> buffer(sizeof(FILE_NAME_INFO) + kNameRoom * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
  if (!GetFileInformationByHandleEx(handle, FileNameInfo, info,
                                    static_cast<DWORD>(buffer.size()))) {
    return false;
  }
  // The length is in bytes and no terminator is promised: 46 bytes make a view of 23 characters.
  return IsMinttyPipeName(
      std::wstring_view(info->FileName, info->FileNameLength / sizeof(wchar_t)));
}

bool StartedInMintty() {
  // Either stream is enough, so redirecting just one of them to a file still leaves the terminal
  // recognised.
  return IsMinttyPipe(GetStdHandle(STD_INPUT_HANDLE)) ||
         IsMinttyPipe(GetStdHandle(STD_OUTPUT_HANDLE));
}

}  // namespace qp
