/*
 * Builds the expected side of the end-to-end tests, such as menu rows, palette bytes and dump
 * text, and drives a PtySession through the steps they share. The helpers wait for a text on the
 * screen before they send the next key, so a key does not arrive ahead of its prompt. Those with
 * gtest assertions report failures themselves and return nothing, so a caller sees a fatal failure
 * only through gtest's own state.
 */
#include "e2e/harness/program_screen.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

namespace qp::e2e {

const std::string kTitle = "Kravos FINA quakepalette converter";
const std::string kWarning = "PALETTE.LMP finns inte, kan bli meckel";

const std::vector<std::string> kMenuRows = {
    "         ╔══════════════════════════════════════════════════════╗",
    "         ║      ***     Kravos coola palettmekare     ***       ║",
    "         ║──────────────────────────────────────────────────────║",
    "         ║         1.   Spara palett som textfil                ║",
    "         ║         2.   Göra palett från textfil                ║",
    "         ║         3.   Öka/minska gamma (addition)             ║",
    "         ║         4.   Öka/minska gamma (multiplikation)       ║",
    "         ║         5.   Kolla paletten                          ║",
    "         ║         6.   Invertera palett :-P                    ║",
    "         ║                                                      ║",
    "         ║         ESC  Avschlutta                              ║",
    "         ╚══════════════════════════════════════════════════════╝",
};

std::string Lump(std::size_t size) {
  std::string bytes(size, '\0');
  // The i / 256 term shifts the pattern by one in each block of 256: byte 0 is 0, but byte 256 is
  // (1792 + 1) & 0xFF = 1.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return bytes;
}

std::string Dumped(const std::string& lump, const std::string& line_end) {
  std::string out;
  char line[32];
  // One or two bytes left over at the end make no line. A line is 16 characters, so it fits the
  // buffer; the first for Lump() reads "  0:   0   7  14".
  for (std::size_t i = 0; i + 3 <= lump.size(); i += 3) {
    std::snprintf(line, sizeof line, "%3d:%4d%4d%4d", static_cast<int>(i / 3 % 256),
                  static_cast<unsigned char>(lump[i]), static_cast<unsigned char>(lump[i + 1]),
                  static_cast<unsigned char>(lump[i + 2]));
    out += line + line_end;
  }
  return out;
}

PtyOptions InFolder(const ScratchDir& dir) {
  PtyOptions options;
  options.working_dir = dir.path();
  return options;
}

void NoCoreDumps() {
  struct rlimit none = {0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

bool WaitForMenu(PtySession& s) {
  // One frame may reach the emulator in pieces; the cursor comes last.
  return s.WaitForRow(kMenuBottom, kMenuRows.back()) &&
         s.WaitFor([](const PtySession& p) { return p.CursorPos() == kMenuCursor; },
                   "the cursor below the menu");
}

std::vector<std::string> Characters(const std::string& utf8) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte alone gives the length, so the text must be valid UTF-8: 0xC3 starts two
    // bytes, 0xE2 three.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    out.push_back(utf8.substr(i, length));
    i += length;
  }
  return out;
}

std::string FirstColumns(const std::string& utf8, std::size_t columns) {
  std::string out;
  const std::vector<std::string> characters = Characters(utf8);
  for (std::size_t i = 0; i < characters.size() && i < columns; ++i) out += characters[i];
  // For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string
  // is erased.
  out.erase(out.find_last_not_of(' ') + 1);
  return out;
}

pid_t OnlyChildOf(pid_t parent) {
  const std::string task = std::to_string(parent);
  const std::string path = "/proc/" + task + "/task/" + task + "/children";
  // At most 500 tries 10 ms apart, about five seconds. The file is opened anew each time to get a
  // fresh list.
  for (int tries = 0; tries < 500; ++tries) {
    std::ifstream children(path);
    pid_t pid = 0;
    if (children >> pid && pid > 0) return pid;
    usleep(10000);
  }
  return -1;
}

// Call it after the program has ended: TermiosAfterExit reads the settings at the moment of the
// call.
void ExpectTerminalRestored(const PtySession& s) {
  EXPECT_EQ(TermiosDifference(s.TermiosBeforeStart(), s.TermiosAfterExit()), "");
  EXPECT_TRUE(s.CursorVisible()) << s.Screen();
  EXPECT_TRUE(s.PenIsDefault()) << s.Screen();
}

void ReachNamePrompt(PtySession& s, const std::string& menu_key) {
  const bool table = menu_key == "2";
  ASSERT_TRUE(s.WaitForText(kMenuLast)) << s.Screen();
  s.SendKeys(menu_key);
  ASSERT_TRUE(s.WaitForText(table ? "2. Konvertera annan fil" : "3. Kolla annan fil"))
      << s.Screen();
  s.SendKeys(table ? "2" : "3");
  ASSERT_TRUE(s.WaitForText(table ? "Textfilens namn:" : "Palettfilens namn:")) << s.Screen();
}

void EscEndsWithStatus0(PtySession& s) {
  s.SendKeys("\x1b");
  const auto status = s.WaitForExit();
  // Stops here without a status, because the next line dereferences it.
  ASSERT_TRUE(status) << s.Screen();
  EXPECT_TRUE(status->Exited(0)) << status->ToString();
}

}  // namespace qp::e2e
