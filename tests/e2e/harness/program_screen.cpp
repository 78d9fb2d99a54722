#include "e2e/harness/program_screen.h"

#include <gtest/gtest.h>

#include "support/scratch_dir.h"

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

PtyOptions InFolder(const ScratchDir& dir) {
  PtyOptions options;
  options.working_dir = dir.path();
  return options;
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
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    out.push_back(utf8.substr(i, length));
    i += length;
  }
  return out;
}

void ExpectTerminalRestored(const PtySession& s) {
  EXPECT_EQ(TermiosDifference(s.TermiosBeforeStart(), s.TermiosAfterExit()), "");
  EXPECT_TRUE(s.CursorVisible()) << s.Screen();
  EXPECT_TRUE(s.PenIsDefault()) << s.Screen();
}

}  // namespace qp::e2e
