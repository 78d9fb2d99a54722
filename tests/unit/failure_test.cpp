#include "runtime/failure.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <set>
#include <string>

namespace qp {
namespace {

// Failures raised from chosen source places; defined at the end of this
// file, where #line gives them the file names and lines wanted.
Failure FailureFromFilesLine65(int code);
Failure FailureFromMenuLine2748(int code);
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
      {FailureFromMenuLine2748(kDiskWriteError), "Runtime error 101 at 0003:0ABC."},
      {FailureFromMenuLine2748(kGeneralFailure), "Runtime error 162 at 0003:0ABC."},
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

TEST(Failure, BreakEndsWithStatus255AndNoReport) {
  const Failure failure = Failure::Break();
  EXPECT_TRUE(failure.is_break());
  EXPECT_EQ(failure.code(), kBreakStatus);
  EXPECT_EQ(failure.code(), 255);
  EXPECT_STREQ(failure.what(), "Ctrl-Break");
}

TEST(UnitNumber, EveryProgramUnitHasItsOwnStableNumber) {
  const char* units[] = {
      "main.cpp",        "program.cpp",      "menu.cpp",        "panel.cpp",
      "prompt.cpp",      "files.cpp",        "errors.cpp",      "text_console.cpp",
      "terminal.cpp",    "lump.cpp",         "table.cpp",       "tokens.cpp",
      "dump_palette.cpp", "text_to_palette.cpp", "gamma.cpp",    "invert_palette.cpp",
      "view_palette.cpp", "vga.cpp",         "renderer.cpp",    "screen.cpp",
      "cp437.cpp",       "keys.cpp",         "farewell.cpp",    "probe.cpp",
  };
  std::set<std::uint16_t> seen;
  for (const char* unit : units) {
    const std::uint16_t number = UnitNumber(unit);
    EXPECT_TRUE(seen.insert(number).second) << unit << " shares " << number;
    // Only the file's own name counts, not the folder it was built from.
    EXPECT_EQ(UnitNumber((std::string("/some/build/src/x/") + unit).c_str()), number) << unit;
    EXPECT_NE(number, 0) << unit;
  }
  EXPECT_EQ(UnitNumber("src/runtime/files.cpp"), 0x0010);
  EXPECT_EQ(UnitNumber("src/shell/menu.cpp"), 0x0003);
}

}  // namespace
}  // namespace qp

// Keep these last: #line changes the file name and line of everything after.
namespace qp {
namespace {

#line 64 "files.cpp"
Failure FailureFromFilesLine65(int code) {
  return Failure(code);
}

#line 2747 "menu.cpp"
Failure FailureFromMenuLine2748(int code) {
  return Failure(code);
}

#line 6 "no_such_unit_anywhere.cpp"
Failure FailureFromUnknownUnit(int code) {
  return Failure(code);
}

}  // namespace
}  // namespace qp
