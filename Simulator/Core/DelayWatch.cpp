// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "DelayWatch.h"

#include "Machine.h"

#include <cstdint>

namespace sim {
namespace {

// The module's calibration: the masked PM timer difference it waits for.
constexpr uint32_t kPmMask = 0xFFFFFFu;
constexpr uint32_t kPmTicks = 3579;
// The read of the round planned from: rounds 1 and 2 run as stepped, then the jump, then the round before
// the exit and the exit, as a trace shows every jumped loop. Round 1 and the time to round 2's read are
// all a plan needs, so where no access is recorded or traced a known length is planned one round
// earlier: nobody sees the round, and its time and counts are those of stepping all the same.
constexpr uint64_t kPlanAt = 3;
constexpr uint64_t kPlanUnseenAt = 2;
// A computed exit is corrected from its estimate by at most this many probes, or the loop is stepped.
constexpr int kProbes = 16;

}  // namespace

void DelayWatch::Begin(uint32_t amount, uint32_t divisor) {
  active_ = true;
  amount_ = amount;
  divisor_ = divisor;
  known_ = clock_.KnowsDelay(amount, divisor);
  plan_at_ = known_ && !machine_.Recorder().LogsAccesses() ? kPlanUnseenAt : kPlanAt;
  jumped_ = false;
  ok_ = true;
  last_was_port_read_ = false;
  held_ = false;
  records_ = clock_.Records();
  phase_ = Phase::find;
}

void DelayWatch::End() {
  if (!active_) return;
  if (phase_ == Phase::wait_loop && LoopLeaves()) Done();
  if (phase_ != Phase::off) Break();  // it ended before its wait did
  if (ok_ && !known_) clock_.LearnDelay(amount_, divisor_);
  active_ = false;
}

void DelayWatch::Abandon() {
  phase_ = Phase::off;
  active_ = false;
  held_ = false;
}

// The pattern does not hold: from here the delay is stepped. What a first delay held back goes to the
// records as the rounds it ran; a jumped length that misbehaves is checked again next time.
void DelayWatch::Break() {
  if (loop_.folding) Skipped(loop_.folded, loop_.fold_end_ns);
  if (held_) machine_.Recorder().LogPort(held_access_);
  held_ = false;
  ok_ = false;
  if (jumped_) clock_.ForgetDelay(amount_, divisor_);
  Stop();
}

void DelayWatch::Stop() {
  ok_ = false;
  Done();
}

void DelayWatch::Done() {
  loop_.folding = false;
  phase_ = Phase::off;
}

void DelayWatch::Skipped(uint64_t rounds, uint64_t time_ns) {
  if (rounds == 0 || !machine_.Recorder().Traces()) return;  // only a trace shows the line
  const bool port = phase_ == Phase::cal_loop;
  const Clock::RoundPrimitive prim = port ? Clock::RoundPrimitive{Prim::io_read, last_read_.width,
                                                                  uint32_t{last_read_.port}}
                                          : Clock::RoundPrimitive{Prim::tsc, 8, 0};
  machine_.Recorder().LogSkip({time_ns, rounds, &prim, 1});
}

void DelayWatch::LoopBeforeRead(Prim prim, uint32_t key) {
  const uint64_t now = clock_.NowNs();
  // A record between two primitives (a PEI call, a message) is no part of a delay's loop.
  if (phase_ != Phase::find && clock_.Records() != records_) return Break();
  switch (phase_) {
    case Phase::find:
      // The calibration starts with a PM timer read followed by the TSC read.
      if (prim == Prim::tsc) {
        const Buses::Mapping *m = last_was_port_read_ ? machine_.Buses().FindIo(last_read_.port) : nullptr;
        uint32_t value;
        if (m == nullptr || !m->device->IoCounterAt(last_read_.port, last_read_.width, now, &value, &timer_hz_)) {
          return Stop();
        }
        timer_ = m->device;
        timer_start_ = last_read_.value & kPmMask;
        phase_ = Phase::cal_tsc;
      }
      return;
    case Phase::cal_loop:
      if (prim == Prim::tsc) {
        if (!LoopLeaves()) return;
        phase_ = Phase::cal_exit;
        return;
      }
      if (key != (uint32_t{last_read_.port} | uint32_t{last_read_.width} << 16)) return Break();
      return LoopRead();
    case Phase::wait_start:
      if (prim != Prim::tsc) return Break();
      phase_ = Phase::wait_first;
      return;
    case Phase::wait_loop:
      if (prim != Prim::tsc) {
        if (LoopLeaves()) Done();
        return;
      }
      return LoopRead();
    default: return Break();
  }
}

bool DelayWatch::LoopPortAnswer(const PortAccess &access) {
  if (phase_ != Phase::cal_loop) {
    Break();
    return false;
  }
  if (loop_.rounds == 1) loop_.read_ns = access.time_ns - loop_.first_ns;
  loop_.metric = ((access.value & kPmMask) - timer_start_) & kPmMask;
  records_ = clock_.Records();
  if (!loop_.folding) return false;
  held_ = true;
  held_access_ = access;
  return true;
}

void DelayWatch::TscAnswerElsewhere(uint64_t counts) {
  records_ = clock_.Records();
  switch (phase_) {
    case Phase::cal_tsc:
      tsc_first_ = counts;
      loop_ = Loop{};
      phase_ = Phase::cal_loop;
      return;
    case Phase::cal_exit: {
      // TscPerMs as the module computes it: a 64 by 32 bit product, then the division.
      const uint64_t per_ms = counts - tsc_first_;
      wait_ticks_ = per_ms * amount_ / divisor_;
      phase_ = Phase::wait_start;
      return;
    }
    case Phase::wait_first:
      wait_start_ = counts;
      loop_ = Loop{};
      phase_ = Phase::wait_loop;
      return;
    case Phase::wait_loop:
      if (loop_.rounds == 1) loop_.read_ns = clock_.NowNs() - loop_.first_ns;
      loop_.metric = counts - wait_start_;
      return;
    default: return Break();
  }
}

void DelayWatch::AfterPauseElsewhere() {
  if (phase_ == Phase::find) return Stop();  // not this delay's pattern: no pause before the calibration
  if (phase_ != Phase::cal_loop && phase_ != Phase::wait_loop) return Break();
  LoopPause();
}

void DelayWatch::LoopOther() {
  switch (phase_) {
    case Phase::wait_loop:
      if (LoopLeaves()) Done();
      return;
    default: return Break();
  }
}

// ---------------------------------------------------------------- one loop

// Inline in its callers: every read of a loop passes here.
__attribute__((always_inline)) inline void DelayWatch::LoopRead() {
  Loop &l = loop_;
  const uint64_t now = clock_.NowNs();
  if (l.rounds == 0) {
    l.first_ns = now;
  } else {
    if (!l.paused) return Break();  // two reads without a pause: not this loop
    if (l.rounds == 1) {
      l.round_ns = now - l.first_ns;
    } else if (now != l.next_ns) {
      return Break();  // time passed besides the rounds
    }
  }
  ++l.rounds;
  l.next_ns = now + l.round_ns;
  l.paused = false;
  if (l.rounds == plan_at_) return Plan();
  if (l.folding && l.rounds == l.exit - 1) {
    // A first delay reaches the round a jump would have landed on.
    Skipped(l.folded, l.fold_end_ns);
    l.folding = false;
  }
}

void DelayWatch::LoopPause() {
  Loop &l = loop_;
  if (l.rounds == 0 || l.paused) return Break();
  l.paused = true;
  // It loops where it was to leave: it waits longer than computed. The rounds moved over were loop
  // rounds all the same (it leaves no earlier than where it did not), so stepping on stays exact.
  if (l.rounds == l.exit) return Break();
  if (l.folding) {
    ++l.folded;
    l.fold_end_ns = clock_.NowNs();
    held_ = false;
  }
}

bool DelayWatch::LoopLeaves() {
  Loop &l = loop_;
  if (l.rounds == 0 || l.paused || (l.exit != 0 && l.rounds != l.exit)) {
    Break();
    return false;
  }
  return true;
}

// The progress the read of a round sees, from the counter's own answer for the time that read ends.
__attribute__((always_inline)) inline uint64_t DelayWatch::Metric(uint64_t round) const {
  const Loop &l = loop_;
  const uint64_t at = l.first_ns + (round - 1) * l.round_ns + l.read_ns;
  if (phase_ == Phase::wait_loop) return clock_.TscAt(at) - wait_start_;
  uint32_t value = 0;
  uint64_t hz = 0;
  timer_->IoCounterAt(last_read_.port, last_read_.width, at, &value, &hz);
  return ((value & kPmMask) - timer_start_) & kPmMask;
}

// At the start of round 3's read: the round that leaves, and the jump to the round before it.
void DelayWatch::Plan() {
  Loop &l = loop_;
  const bool wait = phase_ == Phase::wait_loop;
  const uint64_t target = wait ? wait_ticks_ : kPmTicks;
  if (l.round_ns == 0 || l.metric >= target) return Break();
  const uint64_t hz = wait ? clock_.TscHz() : timer_hz_;
  // The estimate from the rate, then the exact answers around it. The counts per round are kept for the
  // next delay's loop of the same kind (the same hz and round), with their inverse in 32.32 fixed point:
  // on IA32 a conversion between 64-bit integers and doubles costs more than the rest of the plan, and a
  // distance that fits 32 bits is then one multiply.
  Rate &rate = rates_[wait ? 1 : 0];
  if (rate.hz != hz || rate.round_ns != l.round_ns) {
    const double per_round = static_cast<double>(hz) * static_cast<double>(l.round_ns) * 1e-9;
    rate = {hz, l.round_ns, per_round, per_round > 1 ? static_cast<uint32_t>(4294967296.0 / per_round) : 0};
  }
  const uint64_t distance = target - l.metric;
  uint64_t ahead = 0;
  if (distance <= UINT32_MAX && rate.inverse != 0) {
    ahead = (uint64_t{static_cast<uint32_t>(distance)} * rate.inverse) >> 32;
  } else {
    const double far = rate.per_round > 0 ? static_cast<double>(distance) / rate.per_round : 1e18;
    if (far > 1e15) return Break();
    ahead = static_cast<uint64_t>(far);
  }
  uint64_t exit = plan_at_ + ahead;
  int probes = 0;
  if (Metric(exit) >= target) {
    while (exit > plan_at_ && Metric(exit - 1) >= target && ++probes < kProbes) --exit;
  } else {
    while (Metric(++exit) < target && ++probes < kProbes) {
    }
  }
  if (probes >= kProbes) return Break();
  l.exit = exit;
  // From the round planned at to the one before the exit's: at least one to move over.
  if (exit < plan_at_ + 2) return;
  const uint64_t rounds = exit - plan_at_ - 1;
  const uint64_t leaves_ns = l.first_ns + (exit - 1) * l.round_ns + l.read_ns;
  if (known_ && clock_.Jump(rounds * l.round_ns, leaves_ns)) {
    jumped_ = true;
    l.rounds = exit - 1;
    l.next_ns += rounds * l.round_ns;
    Skipped(rounds, clock_.NowNs());
    // The reads moved over count as made, as stepping makes them.
    if (!wait) machine_.Buses().CountAccess(last_read_.device, false, rounds);
  } else if (!known_) {
    l.folding = true;
    l.folded = 0;
  }
}

}  // namespace sim
