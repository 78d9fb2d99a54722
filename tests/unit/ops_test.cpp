// The file operations of menus 1, 2, 3, 4 and 6 on the screen model and a
// scratch folder: every screen row, the files written byte for byte, the
// failures and what they leave behind.

#include "ops/operations.h"

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "console/text_console.h"
#include "ops/machine.h"
#include "palette/lump.h"
#include "palette/table.h"
#include "runtime/failure.h"
#include "runtime/files.h"
#include "support/files_in.h"
#include "support/filled_pipe.h"
#include "support/panel_rows.h"
#include "support/recording_display.h"
#include "support/scratch_dir.h"
#include "support/screen_rows.h"
#include "support/scripted_console.h"
#include "support/table_reading.h"
#include "viewer/vga.h"

namespace qp {
namespace {

using Operation = void (*)(Machine&);

using test::NoDisplay;

// Panel rows at the operation indent, as UTF-8 and without trailing blanks.
using test::PanelContent;
// These rows must stay above the panel tables that copy them, such as kDumpPanel: objects at
// namespace scope in one file are initialised in the order they are defined.
const std::string kTop = test::PanelTop();
const std::string kSeparator = test::PanelSeparator();
const std::string kBottom = test::PanelBottom();

// Pads the listed rows with empty ones to the height of the screen, so a comparison with Rows()
// also fails on stray text below the panel.
std::vector<std::string> Screen(std::vector<std::string> rows) {
  rows.resize(kRows);
  return rows;
}

// Takes numbers rather than a string literal, so zero bytes and values above 127 can be listed
// plainly.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// Every byte value, three times: 768 bytes, each value at positions of
// every kind (the counter's 239..255 included).
std::string AllValuesLump() {
  // 256 leaves 1 when divided by 3, so each round shifts the values by one channel: value 0 stands
  // at 0, 256 and 512, which are a red, a green and a blue byte.
  std::string lump;
  for (int round = 0; round < 3; ++round) {
    for (int v = 0; v < 256; ++v) lump += static_cast<char>(v);
  }
  return lump;
}

// The step through uint8_t matters where char is signed: without it byte 200 would reach the rule
// as -56.
std::string Mapped(const std::string& lump, const std::function<int(int)>& rule) {
  std::string out;
  for (char c : lump) out += static_cast<char>(rule(static_cast<std::uint8_t>(c)));
  return out;
}

// One operation run: its folder, console and keys. The user types only
// when the program waits: each wait gets one burst of the script, the
// bursts separated by '|' ("10\r|x" types 10 and Enter at the prompt, then
// x at the next key wait).
struct OpRun {
  // Builds `files` on the scratch folder's descriptor, so `dir` must be constructed first.
  // `stdin_fd` lets a test put a pipe in the place of standard input.
  explicit OpRun(std::string_view script, int stdin_fd = 0)
      : files(test::FilesIn(dir.fd(), stdin_fd)) {
    backend.TypeWhenAsked();
    // Without a further '|' the burst runs to the end of the script, and `at` then becomes size +
    // 1, which ends the loop. For "10\r|x" the bursts are characters 0 to 2 and character 4. An
    // empty burst is skipped, so an empty script types nothing.
    for (std::size_t at = 0; at <= script.size();) {
      const std::size_t bar = std::min(script.find('|', at), script.size());
      if (bar > at) backend.Type(script.substr(at, bar - at));
      at = bar + 1;
    }
  }

  // 0 when the operation returned, else the number it failed with.
  int Do(Operation operation) {
    // Only a Failure becomes a number. Another exception passes through and fails the test by
    // itself.
    try {
      operation(machine);
      return 0;
    } catch (const Failure& failure) {
      return failure.code();
    }
  }

  std::vector<std::string> Rows() const { return test::ScreenRows(console.screen()); }
  std::string Row(int r) const { return test::ScreenRow(console.screen(), r); }
  std::pair<int, int> Cursor() const {
    return {console.screen().cursor_row(), console.screen().cursor_col()};
  }

  // The order of these members matters, since they are constructed from top to bottom: `files`
  // needs `dir`, `console` needs `backend`, `vga` needs `display`, and `machine` takes three of
  // those above it. Moving one above what it uses would hand it an object not yet constructed.
  ScratchDir dir;
  test::ScriptedBackend backend;
  TextConsole console{backend};
  Files files;  // in the scratch folder
  NoDisplay display;
  Vga vga{display};
  Machine machine{console, files, vga};
};

// The two ways opening PALETTE.LMP fails: it is missing, or it is there
// but read-only (the program opens it for reading and writing).
struct LumpFault {
  // When this is false no file is written, and `mode` has no effect.
  bool exists;
  mode_t mode;
  int error;
  // The file has the full 768 bytes of a palette, so its length can't be the reason for the
  // failure; only the mode can.
  void Place(const ScratchDir& dir) const {
    if (exists) dir.WriteFile("PALETTE.LMP", std::string(768, '\1'), mode);
  }
};
// Mode 0444 has no write bit, so the file could be read but the opening for reading and writing is
// refused.
constexpr LumpFault kLumpFaults[] = {{false, 0644, kFileNotFound}, {true, 0444, kAccessDenied}};

// ---- Menu 1 ---------------------------------------------------------------

const std::vector<std::string> kDumpPanel = {
    "",
    kTop,
    PanelContent("   Dumpa palett till textfil"),
    kSeparator,
    PanelContent("   Skriver paletten i"),
    PanelContent("    PALETTE.LMP"),
    PanelContent("   till PALETTE.TXT"),
    kBottom,
};

// The panel takes rows 0 to 7, so the progress line is row 8.
std::vector<std::string> DumpScreen(std::string progress) {
  std::vector<std::string> rows = kDumpPanel;
  rows.push_back(std::move(progress));
  return Screen(rows);
}

TEST(DumpPaletteTest, ScreenAndTable) {
  OpRun run("x");
  const std::string lump = AllValuesLump();
  run.dir.WriteFile("PALETTE.LMP", lump);
  // This older table must be replaced as a whole; the size checked below would show anything left
  // of it.
  run.dir.WriteFile("PALETTE.TXT", "an old table, longer than nothing");
  ASSERT_EQ(run.Do(DumpPaletteToText), 0);
  EXPECT_EQ(run.Rows(), DumpScreen("        ***** -  ALL DONE, PRESS A KEY"));
  EXPECT_EQ(run.Cursor(), std::make_pair(9, 0));  // the last stage ends its row
  EXPECT_TRUE(run.backend.script_done());

  const std::string table = run.dir.ReadFile("PALETTE.TXT");
  // 256 colours at 18 characters a line: a label of four, three values of four, and the two
  // characters of the line end.
  EXPECT_EQ(table.size(), 4608u);
  EXPECT_EQ(table.substr(0, 36), "  0:   0   1   2\r\n  1:   3   4   5\r\n");
  // The last three bytes of the lump are at 765 to 767, which is 253 to 255 in the third round of
  // values.
  EXPECT_EQ(table.substr(4608 - 18), "255: 253 254 255\r\n");
  EXPECT_EQ(run.dir.ReadFile("PALETTE.LMP"), lump);
}

// The dump follows the length of the lump rather than a fixed 256 colours. The largest case reads
// 120000 bytes and writes 720000, both well past what 16 bits can count.
TEST(DumpPaletteTest, LengthsOtherThanAPalette) {
  struct Case {
    std::size_t size;
    std::size_t lines;
  } cases[] = {{0, 0}, {3, 1}, {771, 257}, {3 * 40000, 40000}};
  for (const Case& c : cases) {
    OpRun run("x");
    std::string lump;
    for (std::size_t i = 0; i < c.size; ++i) lump += static_cast<char>(i * 7 % 256);
    run.dir.WriteFile("PALETTE.LMP", lump);
    ASSERT_EQ(run.Do(DumpPaletteToText), 0) << c.size;
    const std::string table = run.dir.ReadFile("PALETTE.TXT");
    EXPECT_EQ(table, test::DumpedTable(lump)) << c.size;
    EXPECT_EQ(table.size(), 18 * c.lines);
    if (c.size == 771) {
      EXPECT_EQ(table.substr(256 * 18, 4), "  0:");  // the counter wraps
    }
  }
}

// The lump is opened before the table is created, so a failure leaves no PALETTE.TXT. The cursor
// is still on the progress row, as that stage did not end it.
TEST(DumpPaletteTest, MissingOrReadOnlyLumpFailsAfterTheOpeningStage) {
  for (const LumpFault& c : kLumpFaults) {
    OpRun run("");
    c.Place(run.dir);
    EXPECT_EQ(run.Do(DumpPaletteToText), c.error);
    // The opening text is two shorter than the one before: its tail shows.
    EXPECT_EQ(run.Rows(), DumpScreen("        *2    - OPENING FILESES"));
    EXPECT_EQ(run.Cursor(), std::make_pair(8, 0));
    EXPECT_FALSE(run.dir.Exists("PALETTE.TXT"));
  }
}

TEST(DumpPaletteTest, LumpEndingInsideALineLeavesTheWholeBlocksOnly) {
  // 8 whole lines (144 bytes), then the label and two values of a ninth:
  // the third byte is missing. Only the first 128-byte block was written.
  OpRun run("");
  std::string lump;
  for (int i = 0; i < 26; ++i) lump += static_cast<char>(i);
  run.dir.WriteFile("PALETTE.LMP", lump);
  EXPECT_EQ(run.Do(DumpPaletteToText), kDiskReadPastEnd);
  EXPECT_EQ(run.Rows(), DumpScreen("        **3   - CONVERTING PALETTE"));
  // The added zero completes the ninth colour, so that the helper is given whole lines. It can't
  // affect the result: 128 characters are seven lines of 18 and two characters of the eighth.
  EXPECT_EQ(run.dir.ReadFile("PALETTE.TXT"), test::DumpedTable(lump + '\0').substr(0, 128));
}

// ---- Menu 2 ---------------------------------------------------------------

const std::vector<std::string> kConvertHead = {
    "",
    kTop,
    PanelContent("   Konvertera textfil till palett"),
    kSeparator,
    PanelContent("   1. Konvertera NEWPAL.TXT"),
    PanelContent("   2. Konvertera annan fil"),
};

// The head takes rows 0 to 5, so the name is on row 7 and the progress on row 10.
std::vector<std::string> ConvertScreen(std::string name_row, std::string progress) {
  std::vector<std::string> rows = kConvertHead;
  rows.insert(rows.end(),
              {kSeparator, std::move(name_row), PanelContent("    Konverterar till: NEWPAL.LMP"),
               kBottom, std::move(progress)});
  return Screen(rows);
}

const std::string kTwoColours = "  0:   1   2   3\r\n  1: 250 128   0\r\n";

// Enter and 1 make the same choice. Keys that mean nothing here, such as a, 5 and backspace, are
// passed over until one of the two comes. The backspace is a literal of its own because "\x081"
// would be read as one hexadecimal escape.
TEST(TextToPaletteTest, EnterAndOneConvertNewpalTxt) {
  for (const char* keys : {"\r|x", "1|x", "a5\r|x",
                           "\x08"
                           "1|x"}) {
    OpRun run(keys);
    run.dir.WriteFile("NEWPAL.TXT", kTwoColours);
    // The old file is longer than the result, so the comparison with six bytes also shows that it
    // was cut and not just written over from the start.
    run.dir.WriteFile("NEWPAL.LMP", std::string(1000, 'z'));
    ASSERT_EQ(run.Do(TextToPalette), 0) << keys;
    EXPECT_EQ(run.Rows(), ConvertScreen(PanelContent("    Textfilens namn:  NEWPAL.TXT"),
                                        "          ***** -  ALL DONE, PRESS A KEY"))
        << keys;
    EXPECT_EQ(run.Cursor(), std::make_pair(10, 0));  // every stage is held
    EXPECT_EQ(run.dir.ReadFile("NEWPAL.LMP"), Bytes({1, 2, 3, 250, 128, 0}));
  }
}

// A typed name may have a folder, spaces and small letters, and is shown and opened as typed. The
// table here ends its line with a bare line feed.
TEST(TextToPaletteTest, TwoReadsATypedName) {
  OpRun run("2|sub/My Table.txt\r|x");
  run.dir.MakeDir("sub");
  run.dir.WriteFile("sub/My Table.txt", "  0:  10  20  30\n");
  ASSERT_EQ(run.Do(TextToPalette), 0);
  EXPECT_EQ(run.Rows(), ConvertScreen(PanelContent("    Textfilens namn:  sub/My Table.txt"),
                                      "          ***** -  ALL DONE, PRESS A KEY"));
  EXPECT_EQ(run.dir.ReadFile("NEWPAL.LMP"), Bytes({10, 20, 30}));
  EXPECT_TRUE(run.backend.script_done());
}

TEST(TextToPaletteTest, AnEmptyNameReadsStandardInput) {
  // The byte 0x1a after the line ends the text and is not taken as a value: three bytes come out.
  const test::FilledPipe input("  0:   7   8   9\r\n\x1a");
  // Stops here if there is no pipe, before its descriptor is handed to the operation.
  ASSERT_GE(input.read_fd(), 0);
  OpRun run("2|\r|x", input.read_fd());
  ASSERT_EQ(run.Do(TextToPalette), 0);
  EXPECT_EQ(run.Row(7), PanelContent("    Textfilens namn:"));
  EXPECT_EQ(run.dir.ReadFile("NEWPAL.LMP"), Bytes({7, 8, 9}));
}

// The three keys come in one burst: x and 9 do nothing, and Esc closes the panel directly under
// the two choices. The name row is not drawn and no file is created.
TEST(TextToPaletteTest, EscLeavesAtOnceAndOtherKeysAreIgnored) {
  OpRun run("x9\x1b");
  run.dir.WriteFile("NEWPAL.TXT", kTwoColours);
  ASSERT_EQ(run.Do(TextToPalette), 0);
  std::vector<std::string> rows = kConvertHead;
  rows.push_back(kBottom);
  EXPECT_EQ(run.Rows(), Screen(rows));
  EXPECT_EQ(run.Cursor(), std::make_pair(6, 0));  // the bottom is held
  EXPECT_FALSE(run.dir.Exists("NEWPAL.LMP"));
}

// Values are written one by one, not colour by colour, and those converted before the failure stay
// in NEWPAL.LMP. With "4  x5" on the second line the file keeps 1, 2, 3 and 4. When the table
// can't be opened, the lump is not created at all.
TEST(TextToPaletteTest, FailuresAndWhatTheyLeave) {
  struct Case {
    const char* what;
    const char* table;  // nullptr: no NEWPAL.TXT
    int error;
    const char* progress;
    std::string lump;  // NEWPAL.LMP afterwards; "-" when not created
  } cases[] = {
      {"missing table", nullptr, kFileNotFound, "          *2    -  OPENING FILES", "-"},
      {"invalid value", "  0:   1   2   3\r\n  1:   4  x5   6\r\n", kInvalidNumber,
       "          **3   -  CONVERTING FILE", Bytes({1, 2, 3, 4})},
      {"value above 255", "  0:   1 256   3\r\n", kInvalidNumber,
       "          **3   -  CONVERTING FILE", Bytes({1})},
      {"blank line between", "  0:   1   2   3\r\n\r\n  1:   4   5   6\r\n", kInvalidNumber,
       "          **3   -  CONVERTING FILE", Bytes({1, 2, 3})},
  };
  for (const Case& c : cases) {
    // One key is enough, for the choice: a failed run ends without waiting for the closing key.
    OpRun run("1");
    if (c.table) run.dir.WriteFile("NEWPAL.TXT", c.table);
    EXPECT_EQ(run.Do(TextToPalette), c.error) << c.what;
    EXPECT_EQ(run.Rows(),
              ConvertScreen(PanelContent("    Textfilens namn:  NEWPAL.TXT"), c.progress))
        << c.what;
    if (c.lump == "-") {
      EXPECT_FALSE(run.dir.Exists("NEWPAL.LMP")) << c.what;
    } else {
      EXPECT_EQ(run.dir.ReadFile("NEWPAL.LMP"), c.lump) << c.what;
    }
  }
}

// The script serves two operations: x closes the dump, 1 picks NEWPAL.TXT, and the last x closes
// the conversion.
TEST(TextToPaletteTest, DumpEditConvertRoundTripsInEveryLineEndForm) {
  for (const char* line_end : {"\r\n", "\n", "\r"}) {
    OpRun run("x|1|x");
    std::string lump;
    // 9000 bytes make 3000 colours, so the labels start again from 0 several times and the
    // conversion must not take them for positions.
    for (int i = 0; i < 3 * 3000; ++i) lump += static_cast<char>((i * 131 + 17) % 256);
    run.dir.WriteFile("PALETTE.LMP", lump);
    ASSERT_EQ(run.Do(DumpPaletteToText), 0);
    // The edit: the same table saved with other line ends and a blank
    // line at the end, as editors leave it.
    std::string table = run.dir.ReadFile("PALETTE.TXT");
    std::string edited;
    for (std::size_t at = 0; at < table.size(); at += kTableLineLength) {
      // Drops the two characters of the dump's own line end and puts the tried one in their place.
      edited += table.substr(at, kTableLineLength - 2) + line_end;
    }
    // The second line end in a row makes a blank last line. That is accepted here, while a blank
    // line between two colours fails with kInvalidNumber.
    run.dir.WriteFile("NEWPAL.TXT", edited + line_end);
    ASSERT_EQ(run.Do(TextToPalette), 0) << line_end;
    EXPECT_EQ(run.dir.ReadFile("NEWPAL.LMP"), lump) << std::string_view(line_end).size();
  }
}

// ---- Menus 3 and 4 --------------------------------------------------------

// The two gamma panels differ in their title and question (`head`) and in
// their key help only.
std::vector<std::string> GammaScreen(const std::vector<std::string_view>& head,
                                     const std::vector<std::string>& typed_rows,
                                     const std::vector<std::string_view>& key_help,
                                     std::string progress) {
  // `head` is the title and then the lines of the question. `typed_rows` are taken as they are,
  // without a frame, because typed text can run on below the panel's own row. An empty `progress`
  // adds no row, as after Esc.
  std::vector<std::string> rows = {"", kTop, PanelContent(head[0]), kSeparator};
  for (std::size_t i = 1; i < head.size(); ++i) rows.push_back(PanelContent(head[i]));
  rows.push_back(kSeparator);
  rows.insert(rows.end(), typed_rows.begin(), typed_rows.end());
  rows.insert(rows.end(),
              {kSeparator, PanelContent("    Färgvärdena läses från PALETTE.LMP"),
               PanelContent("    Modifierad palett skrivs till NEWPAL.LMP"), kSeparator});
  for (std::string_view help : key_help) rows.push_back(PanelContent(help));
  rows.push_back(kBottom);
  if (!progress.empty()) rows.push_back(std::move(progress));
  return Screen(rows);
}

std::vector<std::string> AddScreen(const std::vector<std::string>& typed_rows,
                                   std::string progress) {
  return GammaScreen({"   Addera gamma", "    Skriv in talet du vill addera till varje",
                      "    RGB-värde (-127..127)"},
                     typed_rows, {"    ESC - Avbryt", "    Vilken annan som helst - Fortsätt"},
                     std::move(progress));
}

// This panel has one row of key help where the other has two, so its progress line is on row 14
// and not 15.
std::vector<std::string> MultiplyScreen(const std::vector<std::string>& typed_rows,
                                        std::string progress) {
  return GammaScreen({"   Multiplicera gamma", "    Skriv in det tal du vill multiplicera",
                      "    RGB-värdena med. (flyttal > 0)"},
                     typed_rows, {"      ESC - Avbryt  |  Annan tangent - Fortsätt"},
                     std::move(progress));
}

const std::string kGammaDone = "          ***** -  ALL DONE, PRESS A KEY";

// A byte times a factor, rounded half away from zero and held within a byte.
int FactorRule(double factor, int v) {
  // The comparison comes before the conversion to int, because a product such as 255 * 1e38 does
  // not fit an int and converting it would be undefined. A negative product gives 0.
  const double r = std::round(v * factor);
  return r < 0 ? 0 : r > 255 ? 255 : static_cast<int>(r);
}

// `typed` and Enter at the gamma prompt of `operation`, then keys to go on.
// A failure draws nothing after the prompt and opens nothing; otherwise
// every byte of NEWPAL.LMP is its PALETTE.LMP byte under `rule`.
void ExpectGammaTyped(Operation operation, const std::string& typed, int error,
                      const std::function<int(int)>& rule) {
  const std::string lump = AllValuesLump();
  OpRun run(typed + "\r|x|y");
  run.dir.WriteFile("PALETTE.LMP", lump);
  ASSERT_EQ(run.Do(operation), error) << typed;
  if (error != 0) {
    // Row 8 would hold the separator under the typed number. Empty, it shows that the drawing
    // stopped at the prompt.
    EXPECT_EQ(run.Row(8), "") << typed;
    EXPECT_FALSE(run.dir.Exists("NEWPAL.LMP")) << typed;
    return;
  }
  EXPECT_EQ(run.dir.ReadFile("NEWPAL.LMP"), Mapped(lump, rule)) << typed;
}

// Sums stop at 255 and do not wrap: 250 + 10 gives 255, not 4. The two keys after the number are
// the one that goes on from the panel and the one that closes the operation; script_done() checks
// that both were read.
TEST(AddGammaTest, ScreenAndEveryByteOffset) {
  OpRun run("10\r|x|y");
  const std::string lump = AllValuesLump();
  run.dir.WriteFile("PALETTE.LMP", lump);
  ASSERT_EQ(run.Do(AddGamma), 0);
  EXPECT_EQ(run.Rows(), AddScreen({PanelContent("            Gamma:  10")}, kGammaDone));
  EXPECT_EQ(run.Cursor(), std::make_pair(15, 0));
  EXPECT_TRUE(run.backend.script_done());
  // No position is left out: 239..255 of every 256 are offset too.
  EXPECT_EQ(run.dir.ReadFile("NEWPAL.LMP"),
            Mapped(lump, [](int v) { return std::min(v + 10, 255); }));
  EXPECT_EQ(run.dir.ReadFile("PALETTE.LMP"), lump);
}

// The limits are those of a signed byte: -128 is taken and 128 refused. A '$' starts a hexadecimal
// number, with the sign before it, so "-$10" is -16. A fraction is refused here, though the factor
// prompt takes one.
TEST(AddGammaTest, OffsetsAndTheirLimits) {
  struct Case {
    const char* typed;
    int offset;  // used when error is 0
    int error;
  } cases[] = {
      // Laid out by hand: cases in columns.
      // clang-format off
      {"0", 0, 0},      {"127", 127, 0},  {"-100", -100, 0}, {"-128", -128, 0},
      {"+5", 5, 0},     {"$0A", 10, 0},   {"-$10", -16, 0},  {"  7  ", 7, 0},
      {"10 20", 10, 0},  // the rest of the line is dropped
      {"128", 0, kInvalidNumber},  {"200", 0, kInvalidNumber}, {"-129", 0, kInvalidNumber},
      {"-200", 0, kInvalidNumber}, {"1.5", 0, kInvalidNumber}, {"abc", 0, kInvalidNumber},
      {"$", 0, kInvalidNumber},    {"99999999999", 0, kInvalidNumber},
      // clang-format on
  };
  for (const Case& c : cases) {
    // An ASSERT inside the helper returns from the helper only, so the remaining cases still run;
    // each message carries the typed text to tell them apart.
    ExpectGammaTyped(AddGamma, c.typed, c.error,
                     [&c](int v) { return std::clamp(v + c.offset, 0, 255); });
  }
}

// An empty line and one of blanks hold no number, so reading goes on to the third line, where the
// word after -3 is dropped. Each Enter moves down a row, and the rest of the panel is drawn two
// rows lower. With -3, the values 0 to 3 give 0, 4 gives 1 and 255 gives 252.
TEST(AddGammaTest, LinesWithoutANumberAreFollowedByMoreLines) {
  OpRun run("\r   \r-3 junk\r|x|y");
  run.dir.WriteFile("PALETTE.LMP", Bytes({0, 1, 2, 3, 4, 255}));
  ASSERT_EQ(run.Do(AddGamma), 0);
  EXPECT_EQ(run.Rows(), AddScreen({PanelContent("            Gamma:"), "", "-3 junk"}, kGammaDone));
  EXPECT_EQ(run.dir.ReadFile("NEWPAL.LMP"), Bytes({0, 0, 0, 0, 1, 252}));
}

// The number has been read by the time Esc comes, yet no file is touched: NEWPAL.LMP is replaced
// only after the go-ahead. The cursor waits on row 15, where the progress would be.
TEST(AddGammaTest, EscAtThePanelLeavesNewpalUntouched) {
  OpRun run("10\r|\x1b");
  run.dir.WriteFile("PALETTE.LMP", AllValuesLump());
  run.dir.WriteFile("NEWPAL.LMP", "previous result");
  ASSERT_EQ(run.Do(AddGamma), 0);
  EXPECT_EQ(run.Rows(), AddScreen({PanelContent("            Gamma:  10")}, ""));
  EXPECT_EQ(run.Cursor(), std::make_pair(15, 0));
  EXPECT_EQ(run.dir.ReadFile("NEWPAL.LMP"), "previous result");
}

TEST(MultiplyGammaTest, ScreenAndRounding) {
  OpRun run("0.5\r|x|y");
  const std::string lump = AllValuesLump();
  run.dir.WriteFile("PALETTE.LMP", lump);
  ASSERT_EQ(run.Do(MultiplyGamma), 0);
  EXPECT_EQ(run.Rows(), MultiplyScreen({PanelContent("            Gamma:  0.5")}, kGammaDone));
  EXPECT_EQ(run.Cursor(), std::make_pair(14, 0));
  // Halves round away from zero: 1 gives 1, 3 gives 2, 255 gives 128.
  const std::string result = run.dir.ReadFile("NEWPAL.LMP");
  // The same rule in whole numbers: (3 + 1) / 2 is 2, while for the even 2 the added one is lost
  // and (2 + 1) / 2 is 1.
  EXPECT_EQ(result, Mapped(lump, [](int v) { return (v + 1) / 2; }));
  EXPECT_EQ(result.substr(0, 4), Bytes({0, 1, 1, 2}));
  EXPECT_EQ(static_cast<std::uint8_t>(result[255]), 128);
}

// Zero and negative factors are accepted and give a lump of zeros. A point without digits reads as
// 0, and 1e-50 is so small that the result is the same as for 0. 1e38 is still accepted and 1e39
// is not. "0e-64" is refused although its value would be 0, so the exponent is held to a limit of
// its own.
TEST(MultiplyGammaTest, FactorsAndTheirLimits) {
  struct Case {
    const char* typed;
    double factor;  // used when error is 0
    int error;
  } cases[] = {
      // Laid out by hand: cases in columns.
      // clang-format off
      {"1", 1, 0},         {"2", 2, 0},         {"1.5", 1.5, 0},   {".5", 0.5, 0},
      {"2.", 2, 0},        {".", 0, 0},         {"-.", 0, 0},      {"0", 0, 0},
      {"-2", -2, 0},       {"1e7", 1e7, 0},     {"1e38", 1e38, 0}, {"1e-50", 0, 0},
      {"3e-1 9", 0.3, 0},  {"+1.25E0", 1.25, 0},
      {"1,5", 0, kInvalidNumber}, {"1e39", 0, kInvalidNumber}, {"1e64", 0, kInvalidNumber},
      {"0e-64", 0, kInvalidNumber}, {"$2", 0, kInvalidNumber}, {"x", 0, kInvalidNumber},
      // clang-format on
  };
  for (const Case& c : cases) {
    ExpectGammaTyped(MultiplyGamma, c.typed, c.error,
                     [&c](int v) { return FactorRule(c.factor, v); });
  }
}

TEST(MultiplyGammaTest, TokensAreCutAtSixtyFourCharacters) {
  // The 65th character goes with the dropped rest of the line.
  OpRun run("1." + std::string(62, '0') + "9\rxy");
  run.dir.WriteFile("PALETTE.LMP", Bytes({100}));
  ASSERT_EQ(run.Do(MultiplyGamma), 0);
  EXPECT_EQ(run.dir.ReadFile("NEWPAL.LMP"), Bytes({100}));
}

// The typed 1 is valid both as an offset and as a factor, so both operations get as far as opening
// their files. PALETTE.LMP is opened first: when that fails, the earlier NEWPAL.LMP keeps its
// content.
TEST(GammaTest, FileFailuresAfterTheOpeningStage) {
  for (Operation operation : {AddGamma, MultiplyGamma}) {
    for (const LumpFault& c : kLumpFaults) {
      OpRun run("1\r|x");
      c.Place(run.dir);
      run.dir.WriteFile("NEWPAL.LMP", "previous result");
      EXPECT_EQ(run.Do(operation), c.error);
      // The stage is on the row below the panel, which is one higher for the factor because its
      // key help is shorter.
      EXPECT_EQ(run.Row(operation == AddGamma ? 15 : 14), "          *2    -  OPENING FILES");
      EXPECT_EQ(run.dir.ReadFile("NEWPAL.LMP"), "previous result");
    }
  }
}

// ---- Menu 6 ---------------------------------------------------------------

std::vector<std::string> InvertScreen(std::string progress) {
  // The panel takes rows 0 to 6, so the progress is on row 7, and a finished run leaves the cursor
  // at the start of row 8.
  return Screen({
      "",
      kTop,
      PanelContent("   Invertera paletten"),
      kSeparator,
      PanelContent("   Pucko, vafan ska du invertera paletten för?"),
      PanelContent("   Inverterar PALETTE.LMP till NEWPAL.LMP"),
      kBottom,
      std::move(progress),
  });
}

// Esc has no special meaning here: like another key it starts the work at the first wait and
// closes the operation at the second.
TEST(InvertPaletteTest, ScreenAndComplementEvenAfterEsc) {
  for (const char* keys : {"x|y", "\x1b|\x1b"}) {
    OpRun run(keys);
    const std::string lump = AllValuesLump();
    run.dir.WriteFile("PALETTE.LMP", lump);
    ASSERT_EQ(run.Do(InvertPalette), 0);
    EXPECT_EQ(run.Rows(), InvertScreen("        ----5 -  ALL DONE"));
    EXPECT_EQ(run.Cursor(), std::make_pair(8, 0));
    EXPECT_TRUE(run.backend.script_done());
    EXPECT_EQ(run.dir.ReadFile("NEWPAL.LMP"), Mapped(lump, [](int v) { return 255 - v; }));
    EXPECT_EQ(run.dir.ReadFile("PALETTE.LMP"), lump);
  }
}

// The complement is its own inverse, 255 - (255 - v) = v. The lengths are an empty file, a single
// byte, and 200001 bytes, which is no whole number of colours and more than 16 bits can count.
TEST(InvertPaletteTest, InvertingTwiceGivesTheLumpBackAtAnyLength) {
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{200001}}) {
    // Both runs share this console and script, and each takes two keys.
    OpRun run("x|y|x|y");
    std::string lump;
    // The values repeat after 251 bytes, which does not divide the usual power-of-two block sizes,
    // so blocks written in the wrong order or twice would show.
    for (std::size_t i = 0; i < size; ++i) lump += static_cast<char>(i * 37 % 251);
    run.dir.WriteFile("PALETTE.LMP", lump);
    ASSERT_EQ(run.Do(InvertPalette), 0);
    EXPECT_EQ(run.dir.FileSize("NEWPAL.LMP"), static_cast<long long>(size));
    run.dir.WriteFile("PALETTE.LMP", run.dir.ReadFile("NEWPAL.LMP"));
    ASSERT_EQ(run.Do(InvertPalette), 0);
    EXPECT_EQ(run.dir.ReadFile("NEWPAL.LMP"), lump);
  }
}

// The key is used up at the panel's first wait; the files are opened only after it.
TEST(InvertPaletteTest, MissingLumpShowsTheOpeningStageWithItsTail) {
  OpRun run("x");
  EXPECT_EQ(run.Do(InvertPalette), kFileNotFound);
  EXPECT_EQ(run.Rows(), InvertScreen("        -2    - OPENING FILESES"));
  EXPECT_FALSE(run.dir.Exists("NEWPAL.LMP"));
}

// Every value, at every alignment a block can start at, through the map's
// fastest form: it must give the rule's own result for each byte.
void ExpectMapFollows(const ByteMap& map, const std::function<int(int)>& rule,
                      const std::string& what) {
  // 805 bytes are not a multiple of 16, so a map working in blocks also has a short end to do. 7
  // is odd, so each run of 256 positions holds the 256 values once, and i / 256 shifts the pattern
  // from one run to the next.
  std::vector<std::uint8_t> in(3 * 256 + 37), out(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  // The lengths left are 805, 804, 800 and 790. Divided by 16 they leave 5, 4, 0 and 6, so the end
  // is tried both with and without a remainder.
  for (std::size_t start : {0, 1, 5, 15}) {
    map.Apply(in.data() + start, out.data(), in.size() - start);
    for (std::size_t i = 0; i + start < in.size(); ++i) {
      // The output begins at 0 whatever the start, so out[i] belongs to in[i + start].
      ASSERT_EQ(out[i], rule(in[i + start])) << what << ", value " << int(in[i + start]);
    }
  }
}

// Covers the 256 offsets AddGamma accepts, and the complement that the inversion uses.
TEST(ByteMapTest, EveryOffsetAndComplement) {
  ExpectMapFollows(
      ByteMap::Complement(), [](int v) { return 255 - v; }, "complement");
  for (int offset = -128; offset <= 127; ++offset) {
    ExpectMapFollows(
        ByteMap::Offset(offset), [offset](int v) { return std::clamp(v + offset, 0, 255); },
        "offset " + std::to_string(offset));
  }
}

TEST(ByteMapTest, FactorsNearHalvesAndAtTheLimits) {
  // Values on both sides of a change in the result: 127.5 / 255 makes byte 255 exactly 127.5,
  // which rounds up to 128, and 255.49 still gives byte 1 a result of 255 while 255.5 rounds to
  // 256 and must be held. The huge and the negative ones check that the limits apply before a
  // product is turned into a byte.
  std::vector<double> factors = {
      0.0,         -0.0,   -1.0,  -1e38, 1e-40,  0.001,     0.1,   0.3, 1.0 / 3, 0.5,
      2.0 / 3,     0.7,    1.0,   1.1,   1.5,    1.9999999, 2.0,   2.5, 3.7,     127.5 / 255,
      128.0 / 255, 127.99, 128.0, 200.0, 255.49, 255.5,     256.0, 1e7, 1.7e38,  1.70141e38};
  // A fixed seed, so that a factor that fails comes up again on the next run with the same
  // library.
  std::mt19937 random(3);
  std::uniform_real_distribution<double> spread(0.0, 4.0);
  for (int i = 0; i < 2000; ++i) factors.push_back(spread(random));
  for (double factor : factors) {
    ExpectMapFollows(
        ByteMap::Factor(factor), [factor](int v) { return FactorRule(factor, v); },
        "factor " + std::to_string(factor));
  }
}

// Tried with whole numbers and with floating ones. 1e40 is beyond the range of the integer types,
// so it must be compared with the limits before it is converted.
TEST(ClampToByteTest, HoldsResultsWithinAByte) {
  EXPECT_EQ(ClampToByte(-1ll), 0);
  EXPECT_EQ(ClampToByte(0ll), 0);
  EXPECT_EQ(ClampToByte(255ll), 255);
  EXPECT_EQ(ClampToByte(256ll), 255);
  EXPECT_EQ(ClampToByte(-1e40), 0);
  EXPECT_EQ(ClampToByte(4e40), 255);
  EXPECT_EQ(ClampToByte(127.0), 127);
  EXPECT_EQ(RoundHalfAway(0.5), 1.0);
  // Away from zero means down for negatives: -0.5 gives -1, where adding 0.5 and rounding down
  // would give 0.
  EXPECT_EQ(RoundHalfAway(-0.5), -1.0);
  EXPECT_EQ(RoundHalfAway(1.4999), 1.0);
}

}  // namespace
}  // namespace qp
