#include "console/typed_input.h"

#include <algorithm>
#include <cstring>

#include "runtime/failure.h"

namespace qp {

namespace {

constexpr std::uint8_t kTabKey = 9;
constexpr std::uint8_t kCtrlD = 4;
constexpr std::uint8_t kLineFeedKey = 10;
constexpr int kTabStop = 8;
// DOS's keyboard buffer for a read from the console: 128 bytes, the Enter
// included.
constexpr std::size_t kMaxTyped = 127;

// The line as it stands on screen: each character with the cells its echo
// took, so Backspace takes back exactly those.
class EchoedLine {
 public:
  explicit EchoedLine(TextConsole& console) : console_(console) {}

  void Add(std::uint8_t key) {
    Screen& screen = console_.screen();
    int cells = 1;
    if (key == kTabKey) {
      cells = kTabStop - screen.cursor_col() % kTabStop;
      for (int i = 0; i < cells; ++i) Put(' ');
    } else if (key < 32) {
      // "^Z", as DOS echoed a control key.
      cells = 2;
      Put('^');
      Put(static_cast<std::uint8_t>(key + '@'));
    } else {
      Put(key);
    }
    text_ += static_cast<char>(key);
    cells_.push_back(cells);
  }

  void RemoveLast() {
    if (text_.empty()) return;
    Screen& screen = console_.screen();
    for (int i = 0; i < cells_.back(); ++i) {
      screen.Back();
      screen.Put(' ', console_.colour());
      screen.Back();
    }
    text_.pop_back();
    cells_.pop_back();
  }

  void RemoveAll() {
    while (!text_.empty()) RemoveLast();
  }

  bool full() const { return text_.size() >= kMaxTyped; }
  std::string& text() { return text_; }

 private:
  void Put(std::uint8_t ch) { console_.screen().Put(ch, console_.colour()); }

  TextConsole& console_;
  std::string text_;
  std::vector<int> cells_;
};

}  // namespace

TypedLine ReadTypedLine(TextConsole& console) {
  EchoedLine line(console);
  for (;;) {
    const std::uint8_t key = console.ReadKey();
    // A line feed too: what some terminals send for the line ends of
    // pasted text, which would otherwise run together into one line.
    if (key == kEnterKey || key == kLineFeedKey) {
      console.WriteLineEnd();
      return {line.text() + "\r\n", false};
    }
    if (key == kCtrlD) {
      // What follows starts on a row of its own, not behind the text.
      if (!line.text().empty()) console.WriteLineEnd();
      return {line.text(), true};
    }
    if (key == kExtendedKey) {
      console.ReadKey();  // its scan code: no key of a typed line
    } else if (key == kBackspaceKey || key == kRuboutKey) {
      line.RemoveLast();
    } else if (key == kEscKey) {
      line.RemoveAll();
    } else if (!line.full()) {
      line.Add(key);
    }
  }
}

int TypedInput::Read(std::uint8_t* into, std::size_t n, std::size_t& got) {
  got = 0;
  if (taken_ == line_.size()) {
    if (ended_) return 0;
    TypedLine typed = ReadTypedLine(console_);
    line_ = std::move(typed.data);
    taken_ = 0;
    ended_ = typed.ends_data;
  }
  got = std::min(n, line_.size() - taken_);
  std::memcpy(into, line_.data() + taken_, got);
  taken_ += got;
  return 0;
}

int TypedInput::Write(const std::uint8_t*, std::size_t, std::size_t& done) {
  done = 0;
  return kAccessDenied;
}

}  // namespace qp
