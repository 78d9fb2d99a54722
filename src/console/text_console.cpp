#include "console/text_console.h"

#include <algorithm>

#include "runtime/failure.h"

namespace qp {

namespace {

constexpr std::size_t kMaxLineLength = 126;

bool IsPrintable(std::uint8_t key) { return key >= 32 && key != kRuboutKey; }

}  // namespace

TextConsole::TextConsole(ConsoleBackend& backend) : backend_(backend) {}

void TextConsole::CheckBreak() {
  if (breaking_) return;
  if (!break_noted_ && !backend_.TakeBreak()) return;
  ShowBreak();
  throw Failure::Break();
}

bool TextConsole::BreakTyped() {
  if (breaking_ || break_noted_) return true;
  try {
    backend_.ReadInput(0, keys_);
  } catch (const Failure&) {
    // The terminal is gone: the next console call reports it.
    return false;
  }
  break_noted_ = backend_.TakeBreak();
  return break_noted_;
}

void TextConsole::ShowBreak() {
  // The "^C" below is written straight to the screen, and after the break
  // nothing more is noticed: the program is on its way out.
  if (breaking_) return;
  breaking_ = true;
  keys_.clear();
  screen_.Put('^', colour_);
  screen_.Put('C', colour_);
  screen_.CarriageReturn();
  screen_.LineFeed();
  backend_.Present(screen_);
}

void TextConsole::CheckBreakBeforeWrite() {
  if (breaking_) return;
  backend_.ReadInput(0, keys_);
  CheckBreak();
}

void TextConsole::BeforeScreenWrite() {
  if (before_write_) before_write_();
  CheckBreakBeforeWrite();
}

void TextConsole::ClearScreen() {
  BeforeScreenWrite();
  screen_.Clear(colour_);
}

void TextConsole::SetTextColour(DosColour colour) {
  // Only the foreground: the background is always the terminal's own, and
  // the blink bit has no place on it.
  colour_ = CellColour(colour) & 0x0F;
}

void TextConsole::WriteText(std::string_view text) {
  BeforeScreenWrite();
  for (char ch : text) screen_.Put(static_cast<std::uint8_t>(ch), colour_);
}

void TextConsole::WriteLineEnd() {
  BeforeScreenWrite();
  screen_.CarriageReturn();
  screen_.LineFeed();
}

std::uint8_t TextConsole::ReadKey() {
  backend_.Present(screen_);
  backend_.ReadInput(0, keys_);
  CheckBreak();
  while (keys_.empty()) {
    backend_.ReadInput(-1, keys_);
    CheckBreak();
  }
  const std::uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

bool TextConsole::KeyPressed() {
  backend_.ReadInput(0, keys_);
  CheckBreak();
  return !keys_.empty();
}

void TextConsole::EraseBack() {
  screen_.Back();
  screen_.Put(' ', colour_);
  screen_.Back();
}

std::string TextConsole::ReadLine() {
  std::string line;
  for (;;) {
    const std::uint8_t key = ReadKey();
    if (key == kEnterKey) {
      WriteLineEnd();
      return line;
    }
    if (key == kExtendedKey) {
      ReadKey();  // its scan code: no editing key of ours
    } else if (key == kBackspaceKey || key == kRuboutKey) {
      if (!line.empty()) {
        line.pop_back();
        EraseBack();
      }
    } else if (key == kEscKey) {
      for (; !line.empty(); line.pop_back()) EraseBack();
    } else if (IsPrintable(key) && line.size() < kMaxLineLength) {
      line += static_cast<char>(key);
      screen_.Put(key, colour_);
    }
  }
}

void TextConsole::Delay(int ms) {
  backend_.Present(screen_);
  backend_.Sleep(std::max(ms, 0), keys_);
}

void TextConsole::Flush() { backend_.Present(screen_); }

}  // namespace qp
