// docs/FIDELITY.md tells a reader which results differ from the original and
// which tests pin each difference. A renamed or removed test would leave the
// note pointing at nothing, so the names are checked against the test
// sources themselves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct TestNames {
  std::set<std::string> tests;   // "Suite.Name"
  std::set<std::string> suites;  // "Suite"
};

// Every TEST, TEST_F and TEST_P under tests/, its arguments on one line or
// two.
TestNames DefinedTests() {
  static const std::regex kDefinition(R"(\bTEST(?:_F|_P)?\(\s*(\w+)\s*,\s*(\w+)\s*\))");
  TestNames names;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(QP_SOURCE_DIR) / "tests")) {
    if (!entry.is_regular_file() || entry.path().extension() != ".cpp") continue;
    const std::string text = ReadFile(entry.path());
    for (std::sregex_iterator it(text.begin(), text.end(), kDefinition), end; it != end; ++it) {
      names.tests.insert((*it)[1].str() + "." + (*it)[2].str());
      names.suites.insert((*it)[1].str());
    }
  }
  return names;
}

// The entries: each bullet of the document with its continuation lines.
std::vector<std::string> Entries(const std::string& text) {
  std::vector<std::string> entries;
  std::string::size_type pos = 0;
  while (pos < text.size()) {
    std::string::size_type end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    if (line.starts_with("- ")) {
      entries.push_back(line);
    } else if (line.starts_with("  ") && !entries.empty()) {
      entries.back() += line.substr(1);  // one space where the line broke
    } else if (!entries.empty() && !entries.back().empty()) {
      entries.emplace_back();  // a heading or a blank line ends the entry
    }
    pos = end + 1;
  }
  std::erase(entries, std::string());
  return entries;
}

TEST(FidelityNotes, EveryEntryNamesTestsThatExist) {
  const std::string text = ReadFile(fs::path(QP_SOURCE_DIR) / "docs" / "FIDELITY.md");
  ASSERT_FALSE(text.empty());
  const TestNames defined = DefinedTests();
  ASSERT_FALSE(defined.tests.empty());

  // `Suite.Name` or `Suite.*` in back quotes, where Suite is a test's name
  // (capitalised, no dot in a file name such as `PALETTE.LMP`).
  static const std::regex kNamed(R"(`([A-Z][A-Za-z0-9]*[a-z][A-Za-z0-9]*)\.(\*|[A-Z]\w*)`)");
  const std::vector<std::string> entries = Entries(text);
  ASSERT_FALSE(entries.empty());
  for (const std::string& entry : entries) {
    const std::string head = entry.substr(0, 60);
    EXPECT_NE(entry.find("Pinned by"), std::string::npos) << "names no test: " << head;
    bool names_one = false;
    for (std::sregex_iterator it(entry.begin(), entry.end(), kNamed), end; it != end; ++it) {
      names_one = true;
      const std::string suite = (*it)[1].str();
      const std::string name = (*it)[2].str();
      if (name == "*") {
        EXPECT_TRUE(defined.suites.contains(suite)) << "no suite " << suite << " (" << head << ")";
      } else {
        EXPECT_TRUE(defined.tests.contains(suite + "." + name))
            << "no test " << suite << "." << name << " (" << head << ")";
      }
    }
    EXPECT_TRUE(names_one) << "names no test: " << head;
  }
}

}  // namespace
