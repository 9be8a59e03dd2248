// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Clock.h"

#include <algorithm>
#include <cstdio>

namespace sim {

namespace {

// A SpinHint of this kind names a delay length (key: the amount, length_ns: its divisor) that was checked.
constexpr uint32_t kDelayHint = 0x100;

uint64_t DelayKey(uint32_t amount, uint32_t divisor) { return uint64_t{amount} << 32 | divisor; }

}  // namespace

Clock::Clock(uint64_t tsc_hz, uint64_t spin_limit_ns, const std::vector<SpinHint> &hints, ClockMode mode)
    : tsc_(tsc_hz), spin_limit_ns_(spin_limit_ns), mode_(mode) {
  HoldSteps(false);
  uint32_t spins = 0;
  for (const SpinHint &h : hints) {
    if (h.kind == kDelayHint) {
      LearnDelay(h.key, static_cast<uint32_t>(h.length_ns));
    } else if (spins < 4) {
      spin_memory_[spins++] = {static_cast<Prim>(h.kind), h.key, h.length_ns};
    }
  }
}

bool Clock::KnowsDelay(uint32_t amount, uint32_t divisor) const {
  return std::find(known_delays_.begin(), known_delays_.end(), DelayKey(amount, divisor)) != known_delays_.end();
}

void Clock::LearnDelay(uint32_t amount, uint32_t divisor) {
  if (!KnowsDelay(amount, divisor)) known_delays_.push_back(DelayKey(amount, divisor));
}

void Clock::ForgetDelay(uint32_t amount, uint32_t divisor) {
  known_delays_.erase(std::remove(known_delays_.begin(), known_delays_.end(), DelayKey(amount, divisor)),
                      known_delays_.end());
}

uint64_t Clock::TakeSkip(RoundPrimitive *round, uint32_t *length) {
  const uint64_t rounds = skipped_rounds_;
  skipped_rounds_ = 0;
  *length = cycle_length_;
  for (uint32_t n = cycle_length_; n >= 1; --n) {
    const CycleEvent &e = Back(n);
    round[cycle_length_ - n] = {e.prim, e.width, e.key};
  }
  return rounds;
}

void Clock::DescribeHang(char *what, size_t size) const {
  if (now_ns_ > hang_deadline_ns_) {
    std::snprintf(what, size, "hung: platform time limit passed");
  } else if (spin_prim_ == Prim::io_read) {
    std::snprintf(what, size, "hung: polling port 0x%X", static_cast<unsigned>(spin_key_ & 0xFFFF));
  } else if (spin_prim_ == Prim::mmio_read) {
    std::snprintf(what, size, "hung: polling MMIO 0x%08X", static_cast<unsigned>(spin_key_));
  } else {
    std::snprintf(what, size, "hung: spinning on the TSC");
  }
}

std::vector<SpinHint> Clock::SpinHints() const {
  std::vector<SpinHint> hints;
  for (const SpinMemory &m : spin_memory_) {
    if (m.prim != Prim::none) hints.push_back({static_cast<uint32_t>(m.prim), m.key, m.length_ns});
  }
  for (uint64_t d : known_delays_) hints.push_back({kDelayHint, static_cast<uint32_t>(d >> 32), d & 0xFFFFFFFFu});
  return hints;
}

__attribute__((noinline)) bool Clock::ChargeGrown(uint64_t base_cost_ns) {
  if (!growing_) StartGrowing(base_cost_ns);
  const uint64_t elapsed = now_ns_ - spin_start_ns_;
  uint64_t cap;
  if (now_ns_ >= spin_fine_from_ns_ && now_ns_ <= spin_fine_until_ns_) {
    cap = elapsed / kSpinCapDivisor;
  } else {
    cap = elapsed / kSpinCoarseDivisor;
    if (cap < spin_floor_ns_) cap = spin_floor_ns_;
    // From below, a coarse step stops where the fine steps begin.
    if (now_ns_ < spin_fine_from_ns_ && spin_fine_from_ns_ - now_ns_ < cap) cap = spin_fine_from_ns_ - now_ns_;
  }
  uint64_t cost = spin_cost_ns_ * 2;
  if (cost > cap) cost = cap;
  if (cost < base_cost_ns) cost = base_cost_ns;
  spin_cost_ns_ = cost;
  now_ns_ += cost;
  noting_ = false;
  Disturb();
  return __builtin_expect(now_ns_ > SpinDeadline(), 0);
}

void Clock::Remember() {
  SpinMemory *slot = nullptr;
  for (SpinMemory &m : spin_memory_) slot = (m.prim == spin_prim_ && m.key == spin_key_) ? &m : slot;
  if (slot == nullptr) slot = &spin_memory_[spin_memory_next_++ % 4];
  *slot = {spin_prim_, spin_key_, now_ns_ - spin_start_ns_};
}

// The poll has run its stepped reads: from here its cost grows, in coarse steps where the last poll of
// its kind says it will not end yet.
__attribute__((noinline)) void Clock::StartGrowing(uint64_t base_cost_ns) {
  growing_ = true;
  spin_cost_ns_ = base_cost_ns;  // every read so far cost its base cost
  uint64_t expect = 0;
  // Only reads and the TSC are ever polled.
  if (spin_prim_ == Prim::tsc || spin_prim_ == Prim::io_read || spin_prim_ == Prim::mmio_read) {
    for (const SpinMemory &m : spin_memory_) {
      if (m.prim == spin_prim_ && m.key == spin_key_) expect = m.length_ns;
    }
  }
  if (expect == 0) {
    spin_fine_from_ns_ = 0;
    spin_fine_until_ns_ = UINT64_MAX;
    spin_floor_ns_ = 0;
  } else {
    spin_fine_from_ns_ = spin_start_ns_ + expect - expect / 64;
    spin_fine_until_ns_ = spin_start_ns_ + expect + expect / 16;
    spin_floor_ns_ = expect / 128;
  }
}

void Clock::Note(uint8_t width, uint32_t value, uint64_t steady_until_ns) {
  noting_ = false;
  // Filled in where the history keeps it, field by field: a whole record built on the stack and copied
  // is read back in other widths than it was written, which stalls.
  CycleEvent &event = cycle_[cycle_events_ % kCycleHistory];
  event.prim = spin_prim_;
  event.width = width;
  event.key = spin_key_;
  event.value = value;
  event.end_ns = now_ns_;
  event.steady_until_ns = steady_until_ns;
  if (steady_until_ns <= now_ns_) {
    // Nothing promised: no round with this primitive in it is ever skipped (SkipRounds), so a round
    // worth looking for starts after it. Kept in the history, which the round after it may look back to.
    ++cycle_events_;
    cycle_start_ = cycle_events_;
    cycle_length_ = 0;
    cycle_matched_ = 0;
    return;
  }
  const uint32_t since = cycle_events_ - cycle_start_;
  const bool timed = steady_until_ns != kForever;
  if (cycle_length_ != 0 && since >= cycle_length_ && event.Same(Back(cycle_length_))) {
    ++cycle_matched_;
  } else {
    cycle_length_ = 0;
    cycle_matched_ = 0;
    // A round whose every answer holds forever never ends by waiting and is never skipped, so a round is
    // looked for from its answers that may change: the latest earlier one like this gives its length.
    if (timed) FindRound(event, since);
  }
  ++cycle_events_;
  if (timed) {
    for (uint32_t table = 0; table < 2; ++table) seen_[table][SeenSlot(event, table)] = cycle_events_;
    timed_at_ = cycle_events_;
    timed_left_ns_ = steady_until_ns - 1 - now_ns_;
  }
  // Only a round with an answer that may change can be skipped (see above).
  if (cycle_length_ > 1 && cycle_matched_ >= cycle_length_ && timed_at_ != 0 &&
      cycle_events_ - timed_at_ < cycle_length_) {
    SkipRounds();
  }
}

// Each table's slot holds the latest timed primitive that hashes like this one, so an equal one is no
// nearer than either slot's. Look from there, primitive by primitive, for the nearest equal timed one:
// keys are host addresses for memory, so which primitives share a slot changes from run to run, and which
// waits are skipped (and with them the trace) must not.
void Clock::FindRound(const CycleEvent &event, uint32_t since) {
  const uint32_t limit = std::min(since, kLongestCycle);
  uint32_t from = 1;
  for (uint32_t table = 0; table < 2; ++table) {
    const uint32_t seen = seen_[table][SeenSlot(event, table)];
    from = std::max(from, seen == 0 ? limit + 1 : cycle_events_ - (seen - 1));
  }
  for (uint32_t k = from; k <= limit; ++k) {
    const CycleEvent &e = Back(k);
    if (e.steady_until_ns != kForever && event.Same(e)) {
      cycle_length_ = k;
      cycle_matched_ = 1;
      return;
    }
  }
}

// The last round equals the one before it, primitive for primitive and in time. Rounds k more are
// skipped when each read of the round, k + 1 rounds later, still falls before its device's promise ends:
// the round before the one that may see a change is run as the trace shows every jumped loop, the last
// round of the same answers, then the one that leaves.
void Clock::SkipRounds() {
  const uint64_t round_ns = now_ns_ - Back(cycle_length_ + 1).end_ns;
  if (round_ns == 0) return;
  // A skip moves over two rounds at least, and the latest answer that may change bounds the rest: a
  // round that waits for it to change is looked at once, not once per primitive of the round.
  if (timed_left_ns_ / 2 < round_ns) return;
  // Module code may also touch memory that no primitive sees (the text window), so a round that
  // reads nothing which changes with time may be a counted loop: only a wait on a device is skipped.
  // The least promise of the round bounds it; one division of that (floor is monotonic), since most
  // rounds that get here hold a read with no promise and a 64-bit division is a library call on IA32.
  uint64_t least = ~0ull;
  for (uint32_t n = 1; n <= cycle_length_; ++n) {
    const CycleEvent &e = Back(n);
    if (e.steady_until_ns <= e.end_ns) return;
    if (e.steady_until_ns != kForever) least = std::min(least, e.steady_until_ns - 1 - e.end_ns);
  }
  if (least == ~0ull) return;
  uint64_t rounds = least / round_ns;
  if (rounds-- == 0) return;
  // Round by round the run would stop at the first primitive past its time limit: stay before it.
  if (hang_deadline_ns_ != ~0ull) {
    if (hang_deadline_ns_ <= now_ns_) return;
    rounds = std::min(rounds, (hang_deadline_ns_ - now_ns_) / round_ns);
  }
  if (rounds == 0) return;
  if (rounds > (~0ull - now_ns_) / round_ns) rounds = (~0ull - now_ns_) / round_ns;
  const uint64_t skipped = rounds * round_ns;
  now_ns_ += skipped;
  skipped_rounds_ = rounds;
  // The history moves with the clock, so the next rounds still match in time.
  for (uint32_t n = 1; n <= cycle_length_ + 1; ++n) {
    CycleEvent &e = cycle_[(cycle_events_ - n) % kCycleHistory];
    e.end_ns += skipped;
  }
}

}  // namespace sim
