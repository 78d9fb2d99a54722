// The waits every host terminal builds from one step of its own: a pump
// that takes what arrived within a time (keys, replies, a Ctrl-Break) and
// hands it out. Each system's folder has the pump; the waits are alike.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/keys.h"
#include "console/text_console.h"
#include "runtime/deadline.h"

namespace qp {

// One step: waits up to wait_ms (-1: no limit) for what the terminal sends,
// then takes what arrived (replies only while a query waits: null drops
// them).
using InputPump = std::function<void(int wait_ms, std::vector<std::string>* replies)>;

// Until a key or a Ctrl-Break (`broken`) arrives, or timeout_ms passes (0:
// only what is there already; -1: no limit).
inline void WaitForKeys(int timeout_ms, const KeyQueue& keys, const bool& broken,
                        const InputPump& pump) {
  const std::size_t before = keys.size();
  const Deadline deadline(timeout_ms);
  for (;;) {
    pump(deadline.ms_left(), nullptr);
    if (keys.size() > before || broken) return;
    if (deadline.passed()) return;
  }
}

// The whole `ms`, taking what arrives meanwhile.
inline void WaitOut(int ms, const InputPump& pump) {
  const Deadline deadline(std::max(ms, 0));
  do {
    pump(deadline.ms_left(), nullptr);
  } while (!deadline.passed());
}

// The replies to a question already sent, until done(replies) holds or
// timeout_ms passes.
inline std::vector<std::string> CollectReplies(
    int timeout_ms, const std::function<bool(const std::vector<std::string>&)>& done,
    const InputPump& pump) {
  std::vector<std::string> replies;
  const Deadline deadline(std::max(timeout_ms, 0));
  for (;;) {
    const std::size_t had = replies.size();
    pump(deadline.ms_left(), &replies);
    if (replies.size() != had && done(replies)) break;
    if (deadline.passed()) break;
  }
  return replies;
}

// Decoded input to where it belongs: keys to the queue, a Ctrl-Break to
// `broken`, replies to `replies`.
inline void DispatchInputs(std::vector<Input>& inputs, KeyQueue& keys,
                           std::vector<std::string>* replies, bool& broken) {
  for (Input& input : inputs) {
    switch (input.kind) {
      case Input::Kind::kKey:
        keys.push_back(input.code);
        break;
      case Input::Kind::kBreak:
        broken = true;
        break;
      case Input::Kind::kReply:
        // A reply outside a query answers a question that timed out: dropped.
        if (replies != nullptr) replies->push_back(std::move(input.reply));
        break;
    }
  }
  inputs.clear();
}

}  // namespace qp
