/*
 * Plays a list of steps into a console's key queue. The builder calls append steps, and next_
 * marks the first one not yet handed out. ReadInput and Sleep both go through Advance, which
 * raises a break or moves whole steps of keys into the queue. A raised break stays pending until
 * TakeBreak collects it.
 */
#include "support/scripted_console.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

#include "support/screen_rows.h"

namespace qp::test {

ScriptedBackend::ScriptedBackend(std::string_view keys) { Type(keys); }

ScriptedBackend& ScriptedBackend::Type(std::string_view keys) {
  // An empty step would count as progress in Advance, so a wait could return with no key and no
  // exception.
  if (!keys.empty()) script_.push_back(Step{StepKind::kTyped, std::string(keys)});
  return *this;
}

ScriptedBackend& ScriptedBackend::TypeAhead(std::string_view keys) {
  if (!keys.empty()) script_.push_back(Step{StepKind::kTypedAhead, std::string(keys)});
  return *this;
}

ScriptedBackend& ScriptedBackend::Break() {
  script_.push_back(Step{StepKind::kBreak, {}});
  return *this;
}

ScriptedBackend& ScriptedBackend::TypeWhenAsked() {
  when_asked_ = true;
  return *this;
}

void ScriptedBackend::Present(const Screen& screen) {
  ++presents_;
  presented_ = screen;
}

void ScriptedBackend::HandOut(KeyQueue& keys) {
  keys.insert(keys.end(), script_[next_].keys.begin(), script_[next_].keys.end());
  ++next_;
}

bool ScriptedBackend::Advance(KeyQueue& keys, bool waiting) {
  // A break takes the whole call: keys scripted after it stay back until a later poll or wait.
  if (next_ < script_.size() && script_[next_].kind == StepKind::kBreak) {
    break_raised_ = true;
    ++next_;
    return true;
  }
  bool advanced = false;
  // Keys typed ahead are there for anyone who looks; so is everything typed
  // unless the user types only when asked.
  while (next_ < script_.size() && (script_[next_].kind == StepKind::kTypedAhead ||
                                    (script_[next_].kind == StepKind::kTyped && !when_asked_))) {
    HandOut(keys);
    advanced = true;
  }
  if (!advanced && waiting && next_ < script_.size() && script_[next_].kind == StepKind::kTyped) {
    HandOut(keys);
    advanced = true;
  }
  return advanced;
}

void ScriptedBackend::ReadInput(int timeout_ms, KeyQueue& keys) {
  const bool waiting = timeout_ms < 0;
  // With when_asked_ set, unread keys turn a wait into a poll, so the next typed burst is held
  // until the queue is empty.
  const bool advanced = Advance(keys, waiting && keys.empty());
  // A pending break also ends the wait, since the caller can still collect it with TakeBreak.
  if (waiting && !advanced && keys.empty() && !break_raised_) {
    throw std::runtime_error("key script ran out");
  }
}

bool ScriptedBackend::TakeBreak() {
  const bool raised = break_raised_;
  break_raised_ = false;
  return raised;
}

void ScriptedBackend::Sleep(int ms, KeyQueue& keys) {
  slept_ms_ += std::max(ms, 0);
  Advance(keys, false);  // what was typed ahead or a Ctrl-Break arrives meanwhile
}

std::size_t ScriptedBackend::keys_left() const {
  std::size_t left = 0;
  // Break steps hold no keys, so a result of 0 does not imply script_done().
  for (std::size_t step = next_; step < script_.size(); ++step) left += script_[step].keys.size();
  return left;
}

ScriptedConsole::ScriptedConsole(std::string_view keys) : backend(keys), console(backend) {}

std::string ScriptedConsole::Row(int row) const { return ScreenRow(console.screen(), row); }

std::vector<std::string> ScriptedConsole::Rows() const { return ScreenRows(console.screen()); }

}  // namespace qp::test
