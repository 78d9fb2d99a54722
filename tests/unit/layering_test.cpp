// The folders of src/ are the program's layers: every include points down,
// and only the platform folder of a system talks to that system. Read from
// the sources themselves, so a new file or include is checked as it lands.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Top to bottom. A folder includes its own headers and those of folders
// below it. platform/ sits right under the entry, which alone takes the
// host from it; its system folders implement what the layers below declare.
const std::vector<std::string> kLayers = {"command", "shell",   "platform", "ops",    "screen",
                                          "viewer",  "console", "palette",  "runtime"};

// What a file outside src/platform/ may include with <...>: the C++ standard
// library, and the SSE2 intrinsics (the compiler's, no system's).
const std::set<std::string> kStandardHeaders = {
    "algorithm",     "array",    "bit",         "cassert",      "cctype",     "cerrno",
    "charconv",      "chrono",   "climits",     "clocale",      "cmath",      "compare",
    "concepts",      "csetjmp",  "csignal",     "cstddef",      "cstdint",    "cstdio",
    "cstdlib",       "cstring",  "deque",       "exception",    "functional", "initializer_list",
    "iostream",      "iterator", "limits",      "map",          "memory",     "new",
    "numeric",       "optional", "ostream",     "set",          "span",       "sstream",
    "stdexcept",     "string",   "string_view", "system_error", "tuple",      "type_traits",
    "unordered_map", "utility",  "variant",     "vector",       "emmintrin.h"};

// Libraries that are no system's, each kept to the one unit that wraps it.
const std::map<std::string, std::string> kLibraryHeaders = {
    {"png.h", "palette/formats/png_codec.cpp"}};

struct Include {
  std::string file;    // relative to src/
  std::string target;  // what is included
  bool quoted;
};

std::vector<Include> IncludesOfSources() {
  const fs::path src = fs::path(QP_SOURCE_DIR) / "src";
  std::vector<Include> found;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      // "#include", also indented or spaced inside a conditional block
      // ("#  include <windows.h>"), which a plain prefix match would miss.
      std::size_t at = line.find_first_not_of(" \t");
      if (at == std::string::npos || line[at] != '#') continue;
      at = line.find_first_not_of(" \t", at + 1);
      if (at == std::string::npos || line.compare(at, 7, "include") != 0) continue;
      at = line.find_first_not_of(" \t", at + 7);
      if (at == std::string::npos || (line[at] != '"' && line[at] != '<')) continue;
      const bool quoted = line[at] == '"';
      const std::size_t end = line.find(quoted ? '"' : '>', at + 1);
      if (end == std::string::npos) continue;
      found.push_back({fs::relative(entry.path(), src).generic_string(),
                       line.substr(at + 1, end - at - 1), quoted});
    }
  }
  return found;
}

// The layer a path under src/ belongs to ("" for the entry, main.cpp).
std::string LayerOf(const std::string& path) {
  const std::size_t slash = path.find('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

int Rank(const std::string& layer) {
  if (layer.empty()) return -1;  // the entry is above everything
  const auto it = std::find(kLayers.begin(), kLayers.end(), layer);
  return it == kLayers.end() ? static_cast<int>(kLayers.size())
                             : static_cast<int>(it - kLayers.begin());
}

TEST(Layering, TheSourcesHaveIncludesToCheck) {
  const std::vector<Include> includes = IncludesOfSources();
  // Guards the checks below against reading nothing (a wrong folder).
  EXPECT_TRUE(std::any_of(includes.begin(), includes.end(),
                          [](const Include& i) { return i.file == "main.cpp" && i.quoted; }));
  for (const Include& include : includes) {
    if (!include.quoted) continue;
    EXPECT_TRUE(fs::exists(fs::path(QP_SOURCE_DIR) / "src" / include.target))
        << include.file << " includes \"" << include.target << "\", not a path under src/";
  }
}

TEST(Layering, EveryIncludePointsDown) {
  for (const Include& include : IncludesOfSources()) {
    if (!include.quoted) continue;
    const std::string from = LayerOf(include.file);
    const std::string to = LayerOf(include.target);
    EXPECT_LT(Rank(from), static_cast<int>(kLayers.size()))
        << include.file << ": a folder of no layer";
    EXPECT_LE(Rank(from), Rank(to))
        << include.file << " includes " << include.target << ", a layer above it";
    if (to == "platform" && !include.target.starts_with("platform/host.h")) {
      // A system's folder is its own: only it and nothing else uses it.
      const std::string system = include.target.substr(0, include.target.find('/', 9) + 1);
      EXPECT_TRUE(include.file.starts_with(system))
          << include.file << " includes " << include.target << ", another system's unit";
    }
    if (to == "platform" && from != "platform") {
      EXPECT_EQ(include.file, "main.cpp")
          << include.file << " includes " << include.target << ": only the entry takes the host";
    }
  }
}

TEST(Layering, OnlyThePlatformFolderIncludesSystemHeaders) {
  for (const Include& include : IncludesOfSources()) {
    if (include.quoted || include.file.starts_with("platform/")) continue;
    if (const auto library = kLibraryHeaders.find(include.target);
        library != kLibraryHeaders.end()) {
      EXPECT_EQ(include.file, library->second)
          << include.file << " includes <" << include.target << ">: only " << library->second
          << " wraps that library";
      continue;
    }
    EXPECT_TRUE(kStandardHeaders.count(include.target))
        << include.file << " includes <" << include.target
        << ">, which is not the C++ standard library: it belongs in src/platform/<system>/";
  }
}

}  // namespace
