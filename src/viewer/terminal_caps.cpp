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
bool HasSixelRegisters(TerminalChannel& terminal, KeyQueue& keys, const Deadline& budget) {
  const auto replies = Ask(terminal, keys, budget, kColourRegistersQuery);
  const std::optional<int> now = replies ? RegistersIn(*replies) : std::nullopt;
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

std::optional<CellSize> ParseCellSize(std::string_view reply) {
  const auto numbers = esc::ParseCsiReply(reply, "", 't');
  if (!numbers || numbers->size() != 3 || (*numbers)[0] != 6) return std::nullopt;
  if ((*numbers)[1] <= 0 || (*numbers)[2] <= 0) return std::nullopt;
  return CellSize{(*numbers)[2], (*numbers)[1]};
}

// The cell size in pixels, asked where the window size lacks pixels.
std::optional<CellSize> ParseTextAreaSize(std::string_view reply, const WindowSize& window) {
  const auto numbers = esc::ParseCsiReply(reply, "", 't');
  if (!numbers || numbers->size() != 3 || (*numbers)[0] != 4) return std::nullopt;
  if ((*numbers)[1] <= 0 || (*numbers)[2] <= 0 || window.columns <= 0 || window.rows <= 0) {
    return std::nullopt;
  }
  return CellSize{(*numbers)[2] / window.columns, (*numbers)[1] / window.rows};
}

// The cell size in pixels, asked where the window size lacks pixels: the
// cell itself, or else the text area (which more terminals answer).
void AskCellSize(TerminalChannel& terminal, KeyQueue& keys, const Deadline& budget,
                 TerminalCaps& caps) {
  const WindowSize size = terminal.Size();
  if (size.width_px > 0 && size.height_px > 0) return;
  const auto answer = Ask(terminal, keys, budget, kCellSizeQuery);
  if (!answer) return;
  std::optional<CellSize> cell, from_area;
  for (const std::string& reply : *answer) {
    if (const auto said = ParseCellSize(reply)) cell = said;
    if (const auto said = ParseTextAreaSize(reply, size)) from_area = said;
  }
  if (!cell) cell = from_area;
  if (cell && cell->width > 0 && cell->height > 0) {
    caps.cell_width_px = cell->width;
    caps.cell_height_px = cell->height;
  }
}

// Kitty graphics, asked only of a terminal known to understand the
// question (its deletion takes the picture down everywhere; a sixel image
// outlives an erase in some of them); then sixel; else character cells.
TerminalCaps AskTerminalCaps(TerminalChannel& terminal, KeyQueue& keys, int budget_ms) {
  const Deadline budget(std::max(budget_ms, 0));
  const TerminalFacts& facts = terminal.Facts();
  TerminalCaps caps;
  caps.direct_colour = facts.HasDirectColour();
  // A terminal that answered nothing at start is asked nothing now.
  if (!facts.answered()) return caps;
  if (facts.TakesGraphicsQuery()) {
    const auto replies = Ask(terminal, keys, budget, kKittyQuery);
    // Only an OK before the DA1 answer: a late one could be anybody's.
    const bool kitty =
        replies && std::any_of(replies->begin(), replies->end(), [](const std::string& reply) {
          return ParseKittyReply(reply) == true;
        });
    if (kitty) caps.presenter = Presenter::kKitty;
  }
  if (caps.presenter == Presenter::kCells && facts.HasSixel() &&
      HasSixelRegisters(terminal, keys, budget)) {
    caps.presenter = Presenter::kSixel;
  }
  AskCellSize(terminal, keys, budget, caps);
  if (caps.presenter == Presenter::kCells && facts.TakesPaletteEntries()) {
    caps.own_palette = AskOwnPalette(terminal, keys, budget);
  }
  return caps;
}

}  // namespace qp
