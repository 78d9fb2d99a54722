// What the program makes of a terminal from its environment and its
// answers at start. The answers are those real terminals gave to the same
// questions, so a decision that would show a question, take the wrong
// colours or miss a light background shows here first.
#include "console/terminal_facts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/escapes.h"

namespace qp {
namespace {

const std::string kSt = "\x1b\\";

TerminalEnvironment Env(std::string term, bool in_tmux = false, bool in_screen = false,
                        std::string colour_term = "", std::string colour_fg_bg = "") {
  return {std::move(term), in_tmux, in_screen, std::move(colour_term), std::move(colour_fg_bg)};
}

struct TerminalCase {
  const char* name;
  TerminalEnvironment environment;
  // After the cursor report, up to DA1; inside a multiplexer, then what the
  // terminal outside answered through it.
  std::vector<std::string> replies;
  bool graphics_query;
  bool sixel;
  bool direct_colour;
  bool light;
  bool asks_strings;             // OSC 11 is among the start-up questions
  bool black_paper;              // the 80x25 area on DOS black
  bool xterm_256;                // the 256 xterm colours reach the window
  bool palette_entries = false;  // the picture is drawn in its own palette entries
};

std::vector<TerminalCase> Terminals() {
  return {
      // Laid out by hand: the answers, then what they tell, a line each.
      // clang-format off
      {"xterm",
       Env("xterm"),
       {"\x1bP>|XTerm(379)" + kSt, "\x1b[>41;379;0c", "\x1b]11;rgb:ffff/ffff/ffff" + kSt,
        "\x1bP1$r0;38:2::1:2:3m" + kSt, "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"},
       false, false, true, true, true, true, true},
      {"xterm as a VT340",
       Env("xterm"),
       {"\x1bP>|XTerm(379)" + kSt, "\x1b[>19;379;0c", "\x1b]11;rgb:ffff/ffff/ffff" + kSt,
        "\x1bP1$r0;38:2::1:2:3m" + kSt, "\x1b[?63;1;2;4;6;9;15;16;22;28c"},
       false, true, true, true, true, true, true},
      {"kitty",
       Env("xterm-kitty", false, false, "truecolor"),
       {"\x1bP>|kitty(0.26.5)" + kSt, "\x1b[>1;4000;26c", "\x1b]11;rgb:0000/0000/0000" + kSt,
        "\x1b[?62;c"},
       true, false, true, false, true, false, true},
      {"konsole",
       Env("xterm-256color", false, false, "truecolor", "15;0"),
       {"\x1bP>|Konsole 22.12.3" + kSt, "\x1b[>1;115;0c", "\x1b]11;rgb:2323/2626/2727" + kSt,
        "\x1b[?62;1;4c"},
       true, true, true, false, true, false, true},
      {"mlterm, mapping 24-bit colour to its palette",
       Env("mlterm", false, false, "", "default;default"),
       {"\x1b[>24;279;0c", "\x1b]11;rgb:ffff/ffff/ffff" + kSt, "\x1bP1$r0;38;5;16m" + kSt,
        "\x1b[?63;1;2;3;4;6;7;15;18;22;29c"},
       false, true, false, true, true, true, true},
      {"foot",
       Env("foot", false, false, "truecolor"),
       {"\x1bP>|foot(1.13.1)" + kSt, "\x1b[>1;011301;0c", "\x1b]11;rgb:1111/1111/1111" + kSt,
        "\x1b[?62;4;22c"},
       false, true, true, false, true, false, true},
      // st draws 24-bit colour but does not say so: known by its TERM.
      // urxvt shows 24-bit colours only near its own: its palette entries
      // hold the picture (urxvt known by its type even under another TERM).
      {"urxvt: no background answer, the hint says white",
       Env("rxvt-unicode-256color", false, false, "rxvt-xpm", "0;default;15"),
       {"\x1b[>85;95;0c", "\x1b[?1;2c"},
       false, false, false, true, true, true, true, true},
      {"urxvt named xterm for an old host",
       Env("xterm"),
       {"\x1b[>85;95;0c", "\x1b[?1;2c"},
       false, false, false, false, true, false, true, true},
      {"st, answering with BEL",
       Env("st-256color"),
       {"\x1b]11;rgb:0000/0000/0000\a", "\x1b[?6c"},
       false, false, true, false, true, false, true},
      {"VTE, whose colour answer is empty",
       Env("xterm-256color", false, false, "truecolor"),
       {"\x1b[>65;7006;1c", "\x1b]11;rgb:ffff/ffff/dddd" + kSt, "\x1bP0$r" + kSt,
        "\x1b[?65;1;9c"},
       false, false, true, true, true, true, true},
      // tmux and screen answer DA1 for themselves at once; the terminal
      // outside, asked through them, answers after that. Where nobody says
      // what its background is, it may be light: the text goes on black.
      {"tmux, nothing answering through it",
       Env("tmux-256color", true),
       {"\x1bP>|tmux 3.3a" + kSt, "\x1b[>84;0;0c", "\x1b[?1;2c"},
       false, false, true, false, true, true, true},
      {"tmux named screen by its TERM",
       Env("screen-256color", true),
       {"\x1bP>|tmux 3.3a" + kSt, "\x1b[>84;0;0c", "\x1b[?1;2c"},
       false, false, true, false, true, true, true},
      {"tmux passing the question to a light xterm, whose sixel is not tmux's",
       Env("tmux-256color", true),
       {"\x1bP>|tmux 3.3a" + kSt, "\x1b[>84;0;0c", "\x1b[?1;2c",
        "\x1b]11;rgb:ffff/ffff/ffff\a", "\x1b[?63;1;2;4;6;9;15;16;22;28c"},
       false, false, true, true, true, true, true},
      {"tmux passing the question to a dark terminal",
       Env("tmux-256color", true),
       {"\x1bP>|tmux 3.3a" + kSt, "\x1b[>84;0;0c", "\x1b[?1;2c",
        "\x1b]11;rgb:0000/0000/8b8b\a", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"},
       false, false, true, false, true, false, true},
      {"tmux answering for a pane of its own colour, the outside's after it",
       Env("tmux-256color", true),
       {"\x1bP>|tmux 3.3a" + kSt, "\x1b[>84;0;0c", "\x1b]11;rgb:0000/0000/0000" + kSt,
        "\x1b[?1;2c", "\x1b]11;rgb:ffff/ffff/ffff\a", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"},
       false, false, true, false, true, false, true},
      // Over ssh from a pane TMUX stays behind; tmux still says what it is.
      {"tmux without its variable, seen by its answers",
       Env("xterm-kitty"),
       {"\x1bP>|tmux 3.3a" + kSt, "\x1b[>84;0;0c", "\x1b[?1;2c"},
       false, false, true, false, true, true, true},
      {"GNU screen without its variable, seen by its type",
       Env("xterm-kitty", false, false, "truecolor"),
       {"\x1b[>83;40900;0c", "\x1b[?1;2c"},
       false, false, false, false, true, true, false},
      {"GNU screen in a dark 256-colour xterm, named by TERM",
       Env("screen.xterm-256color", false, false, "truecolor"),
       {"\x1b[>83;40900;0c", "\x1b[?1;2c",
        "\x1b]11;rgb:0000/0000/0000\a", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"},
       false, false, false, false, true, false, true},
      // screen names every terminal outside without an entry of its own
      // "screen": an 8-colour xterm as well as kitty.
      {"GNU screen in a light xterm (TERM=xterm)",
       Env("screen", false, true),
       {"\x1b[>83;40900;0c", "\x1b[?1;2c",
        "\x1b]11;rgb:ffff/ffff/ffff\a", "\x1b[?63;1;2;4;6;9;15;16;22;28c"},
       false, false, false, true, true, true, false},
      {"GNU screen, the terminal outside answering nothing",
       Env("screen", false, true),
       {"\x1b[>83;40900;0c", "\x1b[?1;2c"},
       false, false, false, false, true, true, false},
      // The Linux console is asked no string, even through screen.
      {"GNU screen in the Linux console",
       Env("screen.linux", false, true),
       {"\x1b[>83;40900;0c", "\x1b[?1;2c"},
       false, false, false, false, false, true, false},
      {"the Linux console",
       Env("linux"),
       {"\x1b[?6c"},
       false, false, false, false, false, false, false},
      // clang-format on
  };
}

TEST(TerminalFacts, DecidesForEachTerminalFromWhatItSaid) {
  for (const TerminalCase& c : Terminals()) {
    SCOPED_TRACE(c.name);
    TerminalFacts facts(c.environment);
    const std::string questions = facts.StartupQuestions();
    EXPECT_TRUE(questions.starts_with("\x1b[6n")) << "the cursor report first";
    EXPECT_TRUE(questions.ends_with("\x1b[c")) << "DA1 closes the round";
    EXPECT_EQ(questions.find("\x1b]") != std::string::npos, c.asks_strings);
    EXPECT_EQ(questions.find("\x1b_"), std::string::npos) << "no graphics question at start";
    for (const std::string& reply : c.replies) facts.Take(reply);
    EXPECT_TRUE(facts.answered());
    EXPECT_TRUE(esc::ParseDeviceAttributes(c.replies.back()));
    EXPECT_EQ(facts.TakesGraphicsQuery(), c.graphics_query);
    EXPECT_EQ(facts.HasSixel(), c.sixel);
    EXPECT_EQ(facts.HasDirectColour(), c.direct_colour);
    EXPECT_EQ(facts.TakesPaletteEntries(), c.palette_entries);
    EXPECT_EQ(facts.HasLightBackground(), c.light);
    EXPECT_EQ(facts.DrawsOnBlack(), c.black_paper);
    EXPECT_EQ(facts.HasXterm256Colours(), c.xterm_256);
    EXPECT_TRUE(facts.HasLineDrawing());
  }
}

TEST(TerminalFacts, ThePlacesAQuestionWouldShowAreAskedNoneOfThem) {
  // The Linux console prints what follows an introducer it does not know;
  // a terminal without a name may be anything.
  for (const char* term : {"linux", "linux-16color", "dumb", ""}) {
    SCOPED_TRACE(term);
    const TerminalFacts facts(Env(term));
    EXPECT_FALSE(facts.TakesStrings());
    const std::string questions = facts.StartupQuestions();
    for (const char* introducer : {"\x1b]", "\x1bP", "\x1b_"}) {
      EXPECT_EQ(questions.find(introducer), std::string::npos) << questions;
    }
  }
  EXPECT_EQ(TerminalFacts(Env("linux")).StartupQuestions(), "\x1b[6n\x1b[c");
  // Inside a multiplexer the colour question would reach the terminal
  // outside, which is not the one drawn on.
  for (const TerminalEnvironment& inside :
       {Env("tmux-256color", true), Env("xterm", false, true)}) {
    EXPECT_EQ(TerminalFacts(inside).StartupQuestions().find("\x1bP$q"), std::string::npos);
  }
}

// The terminal outside a multiplexer is asked through it, in the form
// each hands on, before the DA1 that closes the round; a terminal outside
// any is asked as before.
TEST(TerminalFacts, TheTerminalOutsideAMultiplexerIsAskedThroughIt) {
  const std::string tmux_wrapped = "\x1bPtmux;\x1b\x1b]11;?\a\x1b\x1b[c\x1b\\";
  const std::string screen_wrapped = "\x1bP\x1b]11;?\a\x1b[c\x1b\\";
  const std::string own_question = "\x1b]11;?\x1b\\";
  EXPECT_EQ(
      TerminalFacts(Env("xterm")).StartupQuestions(),
      "\x1b[6n\x1b[>0q\x1b[>c" + own_question + "\x1b[38;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m\x1b[c");
  const std::string tmux = TerminalFacts(Env("tmux-256color", true)).StartupQuestions();
  EXPECT_TRUE(tmux.ends_with(tmux_wrapped + "\x1b[c")) << tmux;
  EXPECT_NE(tmux.find(own_question), std::string::npos) << "tmux may answer for itself";
  for (const TerminalEnvironment& screen :
       {Env("screen", false, true), Env("screen.xterm-256color")}) {
    const std::string questions = TerminalFacts(screen).StartupQuestions();
    EXPECT_TRUE(questions.ends_with(screen_wrapped + "\x1b[c")) << questions;
    // screen would hand this one on too, and the answer come twice.
    EXPECT_EQ(questions.find(own_question), std::string::npos) << questions;
  }
  // Nothing wrapped where the terminal may be another: screen's console, a
  // variable that came along into kitty (which shows the wrapped question),
  // tmux told to name itself xterm, or both variables at once.
  for (const TerminalEnvironment& unsure :
       {Env("screen.linux", false, true), Env("xterm-kitty", true), Env("xterm-kitty", false, true),
        Env("xterm-256color", true), Env("screen", true, true)}) {
    const TerminalFacts facts(unsure);
    EXPECT_EQ(facts.StartupQuestions().find("\x1bP"), std::string::npos) << unsure.term;
  }
}

// The outer answer is waited for only while it is still wanted.
TEST(TerminalFacts, TheOuterAnswerIsAwaitedUntilItsDeviceAttributes) {
  const std::string own_da = "\x1b[?1;2c";
  const std::string outer_da = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
  TerminalFacts tmux(Env("tmux-256color", true));
  EXPECT_FALSE(tmux.AwaitsOuterAnswer()) << "nothing yet: the round itself is waited for";
  tmux.Take(own_da);
  EXPECT_TRUE(tmux.AwaitsOuterAnswer());
  EXPECT_TRUE(tmux.DrawsOnBlack()) << "unknown so far";
  tmux.Take("\x1b]11;rgb:1010/1010/1010\a");
  EXPECT_TRUE(tmux.AwaitsOuterAnswer());
  tmux.Take(outer_da);
  EXPECT_FALSE(tmux.AwaitsOuterAnswer());
  EXPECT_FALSE(tmux.DrawsOnBlack()) << "dark outside";

  TerminalFacts own_colour(Env("screen-256color", true));
  own_colour.Take("\x1b]11;rgb:ffff/ffff/ffff\x1b\\");
  own_colour.Take(own_da);
  EXPECT_FALSE(own_colour.AwaitsOuterAnswer()) << "tmux said it for the pane";
  EXPECT_TRUE(own_colour.DrawsOnBlack());

  for (const TerminalEnvironment& outside :
       {Env("xterm"), Env("xterm-kitty"), Env("screen.linux", false, true)}) {
    TerminalFacts facts(outside);
    facts.Take(own_da);
    EXPECT_FALSE(facts.AwaitsOuterAnswer()) << outside.term;
  }
}

TEST(TerminalFacts, WithoutAnyAnswerNothingIsAssumed) {
  TerminalFacts facts(Env("xterm-kitty"));
  EXPECT_FALSE(facts.answered());
  EXPECT_FALSE(facts.HasSixel());
  EXPECT_FALSE(facts.HasLineDrawing());
  EXPECT_FALSE(facts.HasLightBackground());
  // Replies to nothing asked, and broken ones, change nothing.
  for (const char* noise : {"\x1b[12;40R", "\x1b]11;rgb:zz/00/00\x1b\\", "\x1b[?1;x;2c",
                            "\x1b]10;rgb:ffff/ffff/ffff\x1b\\"}) {
    facts.Take(noise);
  }
  EXPECT_FALSE(facts.answered());
  EXPECT_FALSE(facts.HasLightBackground());
}

TEST(TerminalFacts, BackgroundColourSpecifications) {
  struct Case {
    const char* text;
    bool valid;
    int red, green, blue;
  } cases[] = {
      // Laid out by hand: two cases a row.
      // clang-format off
      {"rgb:ffff/ffff/ffff", true, 255, 255, 255}, {"rgb:0000/8000/ffff", true, 0, 128, 255},
      {"rgb:f/8/0", true, 255, 136, 0},            {"rgb:ff/e0/00", true, 255, 224, 0},
      {"rgb:fff/000/fff", true, 255, 0, 255},      {"rgb:ffff/ffff", false, 0, 0, 0},
      {"rgb:ffff/ffff/ffff/ffff", false, 0, 0, 0}, {"rgb:fffff/0/0", false, 0, 0, 0},
      {"rgb://", false, 0, 0, 0},                  {"#ffffff", false, 0, 0, 0},
      {"rgb:-1/0/0", false, 0, 0, 0},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto colour = ParseRgbSpecification(c.text);
    ASSERT_EQ(colour.has_value(), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(colour->red, c.red);
    EXPECT_EQ(colour->green, c.green);
    EXPECT_EQ(colour->blue, c.blue);
  }
}

TEST(TerminalFacts, ColourFgBgHint) {
  struct Case {
    const char* value;
    int index;  // -1: names no palette colour
  } cases[] = {{"0;15", 15}, {"15;0", 0},  {"0;default;15", 15}, {"default;default", -1},
               {"7", -1},    {"0;16", -1}, {"0;-1", -1},         {"", -1},
               {"0;", -1}};
  for (const Case& c : cases) {
    const auto index = BackgroundIndexIn(c.value);
    EXPECT_EQ(index.value_or(-1), c.index) << c.value;
  }
  // Light grey and white are light; the dark half of the palette is not.
  for (const auto& [value, light] : std::vector<std::pair<std::string, bool>>{
           {"0;7", true}, {"0;15", true}, {"0;11", true}, {"7;8", false}, {"7;4", false}}) {
    TerminalEnvironment environment = Env("xterm");
    environment.colour_fg_bg = value;
    EXPECT_EQ(TerminalFacts(environment).HasLightBackground(), light) << value;
  }
}

}  // namespace
}  // namespace qp
