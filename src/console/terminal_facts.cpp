#include "console/terminal_facts.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

#include "console/escapes.h"

namespace qp {

namespace {

constexpr std::string_view kVersionQuery = "\x1b[>0q";
constexpr std::string_view kSecondaryAttributesQuery = "\x1b[>c";
constexpr std::string_view kBackgroundQuery = "\x1b]11;?\x1b\\";
// A 24-bit colour set, asked back, and reset: a terminal that keeps it
// answers with the 38:2 (or 38;2) form, one that maps it to its palette
// with 38;5.
constexpr std::string_view kDirectColourQuery = "\x1b[38;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m";
// The background question and a DA1 for the terminal outside a
// multiplexer, wrapped for it to hand on. tmux passes them where its
// allow-passthrough is on and drops them unseen where not; each ESC inside
// is doubled. screen hands on a DCS's text as it is, up to the first ST, so
// the question inside ends with BEL.
constexpr std::string_view kTmuxOuterQuestions = "\x1bPtmux;\x1b\x1b]11;?\a\x1b\x1b[c\x1b\\";
constexpr std::string_view kScreenOuterQuestions = "\x1bP\x1b]11;?\a\x1b[c\x1b\\";

constexpr int kSixelAttribute = 4;
constexpr int kTmuxType = 'T';
constexpr int kScreenType = 'S';
constexpr int kUrxvtType = 'U';

// Terminals whose XTVERSION names them as drawers of the kitty graphics
// protocol; the query cannot show in them.
constexpr std::array<std::string_view, 4> kGraphicsProtocolTerminals = {"kitty", "WezTerm",
                                                                        "ghostty", "Konsole"};
constexpr std::array<std::string_view, 3> kGraphicsProtocolTerms = {"xterm-kitty", "xterm-ghostty",
                                                                    "wezterm"};

// The 16 ANSI palette colours as a PC showed them, for COLORFGBG's index.
// Laid out by hand: four colours a row.
// clang-format off
constexpr std::array<Rgb, 16> kAnsiPalette = {{
    {0, 0, 0}, {170, 0, 0}, {0, 170, 0}, {170, 85, 0},
    {0, 0, 170}, {170, 0, 170}, {0, 170, 170}, {170, 170, 170},
    {85, 85, 85}, {255, 85, 85}, {85, 255, 85}, {255, 255, 85},
    {85, 85, 255}, {255, 85, 255}, {85, 255, 255}, {255, 255, 255},
}};
// clang-format on

// The body of "<introducer> body <terminator>" when the reply has that shape.
std::optional<std::string_view> Between(std::string_view reply, std::string_view introducer,
                                        std::string_view terminator) {
  if (!reply.starts_with(introducer) || !reply.ends_with(terminator) ||
      reply.size() < introducer.size() + terminator.size()) {
    return std::nullopt;
  }
  reply.remove_prefix(introducer.size());
  reply.remove_suffix(terminator.size());
  return reply;
}

// A string reply's body, ended by ST or (OSC) BEL.
std::optional<std::string_view> StringBody(std::string_view reply, std::string_view introducer) {
  if (auto body = Between(reply, introducer, esc::kStringTerminator)) return body;
  return Between(reply, introducer, "\x07");
}

std::optional<int> HexComponent(std::string_view digits) {
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  unsigned value = 0;
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
  const unsigned top = (1u << (4 * digits.size())) - 1;
  return static_cast<int>((value * 255 + top / 2) / top);
}

bool IsLight(const Rgb& colour) {
  return 299 * colour.red + 587 * colour.green + 114 * colour.blue > 127 * 1000;
}

}  // namespace

std::optional<Rgb> ParseRgbSpecification(std::string_view text) {
  if (!text.starts_with("rgb:")) return std::nullopt;
  text.remove_prefix(4);
  std::array<std::uint8_t, 3> components{};
  for (int i = 0; i < 3; ++i) {
    const std::size_t slash = i < 2 ? text.find('/') : text.size();
    if (slash == std::string_view::npos) return std::nullopt;
    const auto value = HexComponent(text.substr(0, slash));
    if (!value) return std::nullopt;
    components[i] = static_cast<std::uint8_t>(*value);
    text.remove_prefix(std::min(slash + 1, text.size()));
  }
  return Rgb{components[0], components[1], components[2]};
}

std::optional<int> BackgroundIndexIn(std::string_view colour_fg_bg) {
  const std::size_t semicolon = colour_fg_bg.rfind(';');
  if (semicolon == std::string_view::npos) return std::nullopt;
  const std::string_view field = colour_fg_bg.substr(semicolon + 1);
  int index = 0;
  const auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), index);
  if (field.empty() || ec != std::errc() || ptr != field.data() + field.size()) {
    return std::nullopt;  // "default", or nothing a palette index
  }
  if (index < 0 || index > 15) return std::nullopt;
  return index;
}

TerminalFacts::TerminalFacts(TerminalEnvironment environment)
    : environment_(std::move(environment)) {
  // tmux may run with TERM=screen*; only outside it does the name say screen.
  if (environment_.term.starts_with("screen") && !environment_.in_tmux) {
    environment_.in_screen = true;
  }
}

bool TerminalFacts::IsLinuxConsole() const { return environment_.term.starts_with("linux"); }

// A multiplexer also says what it is where its variable did not come along
// (over ssh from one of its panes): by name, or by its DA2 type, 'T' or 'S'.
bool TerminalFacts::InTmux() const {
  return environment_.in_tmux || version_.starts_with("tmux") || secondary_id_ == kTmuxType;
}

bool TerminalFacts::InScreen() const {
  return !InTmux() && (environment_.in_screen || secondary_id_ == kScreenType);
}

bool TerminalFacts::TakesStrings() const {
  const std::string& term = environment_.term;
  return !term.empty() && term != "dumb" && !IsLinuxConsole();
}

std::string TerminalFacts::StartupQuestions() const {
  std::string questions(esc::kCursorPositionQuery);
  // The Linux console is known by its name and asked nothing it might not
  // parse (older ones print what follows an unknown CSI marker).
  if (!IsLinuxConsole()) {
    questions += kVersionQuery;
    questions += kSecondaryAttributesQuery;
  }
  if (TakesStrings()) {
    // tmux answers for a pane of a colour of its own (3.4 and later from
    // its client's); screen hands the question on, and it goes through
    // below instead.
    if (!environment_.in_screen) questions += kBackgroundQuery;
    // Inside tmux 24-bit colour is known to work, and GNU screen would hand
    // the question to the terminal outside it, which is not the one we draw on.
    const bool ask_colour = !environment_.in_tmux && !environment_.in_screen && !HasDirectColour();
    if (ask_colour) questions += kDirectColourQuery;
  }
  if (AsksThroughMultiplexer()) {
    questions += environment_.in_tmux ? kTmuxOuterQuestions : kScreenOuterQuestions;
  }
  questions += esc::kDeviceAttributesQuery;
  return questions;
}

// The terminal outside a multiplexer shows the background behind the
// program's text: it is asked through tmux or screen. Their variables come
// along into a terminal started from one of their windows (kitty started in
// a tmux pane has TMUX), and others show the wrapped question as text, so
// the multiplexer's own TERM must say it is there too; with both variables
// nobody knows which one is inside. Not where screen says the terminal
// outside is the Linux console.
bool TerminalFacts::AsksThroughMultiplexer() const {
  const std::string& term = environment_.term;
  if (!TakesStrings() || environment_.in_tmux == environment_.in_screen) return false;
  if (environment_.in_tmux) return term.starts_with("tmux") || term.starts_with("screen");
  return term.starts_with("screen") && !term.starts_with("screen.linux");
}

void TerminalFacts::Take(std::string_view reply) {
  if (answered_) return TakeFromOutside(reply);
  if (auto version = StringBody(reply, "\x1bP>|")) {
    version_ = std::string(*version);
  } else if (auto secondary = esc::ParseCsiReply(reply, ">", 'c')) {
    if (!secondary->empty()) secondary_id_ = secondary->front();
  } else if (auto primary = esc::ParseDeviceAttributes(reply)) {
    attributes_ = std::move(*primary);
    answered_ = true;
  } else if (auto colour = StringBody(reply, "\x1b]11;")) {
    if (auto background = ParseRgbSpecification(*colour)) background_ = background;
  } else if (auto setting = StringBody(reply, "\x1bP1$r")) {
    direct_colour_reply_ = setting->find("38:2") != std::string_view::npos ||
                           setting->find("38;2;") != std::string_view::npos;
  }
}

// The multiplexer answers its own DA1 at once; what the terminal outside
// says comes after it.
void TerminalFacts::TakeFromOutside(std::string_view reply) {
  if (!AsksThroughMultiplexer()) return;
  if (auto colour = StringBody(reply, "\x1b]11;")) {
    if (auto background = ParseRgbSpecification(*colour)) outer_background_ = background;
  } else if (esc::ParseDeviceAttributes(reply)) {
    outer_answered_ = true;
  }
}

bool TerminalFacts::AwaitsOuterAnswer() const {
  return AsksThroughMultiplexer() && answered_ && !outer_answered_ && !background_;
}

bool TerminalFacts::TakesGraphicsQuery() const {
  if (InTmux() || InScreen() || !TakesStrings()) return false;
  const auto named = [&](std::string_view name) { return version_.starts_with(name); };
  return std::any_of(kGraphicsProtocolTerminals.begin(), kGraphicsProtocolTerminals.end(), named) ||
         std::find(kGraphicsProtocolTerms.begin(), kGraphicsProtocolTerms.end(),
                   environment_.term) != kGraphicsProtocolTerms.end();
}

bool TerminalFacts::HasSixel() const {
  // The first attribute is the terminal's class, not a feature.
  return attributes_.size() > 1 && std::find(attributes_.begin() + 1, attributes_.end(),
                                             kSixelAttribute) != attributes_.end();
}

bool TerminalFacts::HasDirectColour() const {
  if (InScreen()) return false;  // screen 4 cannot pass it on
  const std::string& said = environment_.colour_term;
  // st draws 24-bit colour exactly but neither sets COLORTERM nor answers
  // the question about it: it is known by the TERM it sets.
  const std::string& term = environment_.term;
  const bool known_to_draw_it = term == "st" || term.starts_with("st-");
  return said == "truecolor" || said == "24bit" || InTmux() || direct_colour_reply_ ||
         known_to_draw_it;
}

// urxvt is known by its secondary attributes (its TERM is often changed for
// older hosts); a multiplexer between would take the entries for its own.
bool TerminalFacts::TakesPaletteEntries() const {
  return !InTmux() && !InScreen() && secondary_id_ == kUrxvtType;
}

bool TerminalFacts::HasXterm256Colours() const {
  if (!TakesStrings()) return false;  // the Linux console, or nobody knows
  if (InScreen()) return environment_.term.find("256color") != std::string::npos;
  return true;
}

std::optional<bool> TerminalFacts::BackgroundIsLight() const {
  if (background_) return IsLight(*background_);
  if (outer_background_) return IsLight(*outer_background_);
  if (const auto index = BackgroundIndexIn(environment_.colour_fg_bg)) {
    return IsLight(kAnsiPalette[*index]);
  }
  return std::nullopt;
}

bool TerminalFacts::HasLightBackground() const { return BackgroundIsLight().value_or(false); }

bool TerminalFacts::DrawsOnBlack() const {
  return BackgroundIsLight().value_or(InTmux() || InScreen());
}

bool TerminalFacts::HasLineDrawing() const { return answered_ && environment_.term != "dumb"; }

}  // namespace qp
