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

// The layers, top to bottom; a folder includes its own headers and those of
// the layers below it. Folders of one layer stand side by side and include
// nothing of each other: the menu and the command line are two front ends
// over the same operations. Above them all is the entry, main.cpp, and
// beside it the system folders of platform/: only the entry takes the host,
// and a system implements what the layers below the front ends declare.
const std::vector<std::vector<std::string>> kLayers = {{"menu", "command"}, {"ops"},     {"panels"},
                                                       {"viewer"},          {"console"}, {"images"},
                                                       {"palette"},         {"runtime"}};

// The folder beside the entry.
const std::string kSystems = "platform";

// What a file outside src/platform/ may include with <...>: the C++ standard
// library, and the SSE2 intrinsics (the compiler's, no system's).
const std::set<std::string> kStandardHeaders = {"algorithm",     "array",
                                                "bit",           "cassert",
                                                "cctype",        "cerrno",
                                                "charconv",      "chrono",
                                                "climits",       "condition_variable",
                                                "atomic",        "mutex",
                                                "thread",        "clocale",
                                                "cmath",         "compare",
                                                "concepts",      "csetjmp",
                                                "csignal",       "cstddef",
                                                "cstdint",       "cstdio",
                                                "cstdlib",       "cstring",
                                                "deque",         "exception",
                                                "functional",    "initializer_list",
                                                "iostream",      "iterator",
                                                "limits",        "map",
                                                "memory",        "new",
                                                "numeric",       "optional",
                                                "ostream",       "set",
                                                "span",          "sstream",
                                                "stdexcept",     "string",
                                                "string_view",   "system_error",
                                                "tuple",         "type_traits",
                                                "unordered_map", "unordered_set",
                                                "utility",       "variant",
                                                "vector",        "emmintrin.h"};

// Libraries that are no system's, each kept to the one unit that wraps it.
const std::map<std::string, std::string> kLibraryHeaders = {
    {"png.h", "palette/formats/png_codec.cpp"},
    {"zlib.h", "images/png_deflate.cpp"},
    {"libdeflate.h", "images/png_deflate.cpp"},
    {"stb_image.h", "images/stb_codecs.cpp"},
    {"stb_image_write.h", "images/stb_codecs.cpp"}};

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

// The folder a path under src/ belongs to ("" for the entry, main.cpp).
std::string LayerOf(const std::string& path) {
  const std::size_t slash = path.find('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

constexpr int kAboveAll = -1;  // the entry and the systems beside it
constexpr int kNoLayer = 1000;

int Rank(const std::string& folder) {
  if (folder.empty() || folder == kSystems) return kAboveAll;
  for (std::size_t rank = 0; rank < kLayers.size(); ++rank) {
    const std::vector<std::string>& layer = kLayers[rank];
    if (std::find(layer.begin(), layer.end(), folder) != layer.end()) {
      return static_cast<int>(rank);
    }
  }
  return kNoLayer;
}

// Whether `from` may include a header of `to`.
bool MayInclude(const std::string& from, const std::string& to) {
  if (from == to) return true;
  if (to == kSystems) return from.empty();    // only the entry takes the host
  if (from == kSystems) return Rank(to) > 0;  // below the front ends
  return Rank(from) < Rank(to);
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
    EXPECT_NE(Rank(from), kNoLayer) << include.file << ": a folder of no layer";
    EXPECT_TRUE(MayInclude(from, to))
        << include.file << " includes " << include.target << ", a layer above it or beside it";
    if (to == kSystems && !include.target.starts_with("platform/port.h")) {
      // A system's folder is its own: only it and nothing else uses it.
      const std::string system = include.target.substr(0, include.target.find('/', 9) + 1);
      EXPECT_TRUE(include.file.starts_with(system))
          << include.file << " includes " << include.target << ", another system's unit";
    }
  }
}

// The rule itself, on the edges that matter: two front ends side by side,
// the host taken by the entry alone, the systems under the front ends.
TEST(Layering, TheRuleKeepsFrontEndsApartAndTheHostAtTheEntry) {
  const struct {
    const char* from;
    const char* to;
    bool allowed;
  } kCases[] = {
      {"", "menu", true},
      {"", "command", true},
      {"", "platform", true},
      {"menu", "command", false},
      {"command", "menu", false},
      {"menu", "ops", true},
      {"command", "ops", true},
      {"ops", "menu", false},
      {"platform", "console", true},
      {"platform", "menu", false},
      {"platform", "command", false},
      {"console", "platform", false},
      {"runtime", "palette", false},
      {"palette", "runtime", true},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(MayInclude(c.from, c.to), c.allowed) << "\"" << c.from << "\" -> " << c.to;
  }
}

// The layers as listed are the folders there are: a new folder gets its
// place in the list, and a folder that went is not kept in it.
TEST(Layering, EveryFolderHasItsLayer) {
  std::set<std::string> folders;
  for (const auto& entry : fs::directory_iterator(fs::path(QP_SOURCE_DIR) / "src")) {
    if (entry.is_directory()) folders.insert(entry.path().filename().string());
  }
  std::set<std::string> listed = {kSystems};
  for (const auto& layer : kLayers) listed.insert(layer.begin(), layer.end());
  EXPECT_EQ(folders, listed);
}

TEST(Layering, OnlyTheSystemFoldersIncludeSystemHeaders) {
  for (const Include& include : IncludesOfSources()) {
    // What every system shares, beside their folders in platform/, is
    // built on the port's calls alone.
    const bool system_folder =
        include.file.starts_with("platform/") && include.file.find('/', 9) != std::string::npos;
    if (include.quoted || system_folder) continue;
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
