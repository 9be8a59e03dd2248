// Finds a polling loop of a built image from the primitives it hands the machine: a round of counter
// reads (the TSC, a free-running device counter) closed by a pause, run twice in a row at the same
// platform time per round. Such a loop is a candidate for a jump found by probing (GuestCpu): nothing the
// round reads but the counters changes with time, so where it leaves depends on time alone.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_BINARY_ROUND_WATCH_H_
#define SIMULATOR_BINARY_ROUND_WATCH_H_

#include <cstdint>

namespace sim {

struct RoundEvent {
  enum class Kind : uint8_t { tsc, counter_read, pause };
  Kind kind;
  uint32_t where;    // the instruction's address; a counter read: its port | width << 16
  uint64_t cost_ns;  // platform time it took (a pause: set once charged)
  bool operator==(const RoundEvent &o) const { return kind == o.kind && where == o.where && cost_ns == o.cost_ns; }
};

class RoundWatch {
 public:
  static constexpr uint32_t kLongestRound = 8;

  // Anything that is not one of a round's primitives (a write, a call out, another primitive).
  void Reset() { count_ = 0; }
  // A primitive of a round; a pause once charged gets its cost with PauseCharged. True when this pause
  // closes the second of two equal rounds: Round() then holds the round, this pause last.
  bool Add(const RoundEvent &event);
  void PauseCharged(uint64_t cost_ns);

  const RoundEvent *Round() const { return &history_[count_ - length_]; }
  uint32_t Length() const { return length_; }
  // Platform time per round (the pause that closes the round costs what the one before it did).
  uint64_t RoundNs() const;

 private:
  static constexpr uint32_t kHistory = 2 * kLongestRound;
  RoundEvent history_[kHistory];
  uint32_t count_ = 0;
  uint32_t length_ = 0;
};

}  // namespace sim

#endif
