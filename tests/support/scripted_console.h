// A console backend for tests: keys come from a script instead of a
// keyboard, and what the program did to the display is counted.
//
// A scripted key is typed when the program waits for one: each blocking read
// hands out the next key. Keys added with TypeAhead() were typed while the
// program was busy: any poll (KeyPressed, a screen write, a pause) finds
// them already waiting, so a prompt's key flush drops them. A Ctrl-Break
// mark is raised at the first poll or read that reaches it, so typed-ahead
// keys before it are still waiting when the program notices the break.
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

  // Appends keys the user types when the program waits for a key.
  ScriptedBackend& Type(std::string_view keys);
  // Appends keys typed ahead: waiting already at the next poll.
  ScriptedBackend& TypeAhead(std::string_view keys);
  // Appends a Ctrl-Break at this point of the script.
  ScriptedBackend& Break();

  void Present(const Screen& screen) override;
  void ReadInput(int timeout_ms, KeyQueue& keys) override;
  bool TakeBreak() override;
  void Sleep(int ms, KeyQueue& keys) override;

  int present_count() const { return presents_; }
  // The screen as the last Present showed it.
  const Screen& presented() const { return presented_; }
  long slept_ms() const { return slept_ms_; }
  // Keys and breaks of the script not handed out yet.
  bool script_done() const { return next_ == script_.size(); }
  std::size_t keys_left() const;

 private:
  enum class StepKind { kKey, kTypedAhead, kBreak };
  struct Step {
    StepKind kind = StepKind::kKey;
    std::uint8_t key = 0;
  };
  // Hands out the typed-ahead keys at the front of the script (and, when the
  // program waits, one typed key), or raises the Ctrl-Break mark there;
  // whether anything happened.
  bool Advance(KeyQueue& keys, bool waiting);

  std::vector<Step> script_;
  std::size_t next_ = 0;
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
