#include "runtime/failure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace qp {
namespace {

// Failures raised from chosen source places; defined at the end of this
// file, where #line gives them the file names and lines wanted.
Failure FailureFromFilesLine65(int code);
Failure FailureFromProgramLine2748(int code);
Failure FailureFromUnknownUnit(int code);

TEST(RuntimeErrorReport, PadsTheNumberAndWritesTheLocationInUpperCaseHex) {
  struct Case {
    Failure failure;
    const char* report;
  };
  const Case cases[] = {
      {FailureFromFilesLine65(kFileNotFound), "Runtime error 002 at 0010:0041."},
      {FailureFromFilesLine65(kAccessDenied), "Runtime error 005 at 0010:0041."},
      {FailureFromFilesLine65(kInvalidNumber), "Runtime error 106 at 0010:0041."},
      {FailureFromProgramLine2748(kDiskWriteError), "Runtime error 101 at 0002:0ABC."},
      {FailureFromProgramLine2748(kGeneralFailure), "Runtime error 162 at 0002:0ABC."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RuntimeErrorReport(c.failure), c.report);
    // what() is the same line, for anything that logs a stray exception.
    EXPECT_STREQ(c.failure.what(), c.report);
  }
}

TEST(RuntimeErrorReport, AnyUnitGivesFourHexDigitsEachSide) {
  const Failure failure = FailureFromUnknownUnit(kFileNotOpen);
  const std::string report = RuntimeErrorReport(failure);
  EXPECT_TRUE(std::regex_match(report, std::regex("Runtime error 103 at [0-9A-F]{4}:0007\\.")))
      << report;
}

TEST(Failure, CarriesTheNumberAndThePlaceItWasRaised) {
  const int line = __LINE__ + 1;
  const Failure failure(kPathNotFound);
  EXPECT_EQ(failure.code(), kPathNotFound);
  EXPECT_FALSE(failure.is_break());
  EXPECT_EQ(failure.location().line, line);
  EXPECT_EQ(failure.location().unit, UnitNumber(__FILE__));
}

// Code the operations share fails at one statement for all of them; the
// operation's number above the line tells them apart.
TEST(Failure, InAnOperationTheLocationNamesIt) {
  const Failure failure = FailureFromFilesLine65(kFileNotFound);
  EXPECT_EQ(RuntimeErrorReport(failure.InOperation(3)), "Runtime error 002 at 0010:3041.");
  EXPECT_EQ(RuntimeErrorReport(failure.InOperation(6)), "Runtime error 002 at 0010:6041.");
  EXPECT_STREQ(failure.InOperation(4).what(), "Runtime error 002 at 0010:4041.");
  EXPECT_TRUE(Failure::Break().InOperation(2).is_break());
}

TEST(Failure, BreakEndsWithStatus255AndNoReport) {
  const Failure failure = Failure::Break();
  EXPECT_TRUE(failure.is_break());
  EXPECT_EQ(failure.code(), kBreakStatus);
  EXPECT_EQ(failure.code(), 255);
  EXPECT_STREQ(failure.what(), "Ctrl-Break");
}

namespace fs = std::filesystem;

bool Throws(const fs::path& file) {
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text.find("throw") != std::string::npos;
}

// The base names of the sources one build compiles: all of src/ but the
// platform folders of other systems. A header counts when it throws: a
// failure raised in an inline function carries the header's name.
std::vector<std::string> SourcesOfBuildFor(const std::string& system) {
  const fs::path src = fs::path(QP_SOURCE_DIR) / "src";
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    const fs::path relative = fs::relative(entry.path(), src);
    const std::vector<fs::path> parts(relative.begin(), relative.end());
    if (parts.size() > 2 && parts[0] == "platform" && parts[1] != system) continue;
    if (ext == ".h" && !Throws(entry.path())) continue;
    names.push_back(entry.path().filename().string());
  }
  return names;
}

class UnitsOfOneBuild : public testing::TestWithParam<std::string> {};

// Two sources sharing a number (the same base name in two folders, or two
// names whose hashes meet) would give two failing statements one location.
TEST_P(UnitsOfOneBuild, NoTwoSourcesShareANumber) {
  const std::vector<std::string> names = SourcesOfBuildFor(GetParam());
  ASSERT_GT(names.size(), 20u) << "sources not found under " << QP_SOURCE_DIR;
  std::map<std::uint16_t, std::string> owner;
  for (const std::string& name : names) {
    const std::uint16_t number = UnitNumber(name.c_str());
    EXPECT_NE(number, 0) << name;
    const auto [it, fresh] = owner.emplace(number, name);
    EXPECT_TRUE(fresh) << name << " shares " << number << " with " << it->second;
    // Only the file's own name counts, not the folder it was built from.
    EXPECT_EQ(UnitNumber(("/some/build/src/x/" + name).c_str()), number) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Systems, UnitsOfOneBuild, testing::Values("posix", "windows"));

// An operation's number takes the top hex digit of the location's second
// half: a statement on line 4096 or later would lose part of its line there
// and could share its location with another.
TEST(UnitNumber, EveryLineFitsBelowTheOperationsDigit) {
  const fs::path src = fs::path(QP_SOURCE_DIR) / "src";
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    ++files;
    std::ifstream in(entry.path());
    const auto lines =
        std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n');
    EXPECT_LT(lines, 0x1000) << fs::relative(entry.path(), src);
  }
  EXPECT_GT(files, 20) << "sources not found under " << QP_SOURCE_DIR;
}

TEST(UnitNumber, FixedNumbersNameRealSources) {
  const std::vector<std::string> names = SourcesOfBuildFor("posix");
  const std::set<std::string> present(names.begin(), names.end());
  std::set<std::uint16_t> numbers;
  for (const KnownUnit& unit : KnownUnits()) {
    EXPECT_TRUE(present.count(unit.base_name)) << unit.base_name << " is no source";
    EXPECT_TRUE(numbers.insert(unit.number).second) << unit.base_name;
    EXPECT_EQ(UnitNumber(unit.base_name), unit.number);
  }
  EXPECT_EQ(UnitNumber("src/runtime/files.cpp"), 0x0010);
}

}  // namespace
}  // namespace qp

// Keep these last: #line changes the file name and line of everything after.
namespace qp {
namespace {

// Laid out by hand: each Failure stands on the line its #line names.
// clang-format off
#line 64 "files.cpp"
Failure FailureFromFilesLine65(int code) {
  return Failure(code);
}

#line 2747 "program.cpp"
Failure FailureFromProgramLine2748(int code) {
  return Failure(code);
}

#line 6 "no_such_unit_anywhere.cpp"
Failure FailureFromUnknownUnit(int code) {
  return Failure(code);
}
// clang-format on

}  // namespace
}  // namespace qp
