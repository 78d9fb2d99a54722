// The terminal's control sequences the program sends and the replies it
// reads back, named once: the renderer, the host terminal, the signal
// handlers and the picture encoders all speak this one vocabulary, so a
// sequence that must leave the terminal as it was is written in one place.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qp::esc {

// Introducers and terminator.
inline constexpr std::string_view kCsi = "\x1b[";
inline constexpr std::string_view kDcs = "\x1bP";
inline constexpr std::string_view kApc = "\x1b_";
inline constexpr std::string_view kStringTerminator = "\x1b\\";

inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
inline constexpr std::string_view kResetAttributes = "\x1b[0m";
// Erases the whole window without pushing what it showed into the
// scrollback: some terminals keep a screen cleared with "erase all", or
// erased from the top-left corner, as history. The first row is erased on
// its own, the rest from one row down (a move that stays inside a window of
// any height). The erase fills with the current background, which must be
// the terminal's default: the attributes are reset first.
inline constexpr std::string_view kClearWindow = "\x1b[0m\x1b[H\x1b[2K\x1b[B\x1b[J\x1b[H";
inline constexpr std::string_view kEraseToLineEnd = "\x1b[K";
// The cell under the cursor, in the current background.
inline constexpr std::string_view kEraseCharacter = "\x1b[X";
// The DOS screen's black under the text, for a terminal whose own
// background is light.
inline constexpr std::string_view kBlackBackground = "\x1b[40m";
// The attributes reset to that black, as around the viewer's picture; and
// DOS light grey on it, for the text below the picture.
inline constexpr std::string_view kResetToBlack = "\x1b[0;40m";
inline constexpr std::string_view kResetToGreyOnBlack = "\x1b[0;37;40m";
// G0 as the DEC special graphics set (frame characters), and back.
inline constexpr std::string_view kSelectLineDrawing = "\x1b(0";
inline constexpr std::string_view kSelectAscii = "\x1b(B";
// The whole window scrolls again; the cursor goes home.
inline constexpr std::string_view kResetScrollRegion = "\x1b[r";
inline constexpr std::string_view kCursorPositionQuery = "\x1b[6n";
// Primary device attributes (DA1): nearly every terminal answers it, so
// behind another question its reply says that no other answer is coming.
inline constexpr std::string_view kDeviceAttributesQuery = "\x1b[c";

// What every way out sends, putting back what a frame may have left
// behind: the scroll region (its reset homes the cursor, hence the save and
// restore around it), the colours, a hidden cursor. One constant string,
// because signal handlers send it and may not build one.
inline constexpr std::string_view kLeaveProgram =
    "\x1b"
    "7"
    "\x1b[r"
    "\x1b"
    "8"
    "\x1b[0m"
    "\x1b[?25h";

// Appends "CSI row ; col H" (1-based); column 1 is left out.
void AppendCursorTo(int row, int col, std::string& out);
// Appends "CSI top ; bottom r" (1-based rows).
void AppendScrollRegion(int top, int bottom, std::string& out);
// Appends "CSI parameter m".
void AppendSgr(int parameter, std::string& out);

// The numeric parameters of a reply "CSI <lead> params <final>" (ESC [ or
// the 8-bit CSI), if the reply has that shape and holds only numbers and
// semicolons. An empty field is 0.
std::optional<std::vector<int>> ParseCsiReply(std::string_view reply, std::string_view lead,
                                              char final_byte);

// "CSI row ; col R", the answer to kCursorPositionQuery (1-based).
struct CursorPosition {
  int row = 0, col = 0;
};
std::optional<CursorPosition> ParseCursorReport(std::string_view reply);

// "CSI ? Ps ; ... c", the answer to kDeviceAttributesQuery: its attributes.
std::optional<std::vector<int>> ParseDeviceAttributes(std::string_view reply);
// Whether one of `replies` is that answer, which ends a round of questions.
bool HasDeviceAttributes(const std::vector<std::string>& replies);

}  // namespace qp::esc
