// Platform time of one machine: what each CPU primitive costs, the TSC, the skipping of polling rounds
// whose answers a device promises steady, the jumps of a delay computed from its requested length
// (DelayWatch), and a fast-forward for the rare poll whose end nothing tells.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_CORE_CLOCK_H_
#define SIMULATOR_CORE_CLOCK_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Rate.h"

namespace sim {

// What a clock learned about the length of its polling loops (see Clock::SpinHints): a run of many
// boots can hand it to the next machine so that its first delay is as quick as its later ones.
struct SpinHint {
  uint32_t kind;
  uint32_t key;
  uint64_t length_ns;
};

// step: every primitive costs exactly its base cost and nothing is skipped, the definition of exact time.
// exact: the same times, reached faster (see docs/Simulator.md, "How platform time is kept").
enum class ClockMode : uint8_t { exact, step };

class Clock {
 public:
  // The primitives as the fast-forward tells them apart: a poll is one of them repeated with one key.
  enum class Prim : uint8_t { none, io_read, io_write, mmio_read, mmio_write, tsc, other };

  Clock(uint64_t tsc_hz, uint64_t spin_limit_ns, const std::vector<SpinHint> &hints, ClockMode mode = ClockMode::exact);

  ClockMode Mode() const { return mode_; }

  // An access's answer or effect that never changes with time alone (see Note).
  static constexpr uint64_t kForever = ~0ull;

  uint64_t NowNs() const { return now_ns_; }
  // Time that passes outside any poll (a PPI call, a test's wait): a poll under way stays one poll.
  void Advance(uint64_t ns) {
    now_ns_ += ns;
    Disturb();
  }
  uint64_t TscCounts() { return tsc_.Counts(now_ns_); }

  // Charges one primitive: its base cost, or past kStepReads repeats of one poll a growing cost (never
  // in step mode, nor while HoldSteps is on). True when that passed a guard (the run's time limit, or one
  // poll longer than the spin limit): the caller ends the run as hung.
  inline bool Charge(Prim prim, uint32_t key, uint64_t base_cost_ns);
  // While on, every primitive costs its base cost and no rounds are skipped: a delay under watch ends
  // where stepping ends it (its pauses leave no rounds to skip anyway).
  void HoldSteps(bool on) { step_reads_ = on || mode_ == ClockMode::step ? ~0u : kStepReads; }
  // Moves time on by ns, the rounds of a loop whose end was computed, when no guard would stop the run
  // before until_ns (then false: the loop is stepped, and stops where stepping stops).
  bool Jump(uint64_t ns, uint64_t until_ns) {
    if (until_ns > hang_deadline_ns_ || (spin_prim_ != Prim::none && until_ns > SpinDeadline())) return false;
    now_ns_ += ns;
    ++jumps_;
    return true;
  }
  uint64_t Jumps() const { return jumps_; }  // jumps made
  // What the TSC will read at a time no earlier than the last read.
  uint64_t TscAt(uint64_t time_ns) const { return tsc_.At(time_ns); }
  uint64_t TscHz() const { return tsc_.Hz(); }

  // Delay lengths whose first delay ran round by round and ended where the computation said: only
  // those are jumped (DelayWatch). Handed to later machines with SpinHints.
  bool KnowsDelay(uint32_t amount, uint32_t divisor) const;
  void LearnDelay(uint32_t amount, uint32_t divisor);
  void ForgetDelay(uint32_t amount, uint32_t divisor);

  // Records of the run (a PEI call, a debug message) so far: a delay's loop spans none.
  uint32_t Records() const { return records_; }
  void Record() {
    Disturb();
    ++records_;
  }
  // Time that passes inside a poll without ending it (a pause between two reads; a round with one is never
  // skipped, see Note). True past the run's limit.
  bool Pass(uint64_t ns) {
    now_ns_ += ns;
    Disturb();
    return now_ns_ > hang_deadline_ns_;
  }

  // A polling loop that reads more than one thing (a selector, then the status it selects) never
  // repeats one primitive, so the fast-forward above never sees it. Instead, after each primitive that
  // charged its base cost the caller tells what it read or wrote and until when a device promises that
  // a read gives the same value, or that the write repeated changes nothing (0: no promise). Once the
  // same round of primitives has run twice in a row, the clock moves on by the whole rounds that would
  // all have seen the same values before any of them changes: the loop leaves at the very read and
  // platform time it would have left at round by round.
  bool Noting() const { return noting_; }
  void Note(uint8_t width, uint32_t value, uint64_t steady_until_ns);
  // Something besides the primitives happened (a PEI service, a record of the run): no round spans it.
  void Disturb() { cycle_start_ = cycle_events_; }
  // A write is never part of a poll: the next read starts a new one.
  void EndSpin() { spin_prim_ = Prim::none; }

  // The run of module code under way counts as hung past this platform time.
  uint64_t HangDeadline() const { return hang_deadline_ns_; }
  void SetHangDeadline(uint64_t at_ns) { hang_deadline_ns_ = at_ns; }
  // The deadline limit_ns from now (never wrapping).
  void LimitRun(uint64_t limit_ns) { hang_deadline_ns_ = limit_ns > ~0ull - now_ns_ ? ~0ull : now_ns_ + limit_ns; }
  // Why the last guard passed: "hung: polling port 0x3FD" and the like.
  void DescribeHang(char *what, size_t size) const;

  std::vector<SpinHint> SpinHints() const;

  // One primitive of a skipped round, as the trace names it.
  struct RoundPrimitive {
    Prim prim;
    uint8_t width;
    uint32_t key;
  };
  static constexpr uint32_t kLongestCycle = 32;
  // After a Note: the rounds the last skip of rounds moved over and the round's primitives (into
  // round[kLongestCycle]), or 0 when that Note skipped nothing.
  bool Skipped() const { return skipped_rounds_ != 0; }
  uint64_t TakeSkip(RoundPrimitive *round, uint32_t *length);

  // A repeated poll costs its base cost for this many reads (in exact mode, outside a watched delay).
  static constexpr uint32_t kStepReads = 1u << 16;

 private:
  inline void StartSpin(Prim prim, uint32_t key);
  // Past this platform time the poll under way counts as hung: its own limit, or the run's.
  uint64_t SpinDeadline() const {
    const uint64_t spin_end = spin_start_ns_ + spin_limit_ns_;
    return spin_end < hang_deadline_ns_ ? spin_end : hang_deadline_ns_;
  }
  // Past its stepped reads a poll is rare and long: out of line, so the charge inlined in every
  // primitive stays small.
  bool ChargeGrown(uint64_t base_cost_ns);
  void Remember();
  void StartGrowing(uint64_t base_cost_ns);

  struct CycleEvent {
    Prim prim;
    uint8_t width;
    uint32_t key;
    uint32_t value;
    uint64_t end_ns;
    uint64_t steady_until_ns;
    bool Same(const CycleEvent &o) const {
      return prim == o.prim && width == o.width && key == o.key && value == o.value;
    }
  };
  static constexpr uint32_t kCycleHistory = 64;  // power of two, two of the longest rounds
  const CycleEvent &Back(uint32_t n) const { return cycle_[(cycle_events_ - n) % kCycleHistory]; }
  static constexpr uint32_t kSeenSlots = 256;  // per table; two tables with unrelated hashes
  static uint32_t SeenSlot(const CycleEvent &e, uint32_t table) {
    static constexpr uint32_t kMix[2][3] = {{0x9E3779B1u, 0x85EBCA6Bu, 0xC2B2AE35u},
                                            {0x27D4EB2Fu, 0x165667B1u, 0xFD7046C5u}};
    const uint32_t *m = kMix[table];
    return ((static_cast<uint32_t>(e.prim) << 8 | e.width) * m[0] ^ e.key * m[1] ^ e.value * m[2]) >> 24;
  }
  void FindRound(const CycleEvent &event, uint32_t since);
  void SkipRounds();

  IncrementalClock tsc_;
  uint64_t spin_limit_ns_;
  ClockMode mode_;
  uint32_t step_reads_;
  uint32_t records_ = 0;
  uint64_t jumps_ = 0;
  uint64_t skipped_rounds_ = 0;         // by the last SkipRounds, until TakeSkip
  std::vector<uint64_t> known_delays_;  // amount << 32 | divisor
  uint64_t now_ns_ = 0;

  // Spin fast-forward state.
  Prim spin_prim_ = Prim::none;
  uint32_t spin_key_ = 0;
  uint64_t spin_start_ns_ = 0;
  uint64_t spin_cost_ns_ = 0;
  uint32_t spin_count_ = 0;
  bool growing_ = false;  // past its stepped reads
  // How long the last polls of a few kinds lasted. A delay loop runs the same length again and again;
  // a poll expected to run long can take bigger steps while it is far from where the last one ended.
  struct SpinMemory {
    Prim prim = Prim::none;
    uint32_t key = 0;
    uint64_t length_ns = 0;
  };
  SpinMemory spin_memory_[4];
  uint32_t spin_memory_next_ = 0;
  // Set when a poll starts growing: where its fine steps begin and end (absolute platform times) and
  // the least coarse step.
  uint64_t spin_fine_from_ns_ = 0;
  uint64_t spin_fine_until_ns_ = 0;
  uint64_t spin_floor_ns_ = 0;
  // Past this platform time the run of module code under way counts as hung.
  uint64_t hang_deadline_ns_ = ~0ull;

  // Rounds of a polling loop: the last primitives at base cost, the length of the round they repeat
  // and how many of them in a row matched the primitive one round before.
  bool noting_ = false;
  CycleEvent cycle_[kCycleHistory];
  uint32_t cycle_events_ = 0;          // ever noted
  uint32_t cycle_start_ = 0;           // cycle_events_ at the last disturbance
  uint32_t seen_[2][kSeenSlots] = {};  // by SeenSlot: 1 + the index of the latest event there
  uint32_t cycle_length_ = 0;
  uint32_t cycle_matched_ = 0;
  uint32_t timed_at_ = 0;       // cycle_events_ just after the latest event whose promise ends, or 0
  uint64_t timed_left_ns_ = 0;  // and how long after it that promise lasted
};

// Past kStepReads reads, a repeated poll costs at most this fraction of the time spent in that poll so
// far, which bounds the overshoot of such a wait to about 1.6 %.
constexpr uint64_t kSpinCapDivisor = 64;
// A poll of a kind that has run before (a delay loop runs the same length again and again) takes
// steps of up to 1/8 of its time so far, and at least 1/128 of the expected length, until 63/64 of
// that length; from there to 1/16 beyond it the fine steps keep the end accurate to 1/64. A poll
// that ends elsewhere than the last one is accurate to 1/8, or to 1/128 of the last length.
constexpr uint64_t kSpinCoarseDivisor = 8;

// Inline: every primitive that is not a repeat of the last one starts a poll. As little as can be is
// stored here; the rest is worked out if the poll ever grows (StartGrowing).
inline void Clock::StartSpin(Prim prim, uint32_t key) {
  // Only a poll that went past its stepped reads has a length worth remembering.
  if (__builtin_expect(growing_, 0) && spin_prim_ != Prim::none) Remember();
  spin_prim_ = prim;
  spin_key_ = key;
  spin_start_ns_ = now_ns_;
  spin_count_ = 1;
  growing_ = false;
}

inline bool Clock::Charge(Prim prim, uint32_t key, uint64_t base_cost_ns) {
  if (prim == spin_prim_ && key == spin_key_) {
    ++spin_count_;
    if (spin_count_ <= step_reads_) {
      now_ns_ += base_cost_ns;
      noting_ = false;
      Disturb();
      return __builtin_expect(now_ns_ - spin_start_ns_ > spin_limit_ns_ || now_ns_ > hang_deadline_ns_, 0);
    }
    return ChargeGrown(base_cost_ns);
  }
  StartSpin(prim, key);
  now_ns_ += base_cost_ns;
  noting_ = step_reads_ == kStepReads;
  return __builtin_expect(now_ns_ > hang_deadline_ns_, 0);
}

}  // namespace sim

#endif
