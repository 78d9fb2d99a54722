// A console backend for tests: keys come from a script instead of a
// keyboard, and what the program did to the display is counted.
//
// By default every key of the script was typed ahead: any read, a poll as
// much as a wait, hands out all keys up to the next Ctrl-Break mark at once.
// With TypeWhenAsked() the user types only when the program waits: polls
// (KeyPressed, a screen write, a pause) find nothing, and each wait hands
// out the keys of one Type() call (or of the constructor), so a prompt's key
// flush does not eat the answer typed for it. Keys added with TypeAhead()
// were typed while the program was busy: in either mode any poll that
// reaches them finds them waiting.
// A Ctrl-Break mark is raised at the first poll or wait that reaches it:
// keys handed out before it and not read yet are still waiting when the
// program notices the break.
// When the script is used up and the program waits for a key, ReadInput
// throws std::runtime_error("key script ran out"): the test fails instead of
// hanging.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "console/text_console.h"

namespace qp::test {

class ScriptedBackend : public ConsoleBackend {
 public:
  // `keys` are CP437 key codes, e.g. "3" "10\r" or std::string("\0\x48", 2)
  // for the Up key.
  explicit ScriptedBackend(std::string_view keys = {});

  // Appends keys: one burst of typing.
  ScriptedBackend& Type(std::string_view keys);
  // Appends keys typed while the program was busy: waiting at the next poll.
  ScriptedBackend& TypeAhead(std::string_view keys);
  // Appends a Ctrl-Break at this point of the script.
  ScriptedBackend& Break();
  // Type() keys (all of them, earlier ones too) arrive only when the
  // program waits, one Type() call per wait.
  ScriptedBackend& TypeWhenAsked();

  void Present(const Screen& screen) override;
  void ReadInput(int timeout_ms, KeyQueue& keys) override;
  bool TakeBreak() override;
  void Sleep(int ms, KeyQueue& keys) override;

  int present_count() const { return presents_; }
  // The screen as the last Present showed it.
  const Screen& presented() const { return presented_; }
  long slept_ms() const { return slept_ms_; }
  // Whether every key and Ctrl-Break of the script has been handed out.
  bool script_done() const { return next_ == script_.size(); }
  // Keys of the script not handed out yet.
  std::size_t keys_left() const;

 private:
  enum class StepKind { kTyped, kTypedAhead, kBreak };
  struct Step {
    StepKind kind = StepKind::kTyped;
    std::string keys;
  };
  // Raises the Ctrl-Break mark that is next, or hands out keys as the mode
  // says; whether anything happened.
  bool Advance(KeyQueue& keys, bool waiting);
  void HandOut(KeyQueue& keys);

  std::vector<Step> script_;
  std::size_t next_ = 0;
  bool when_asked_ = false;
  bool break_raised_ = false;
  int presents_ = 0;
  Screen presented_;
  long slept_ms_ = 0;
};

// A TextConsole on a scripted backend, for tests of whole screens.
struct ScriptedConsole {
  explicit ScriptedConsole(std::string_view keys = {});
  ScriptedConsole(const ScriptedConsole&) = delete;
  ScriptedConsole& operator=(const ScriptedConsole&) = delete;

  // The 25 rows as UTF-8 (every CP437 glyph as DOS showed it, code 0 as a
  // blank) with trailing blanks removed: golden screens read like the screen.
  std::vector<std::string> Rows() const;
  std::string Row(int row) const;

  ScriptedBackend backend;
  TextConsole console;
};

}  // namespace qp::test
