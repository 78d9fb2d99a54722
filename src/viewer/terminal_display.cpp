#include "viewer/terminal_display.h"

#include <algorithm>
#include <optional>
#include <string>

#include "console/escapes.h"
#include "console/terminal_channel.h"
#include "console/text_console.h"
#include "runtime/cp437.h"
#include "runtime/deadline.h"
#include "viewer/cells.h"
#include "viewer/kitty.h"
#include "viewer/picture.h"
#include "viewer/picture_fit.h"
#include "viewer/sixel.h"
#include "viewer/terminal_caps.h"

namespace qp {

namespace {

// When the view was never prepared, the question still gets some time.
constexpr int kLateCapsBudgetMs = 300;
constexpr int kHalfBlocksPerCell = 2;

std::string CursorTo(int row, int col) {
  std::string out;
  esc::AppendCursorTo(row + 1, col + 1, out);
  return out;
}

// Black and the note's grey where the terminal's palette entries hold the
// picture's colours.
constexpr std::string_view kBlackBeside = "\x1b[0;48;2;0;0;0m";
constexpr std::string_view kGreyOnBlackBeside = "\x1b[0;38;2;170;170;170;48;2;0;0;0m";

// The window in DOS black (`black`), as the monitor's tube around the
// picture; a window larger than any picture is blackened only as far as one
// reaches. The bottom-right cell is erased rather than written: a terminal
// that wraps at once would scroll.
std::string BlackWindow(int columns, int rows, std::string_view black) {
  columns = std::clamp(columns, 0, kMaxPictureColumns);
  rows = std::clamp(rows, 0, kMaxPictureRows);
  std::string out(black);
  if (columns == 0) return out;
  const std::string blanks(static_cast<std::size_t>(columns), ' ');
  for (int row = 0; row < rows; ++row) {
    out += CursorTo(row, 0);
    out.append(blanks, 0, row + 1 < rows ? blanks.size() : blanks.size() - 1);
  }
  if (rows > 0) out += esc::kEraseCharacter;
  return out;
}

class TerminalDisplay : public VgaDisplay {
 public:
  TerminalDisplay(TerminalChannel& terminal, TextConsole& console, Charset charset)
      : terminal_(terminal), console_(console), charset_(charset) {
    // The window at start is the one most likely whole cells.
    See(terminal_.Size());
  }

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
    caps_ = AskTerminalCaps(terminal_, console_.keys(), budget_ms);
    return asking.elapsed_ms();
  }

  void EnterGraphics() override {
    if (!caps_) Prepare(kLateCapsBudgetMs);
    in_graphics_ = true;
    std::string out(esc::kHideCursor);
    out += esc::kClearWindow;
    terminal_.WriteRaw(out);
  }

  // A resize or a return from a stop while the picture is up shows it again,
  // fitted to the new window.
  void Redraw() {
    if (picture_) {
      Draw(*picture_, ShapeOfWidth(picture_->width));
    } else if (shown_ != nullptr) {
      ShowFrame(*shown_);
    }
  }

  void ShowFrame(const Vga& vga) override {
    WatchWindow();
    shown_ = &vga;
    picture_.reset();
    Draw(PictureOf(vga), kCardShape);
  }

  void ShowPicture(const IndexedPicture& picture) override {
    WatchWindow();
    picture_ = picture;
    Draw(*picture_, ShapeOfWidth(picture_->width));
  }

  void SetCaption(std::string cp437) override { caption_ = std::move(cp437); }

  void Draw(const IndexedPicture& picture, PictureShape shape) {
    const WindowSize size = terminal_.Size();
    See(size);
    WindowCells window = WindowHere(size);
    // The caption keeps the last row; the picture fits in the rest.
    const bool captioned = !caption_.empty() && window.rows > 1;
    if (captioned) --window.rows;
    std::string out;
    if (presenter() == Presenter::kKitty) out += KittyDeleteImage();
    // The picture's colours go into the entries before anything is drawn
    // with them.
    if (InPaletteEntries()) out += SetPaletteEntries(picture.palette);
    out += BlackWindow(size.columns, size.rows,
                       InPaletteEntries() ? kBlackBeside : esc::kResetToBlack);
    PictureLayout layout;
    bool approximate = false;
    switch (presenter()) {
      case Presenter::kKitty: {
        // The image takes whole cells, as near to 4:3 as their shape allows.
        layout = LayOutCells(window, std::max(window.cell_width_px, 1), shape);
        if (layout.cells.width <= 0) break;
        out += CursorTo(layout.cells.top, layout.cells.left);
        out += EncodeKittyFrame(picture, layout.cells.width, layout.cells.height);
        break;
      }
      case Presenter::kSixel: {
        layout = LayOutImage(window,
                             {.keep_last_row = true,
                              .max_width_px = caps_->sixel_max_width_px,
                              .max_height_px = caps_->sixel_max_height_px},
                             shape);
        if (layout.width_px <= 0) break;
        out += CursorTo(layout.cells.top, layout.cells.left);
        out += EncodeSixelFrame(picture, layout.width_px, layout.height_px);
        break;
      }
      case Presenter::kCells: {
        const bool halves = charset_ == Charset::kUnicode;
        const CellColours colours = CellColoursHere();
        approximate = colours == CellColours::kXterm256 &&
                      !(caps_ && caps_->xterm_256 && AllXterm256(picture.palette));
        layout = LayOutCells(window, halves ? kHalfBlocksPerCell : 1, shape, approximate);
        out += EncodeCellFrame(picture, layout.cells, colours,
                               halves ? CellGlyphs::kHalfBlocks : CellGlyphs::kBlanks);
        break;
      }
    }
    if (layout.note_row >= 0) {
      out += Note(shape == kCardShape ? StripesNote(layout, size.columns, approximate)
                                      : ColumnsNote(layout, size.columns, shape.width, approximate),
                  layout.note_row);
    }
    if (captioned) out += Note(caption_.substr(0, std::size_t(size.columns)), size.rows - 1);
    out += esc::kResetAttributes;
    terminal_.WriteRaw(out);
  }

  // The first picture shown asks to hear of window changes.
  void WatchWindow() {
    if (shown_ == nullptr && !picture_) terminal_.SetPicture([this] { Redraw(); }, Removal());
  }

  void LeaveGraphics() override {
    in_graphics_ = false;
    shown_ = nullptr;
    picture_.reset();
    terminal_.SetPicture({}, {});
    std::string out = Removal();
    out += esc::kShowCursor;
    terminal_.WriteRaw(out);
    terminal_.InvalidateScreen();
  }

 private:
  Presenter presenter() const { return caps_ ? caps_->presenter : Presenter::kCells; }

  bool InPaletteEntries() const {
    return presenter() == Presenter::kCells && !caps_->own_palette.empty();
  }

  CellColours CellColoursHere() const {
    if (InPaletteEntries()) return CellColours::kPaletteEntries;
    return caps_ && caps_->direct_colour ? CellColours::kTrueColour : CellColours::kXterm256;
  }

  // What takes the picture down, also from a signal handler: an image cut
  // off is ended, kitty's is deleted, the palette entries are put back and
  // the window is erased.
  std::string Removal() const {
    std::string out;
    if (InPaletteEntries()) out += PutBackPaletteEntries(caps_->own_palette);
    // An image cut off in the middle (a signal during its write) is ended
    // first, so what follows is read as commands again.
    if (presenter() != Presenter::kCells) out += esc::kStringTerminator;
    if (presenter() == Presenter::kKitty) out += KittyDeleteImage();
    out += esc::kClearWindow;
    return out;
  }

  void See(const WindowSize& size) {
    cells_seen_.See(size.columns, size.rows, size.width_px, size.height_px);
  }

  // The cell as the terminal said it, else as the window sizes seen show
  // it, else as its text area did at the question.
  WindowCells WindowHere(const WindowSize& size) const {
    WindowCells window{size.columns, size.rows, 0, 0};
    const bool measured = size.width_px > 0 && size.height_px > 0 && cells_seen_.width_px() > 0 &&
                          cells_seen_.height_px() > 0;
    if (measured && !(caps_ && caps_->cell_exact)) {
      window.cell_width_px = cells_seen_.width_px();
      window.cell_height_px = cells_seen_.height_px();
    } else if (caps_) {
      window.cell_width_px = caps_->cell_width_px;
      window.cell_height_px = caps_->cell_height_px;
    }
    return window;
  }

  // One short row below the picture (CP437 text): how many stripes or
  // columns show, and the window that shows them all; or that the colours
  // are not the picture's own.
  std::string Note(const std::string& text, int row) const {
    std::string out(InPaletteEntries() ? kGreyOnBlackBeside : esc::kResetToGreyOnBlack);
    out += CursorTo(row, 0);
    for (const char ch : text) {
      const auto code = static_cast<std::uint8_t>(ch);
      if (charset_ == Charset::kUnicode) {
        out += Cp437ToUtf8(code);
      } else {
        out += Cp437ToAscii(code);
      }
    }
    return out;
  }

  TerminalChannel& terminal_;
  TextConsole& console_;
  std::string caption_;
  Charset charset_;
  std::optional<TerminalCaps> caps_;
  CellMeasure cells_seen_;
  bool in_graphics_ = false;
  const Vga* shown_ = nullptr;             // the card on screen, for a redraw
  std::optional<IndexedPicture> picture_;  // or the picture shown in its place
};

}  // namespace

std::unique_ptr<VgaDisplay> MakeTerminalDisplay(TerminalChannel& terminal, TextConsole& console,
                                                Charset charset) {
  return std::make_unique<TerminalDisplay>(terminal, console, charset);
}

}  // namespace qp
