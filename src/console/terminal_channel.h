// What the viewer needs from the terminal beyond the text console: raw
// output (images), queries whose replies never reach the program as keys,
// and the window's size.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal_facts.h"
#include "console/text_console.h"

namespace qp {

struct WindowSize {
  int columns = 80;
  int rows = 25;
  int width_px = 0;  // 0 when the terminal does not say
  int height_px = 0;
};

class TerminalChannel {
 public:
  virtual ~TerminalChannel() = default;
  virtual void WriteRaw(std::string_view bytes) = 0;
  // Sends `query`, then collects the terminal's replies until done(replies)
  // holds or timeout_ms passes. Keys typed meanwhile go to `keys`.
  virtual std::vector<std::string> Query(
      std::string_view query, const std::function<bool(const std::vector<std::string>&)>& done,
      int timeout_ms, KeyQueue& keys) = 0;
  virtual WindowSize Size() = 0;
  // The text screen must be drawn again in full at the next Present (after
  // the viewer's picture covered it).
  virtual void InvalidateScreen() = 0;
  // While a picture covers the window the text screen is not drawn; a
  // resize or a return from a stop calls `redraw` to show the picture again.
  // `removal` takes the picture down: whatever way the program leaves the
  // terminal meanwhile (a signal, a crash) sends it first. An empty
  // function ends the picture.
  virtual void SetPicture(std::function<void()> redraw, std::string_view removal) = 0;
  // What the environment and the terminal's answers at start said of it.
  virtual const TerminalFacts& Facts() = 0;
};

}  // namespace qp
