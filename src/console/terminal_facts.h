// What the program knows about the terminal it runs in: what the
// environment says (TERM, TMUX, STY, COLORTERM, COLORFGBG) and what the
// terminal answered at start: its name and version (XTVERSION), its
// secondary and primary device attributes, its background colour and
// whether it keeps a 24-bit colour it is given. Inside tmux and GNU screen
// the terminal outside is asked its background too, through the
// multiplexer, since that is what shows behind the program's text.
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
  // The cursor report is asked first. Inside a multiplexer the questions
  // for the terminal outside go with them, and are answered after that DA1.
  std::string StartupQuestions() const;

  // Takes one reply the terminal sent (in 7-bit form), in the order they
  // came; replies that answer nothing asked here are ignored. Those after
  // the first DA1 answer are the outer terminal's.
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
  // The 256 xterm colours reach the window as they are. Not in the Linux
  // console (its 16) or a terminal without a name, nor in GNU screen unless
  // its TERM names 256 colours: screen passes them where the terminal
  // outside has them and maps them to its 8 or 16 where not, and says which
  // by that name alone (its TERMCAP says Co#8 either way, and no `screen -Q`
  // query tells).
  bool HasXterm256Colours() const;
  // The background is light: from the OSC 11 answer (the multiplexer's own,
  // else the terminal's outside it), or COLORFGBG when neither said.
  bool HasLightBackground() const;
  // The 80x25 area is drawn on DOS black: on a light background, and inside
  // a multiplexer that could not tell, whose terminal may well be light.
  bool DrawsOnBlack() const;
  // The terminal outside the multiplexer was asked and has not answered
  // yet, and its answer is still wanted: the caller waits a moment for it.
  bool AwaitsOuterAnswer() const;
  // The DEC special graphics set for frames in a locale without UTF-8: any
  // terminal that answers device attributes is VT100-class and has it.
  bool HasLineDrawing() const;

 private:
  bool IsLinuxConsole() const;
  bool InTmux() const;
  bool InScreen() const;
  bool AsksThroughMultiplexer() const;
  std::optional<bool> BackgroundIsLight() const;
  void TakeFromOutside(std::string_view reply);

  TerminalEnvironment environment_;
  std::string version_;          // XTVERSION, e.g. "XTerm(379)", "kitty(0.26.5)"
  int secondary_id_ = -1;        // DA2's first parameter (terminal type)
  std::vector<int> attributes_;  // DA1
  std::optional<Rgb> background_;
  std::optional<Rgb> outer_background_;  // the terminal outside a multiplexer
  bool direct_colour_reply_ = false;
  bool answered_ = false;        // DA1 came
  bool outer_answered_ = false;  // and the outer terminal's DA1 after it
};

// "rgb:RRRR/GGGG/BBBB" (1 to 4 hex digits a component), as OSC 11 answers.
std::optional<Rgb> ParseRgbSpecification(std::string_view text);

// The ANSI palette index of COLORFGBG's background field, if it names one.
std::optional<int> BackgroundIndexIn(std::string_view colour_fg_bg);

}  // namespace qp
