// What the program knows about the terminal it runs in: what the
// environment says (TERM, TMUX, STY, COLORTERM, COLORFGBG) and what the
// terminal answered at start: its name and version (XTVERSION), its
// secondary and primary device attributes, its background colour and
// whether it keeps a 24-bit colour it is given.
//
// Nothing here asks anything: the start-up questions are built here, sent by
// the platform, and the replies taken back one by one. Every later decision
// (may a string sequence be sent at all, may a graphics question be asked,
// which colours and frame characters to use) is read from these facts, so
// no question is ever sent where a terminal would show it as text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "palette/rgb.h"

namespace qp {

struct TerminalEnvironment {
  std::string term;          // TERM
  bool in_tmux = false;      // TMUX set
  bool in_screen = false;    // STY set, or TERM names screen
  std::string colour_term;   // COLORTERM
  std::string colour_fg_bg;  // COLORFGBG, "fg;bg" or "fg;default;bg"
};

class TerminalFacts {
 public:
  TerminalFacts() = default;
  explicit TerminalFacts(TerminalEnvironment environment);

  // The start-up questions, ending with the primary device attributes
  // request: terminals answer in order, so that answer closes the round.
  // The cursor report is asked first.
  std::string StartupQuestions() const;

  // Takes one reply the terminal sent (in 7-bit form); replies that answer
  // nothing asked here are ignored.
  void Take(std::string_view reply);
  bool answered() const { return answered_; }

  // Whether string sequences (OSC, DCS) can be sent without showing: not on
  // the Linux console or a terminal that claims to understand nothing,
  // whose parsers print what follows an unknown introducer.
  bool TakesStrings() const;
  // Whether an application program command (the kitty graphics query) is
  // safe: only in terminals known to understand it. tmux takes one for a
  // pane title, GNU screen for its status line, urxvt prints it.
  bool TakesGraphicsQuery() const;
  // The terminal says it draws sixel images (DA1 attribute 4).
  bool HasSixel() const;
  // 24-bit SGR colours reach the window: said by COLORTERM, shown by the
  // DECRQSS answer, tmux (which converts for its client), or a terminal
  // known to draw them that says nothing of it (st).
  bool HasDirectColour() const;
  // The terminal's own 256 palette entries can be asked and set (OSC 4), and
  // a picture is exact only in them: urxvt, which keeps 24-bit colours in a
  // small colour cube of its own (colours near one point of it show as one).
  bool TakesPaletteEntries() const;
  // The background is light: from the OSC 11 answer, or COLORFGBG when the
  // terminal did not say.
  bool HasLightBackground() const;
  // The DEC special graphics set for frames in a locale without UTF-8: any
  // terminal that answers device attributes is VT100-class and has it.
  bool HasLineDrawing() const;

 private:
  bool IsLinuxConsole() const;
  bool InTmux() const;
  bool InScreen() const;

  TerminalEnvironment environment_;
  std::string version_;          // XTVERSION, e.g. "XTerm(379)", "kitty(0.26.5)"
  int secondary_id_ = -1;        // DA2's first parameter (terminal type)
  std::vector<int> attributes_;  // DA1
  std::optional<Rgb> background_;
  bool direct_colour_reply_ = false;
  bool answered_ = false;  // DA1 came
};

// "rgb:RRRR/GGGG/BBBB" (1 to 4 hex digits a component), as OSC 11 answers.
std::optional<Rgb> ParseRgbSpecification(std::string_view text);

// The ANSI palette index of COLORFGBG's background field, if it names one.
std::optional<int> BackgroundIndexIn(std::string_view colour_fg_bg);

}  // namespace qp
