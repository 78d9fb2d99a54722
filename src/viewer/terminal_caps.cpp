#include "viewer/terminal_caps.h"

#include <algorithm>
#include <cctype>

#include "console/escapes.h"
#include "console/terminal_channel.h"
#include "runtime/deadline.h"

namespace qp {

namespace {

constexpr int kWantedRegisters = 256;
constexpr int kPaletteEntries = 256;

// Sends `question` and a DA1 after it; the replies up to the DA1 answer, or
// nullopt when the terminal did not answer in time.
std::optional<std::vector<std::string>> Ask(TerminalChannel& terminal, KeyQueue& keys,
                                            const Deadline& budget, std::string_view question) {
  const int timeout = budget.ms_left();
  if (timeout <= 0) return std::nullopt;
  std::string query(question);
  query += esc::kDeviceAttributesQuery;
  std::vector<std::string> replies = terminal.Query(query, esc::HasDeviceAttributes, timeout, keys);
  const auto da = std::find_if(replies.begin(), replies.end(), [](const std::string& r) {
    return esc::ParseDeviceAttributes(r).has_value();
  });
  if (da == replies.end()) return std::nullopt;
  replies.erase(da, replies.end());
  return replies;
}

std::optional<int> RegistersIn(const std::vector<std::string>& replies) {
  for (const std::string& reply : replies) {
    if (auto registers = ParseColourRegisters(reply)) return registers;
  }
  return std::nullopt;
}

// Whether sixel images can use 256 registers here, asking for them when
// the terminal starts with fewer. A terminal that does not say is taken to
// have enough (the common case among sixel terminals).
bool HasSixelRegisters(TerminalChannel& terminal, KeyQueue& keys, const Deadline& budget,
                       const std::vector<std::string>& replies) {
  const std::optional<int> now = RegistersIn(replies);
  if (!now || *now >= kWantedRegisters) return true;
  const auto answer = Ask(terminal, keys, budget, kAsk256Registers);
  const std::optional<int> granted = answer ? RegistersIn(*answer) : std::nullopt;
  return granted && *granted >= kWantedRegisters;
}

// The terminal's palette, entry by entry, when it said every one of them.
std::vector<std::string> AskOwnPalette(TerminalChannel& terminal, KeyQueue& keys,
                                       const Deadline& budget) {
  const auto replies = Ask(terminal, keys, budget, PaletteQuery());
  if (!replies) return {};
  std::vector<std::string> palette(kPaletteEntries);
  int said = 0;
  for (const std::string& reply : *replies) {
    auto entry = ParsePaletteEntry(reply);
    if (!entry || !palette[entry->index].empty()) continue;
    palette[entry->index] = std::move(entry->colour);
    ++said;
  }
  if (said < kPaletteEntries) return {};
  return palette;
}

// The smallest of the geometries said (the current one and the largest
// one, in either order): an image within it shows.
void TakeSixelGeometry(const std::vector<std::string>& replies, TerminalCaps& caps) {
  std::optional<PixelSize> smallest;
  for (const std::string& reply : replies) {
    const auto said = ParseSixelGeometry(reply);
    if (!said) continue;
    smallest = smallest ? PixelSize{std::min(smallest->width, said->width),
                                    std::min(smallest->height, said->height)}
                        : *said;
  }
  if (!smallest) return;
  caps.sixel_max_width_px = smallest->width;
  caps.sixel_max_height_px = smallest->height;
}

// The cell as the terminal said it; else, where the window size lacks
// pixels, as its text area over its cells.
void TakeCellSize(const std::vector<std::string>& replies, const WindowSize& size,
                  TerminalCaps& caps) {
  std::optional<PixelSize> cell, from_area;
  for (const std::string& reply : replies) {
    if (const auto said = ParseCellSize(reply)) cell = said;
    if (const auto said = ParseTextAreaSize(reply, size)) from_area = said;
  }
  const bool has_pixels = size.width_px > 0 && size.height_px > 0;
  if (cell) {
    caps.cell_exact = true;
  } else if (!has_pixels && from_area && from_area->width > 0 && from_area->height > 0) {
    cell = from_area;
  } else {
    return;
  }
  caps.cell_width_px = cell->width;
  caps.cell_height_px = cell->height;
}

// The questions of the one round: kitty graphics only where the terminal
// is known to understand the question, the sixel registers and geometry
// where it draws sixel, the cell size everywhere.
std::string Questions(const TerminalFacts& facts) {
  std::string questions;
  if (facts.TakesGraphicsQuery()) questions += kKittyQuery;
  if (facts.HasSixel()) {
    questions += kColourRegistersQuery;
    questions += kSixelGeometryQuery;
  }
  questions += kCellSizeQuery;
  return questions;
}

}  // namespace

std::string PaletteQuery() {
  std::string query;
  for (int i = 0; i < kPaletteEntries; ++i) query += "\x1b]4;" + std::to_string(i) + ";?\a";
  return query;
}

std::optional<PaletteEntry> ParsePaletteEntry(std::string_view reply) {
  constexpr std::string_view kIntroducer = "\x1b]4;";
  if (!reply.starts_with(kIntroducer)) return std::nullopt;
  reply.remove_prefix(kIntroducer.size());
  if (reply.ends_with(esc::kStringTerminator)) {
    reply.remove_suffix(esc::kStringTerminator.size());
  } else if (reply.ends_with("\a")) {
    reply.remove_suffix(1);
  } else {
    return std::nullopt;
  }
  const std::size_t semicolon = reply.find(';');
  if (semicolon == std::string_view::npos || semicolon == 0 || semicolon > 3) return std::nullopt;
  int index = 0;
  for (const char digit : reply.substr(0, semicolon)) {
    if (digit < '0' || digit > '9') return std::nullopt;
    index = index * 10 + (digit - '0');
  }
  const std::string_view colour = reply.substr(semicolon + 1);
  // Only a colour as X names it in an answer: nothing that could end the
  // sequence or start another when it is sent back.
  const bool plain = !colour.empty() && std::all_of(colour.begin(), colour.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == ':' || c == '/' || c == '#';
  });
  if (index >= kPaletteEntries || !plain) return std::nullopt;
  return PaletteEntry{index, std::string(colour)};
}

std::optional<bool> ParseKittyReply(std::string_view reply) {
  std::string_view body;
  if (reply.starts_with("\x1b_G")) {
    body = reply.substr(3);
  } else if (reply.starts_with("\x9fG")) {
    body = reply.substr(2);
  } else {
    return std::nullopt;
  }
  if (body.ends_with(esc::kStringTerminator)) {
    body.remove_suffix(esc::kStringTerminator.size());
  } else if (body.ends_with("\x9c") || body.ends_with("\x07")) {
    body.remove_suffix(1);
  }
  const std::size_t semicolon = body.find(';');
  if (semicolon == std::string_view::npos) return std::nullopt;
  const std::string_view keys = body.substr(0, semicolon);
  // Only the answer to our own query counts (other ids belong to others).
  bool ours = false;
  std::size_t start = 0;
  while (start <= keys.size()) {
    const std::size_t end = std::min(keys.find(',', start), keys.size());
    if (keys.substr(start, end - start) == "i=31") ours = true;
    start = end + 1;
  }
  if (!ours) return std::nullopt;
  return body.substr(semicolon + 1) == "OK";
}

std::optional<int> ParseColourRegisters(std::string_view reply) {
  const auto numbers = esc::ParseCsiReply(reply, "?", 'S');
  if (!numbers || numbers->size() < 3 || (*numbers)[0] != 1 || (*numbers)[1] != 0) {
    return std::nullopt;
  }
  return (*numbers)[2];
}

std::optional<PixelSize> ParseCellSize(std::string_view reply) {
  const auto numbers = esc::ParseCsiReply(reply, "", 't');
  if (!numbers || numbers->size() != 3 || (*numbers)[0] != 6) return std::nullopt;
  if ((*numbers)[1] <= 0 || (*numbers)[2] <= 0) return std::nullopt;
  return PixelSize{(*numbers)[2], (*numbers)[1]};
}

std::optional<PixelSize> ParseSixelGeometry(std::string_view reply) {
  const auto numbers = esc::ParseCsiReply(reply, "?", 'S');
  if (!numbers || numbers->size() != 4 || (*numbers)[0] != 2 || (*numbers)[1] != 0) {
    return std::nullopt;
  }
  if ((*numbers)[2] <= 0 || (*numbers)[3] <= 0) return std::nullopt;
  return PixelSize{(*numbers)[2], (*numbers)[3]};
}

std::optional<PixelSize> ParseTextAreaSize(std::string_view reply, const WindowSize& window) {
  const auto numbers = esc::ParseCsiReply(reply, "", 't');
  if (!numbers || numbers->size() != 3 || (*numbers)[0] != 4) return std::nullopt;
  if ((*numbers)[1] <= 0 || (*numbers)[2] <= 0 || window.columns <= 0 || window.rows <= 0) {
    return std::nullopt;
  }
  return PixelSize{(*numbers)[2] / window.columns, (*numbers)[1] / window.rows};
}

// Kitty graphics where the terminal has them (their deletion takes the
// picture down everywhere; a sixel image outlives an erase in some
// terminals); then sixel; else character cells.
TerminalCaps AskTerminalCaps(TerminalChannel& terminal, KeyQueue& keys, int budget_ms) {
  const Deadline budget(std::max(budget_ms, 0));
  const TerminalFacts& facts = terminal.Facts();
  TerminalCaps caps;
  caps.direct_colour = facts.HasDirectColour();
  caps.xterm_256 = facts.HasXterm256Colours();
  // A terminal that answered nothing at start is asked nothing now.
  if (!facts.answered()) return caps;
  const auto replies = Ask(terminal, keys, budget, Questions(facts));
  if (!replies) return caps;
  // Only an OK before the DA1 answer: a late one could be anybody's.
  const bool kitty = facts.TakesGraphicsQuery() &&
                     std::any_of(replies->begin(), replies->end(), [](const std::string& reply) {
                       return ParseKittyReply(reply) == true;
                     });
  if (kitty) {
    caps.presenter = Presenter::kKitty;
  } else if (facts.HasSixel() && HasSixelRegisters(terminal, keys, budget, *replies)) {
    caps.presenter = Presenter::kSixel;
    TakeSixelGeometry(*replies, caps);
  }
  TakeCellSize(*replies, terminal.Size(), caps);
  if (caps.presenter == Presenter::kCells && facts.TakesPaletteEntries()) {
    caps.own_palette = AskOwnPalette(terminal, keys, budget);
  }
  return caps;
}

}  // namespace qp
