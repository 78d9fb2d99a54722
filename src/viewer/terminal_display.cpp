#include "viewer/terminal_display.h"

#include <optional>
#include <string>

#include "console/escapes.h"
#include "console/terminal_channel.h"
#include "console/text_console.h"
#include "runtime/deadline.h"
#include "viewer/cells.h"
#include "viewer/kitty.h"
#include "viewer/probe.h"
#include "viewer/sixel.h"

namespace qp {

namespace {

// When the view was never prepared, the question still gets some time.
constexpr int kLateProbeBudgetMs = 300;

class TerminalDisplay : public VgaDisplay {
 public:
  TerminalDisplay(TerminalChannel& terminal, TextConsole& console, Charset charset)
      : terminal_(terminal), console_(console), charset_(charset) {}

  ~TerminalDisplay() override {
    // A Ctrl-Break during the key wait ends the program with the picture
    // up; the terminal still gets its text screen and cursor back.
    if (!in_graphics_) return;
    try {
      LeaveGraphics();
    } catch (...) {
    }
  }

  int Prepare(int budget_ms) override {
    if (caps_) return 0;
    const Stopwatch asking;
    // What the program wrote last (the stage text) shows while we ask.
    console_.Flush();
    caps_ = ProbeTerminal(terminal_, console_.keys(), budget_ms);
    return asking.elapsed_ms();
  }

  void EnterGraphics() override {
    if (!caps_) Prepare(kLateProbeBudgetMs);
    in_graphics_ = true;
    std::string out(esc::kHideCursor);
    out += esc::kClearWindow;
    terminal_.WriteRaw(out);
  }

  // A resize or a return from a stop while the picture is up shows it again,
  // fitted to the new window.
  void Redraw() {
    if (shown_ == nullptr) return;
    terminal_.WriteRaw(esc::kClearWindow);
    ShowFrame(*shown_);
  }

  void ShowFrame(const Vga& vga) override {
    if (shown_ == nullptr) terminal_.SetPicture([this] { Redraw(); });
    shown_ = &vga;
    const WindowSize size = terminal_.Size();
    std::string out(esc::kCursorHome);
    switch (caps_ ? caps_->presenter : Presenter::kCells) {
      case Presenter::kKitty:
        out += EncodeKittyFrame(vga, size.columns, size.rows);
        break;
      case Presenter::kSixel:
        out += EncodeSixelFrame(vga, SixelScaleFor(size));
        break;
      case Presenter::kCells:
        out += EncodeCellFrame(vga, size.columns, size.rows, CellColoursHere(),
                               CellGlyphsHere());
        break;
    }
    terminal_.WriteRaw(out);
  }

  void LeaveGraphics() override {
    in_graphics_ = false;
    shown_ = nullptr;
    terminal_.SetPicture({});
    std::string out;
    if (caps_ && caps_->presenter == Presenter::kKitty) out += KittyDeleteImage();
    out += esc::kClearWindow;
    out += esc::kShowCursor;
    terminal_.WriteRaw(out);
    terminal_.InvalidateScreen();
  }

 private:
  // The picture must leave the last text row free: a sixel image reaching
  // the bottom row moves the cursor below it and scrolls the window.
  int SixelScaleFor(const WindowSize& size) const {
    int width = size.width_px;
    int height = size.height_px;
    if ((width <= 0 || height <= 0) && caps_->cell_width_px > 0) {
      width = caps_->cell_width_px * size.columns;
      height = caps_->cell_height_px * size.rows;
    }
    if (width <= 0 || height <= 0 || size.rows <= 1) return 1;
    const int cell_height = height / size.rows;
    return SixelScale(width, height - cell_height);
  }

  CellColours CellColoursHere() {
    const std::string colour_term = terminal_.ColorTerm();
    return colour_term == "truecolor" || colour_term == "24bit" ? CellColours::kTrueColour
                                                                : CellColours::kXterm256;
  }

  // Half blocks need UTF-8, as the text screen's frame characters do.
  CellGlyphs CellGlyphsHere() const {
    return charset_ == Charset::kUnicode ? CellGlyphs::kHalfBlocks : CellGlyphs::kBlanks;
  }

  TerminalChannel& terminal_;
  TextConsole& console_;
  Charset charset_;
  std::optional<TerminalCaps> caps_;
  bool in_graphics_ = false;
  const Vga* shown_ = nullptr;  // the picture on screen, for a redraw
};

}  // namespace

std::unique_ptr<VgaDisplay> MakeTerminalDisplay(TerminalChannel& terminal, TextConsole& console,
                                                Charset charset) {
  return std::make_unique<TerminalDisplay>(terminal, console, charset);
}

}  // namespace qp
