// A delay of the linked module as the machine sees it once the library boundary has told it the requested
// length: the calibration (PM timer reads with a pause between, over 3579 ticks, a TSC read at both
// ends), then the wait (TSC reads with a pause between, until TscPerMs * amount / divisor ticks have
// passed). The watch follows both loops primitive by primitive, computes the read each one leaves at, and
// moves the clock to the round just before it; the module's next reads must then loop once and leave.
// Anything else, and it steps from there: the time is never other than stepping gives.
//
// A loop that leaves earlier than computed cannot be caught after a jump, so the first delay of each
// length runs round by round and must end where the computation says before any of that length is
// jumped (Clock::KnowsDelay; handed to later machines with the spin hints). Its trace still shows the
// rounds a jump would move over as one skip line, so a trace does not depend on what the clock knew.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_CORE_DELAY_WATCH_H_
#define SIMULATOR_CORE_DELAY_WATCH_H_

#include <cstdint>

#include "Clock.h"
#include "Records.h"

namespace sim {

class Device;
class Machine;

class DelayWatch {
 public:
  using Prim = Clock::Prim;
  DelayWatch(Machine &machine, Clock &clock) : machine_(machine), clock_(clock) {}

  // A delay of amount / divisor milliseconds starts (MicroSecondDelay: divisor 1000) or ends.
  void Begin(uint32_t amount, uint32_t divisor);
  void End();
  // The run stopped inside the delay (a hang): nothing of it is learned.
  void Abandon();

  // Whether primitives must be told: a delay is under way and its pattern still holds.
  bool On() const { return phase_ != Phase::off; }
  // Before a read is charged (a jump happens here, at the start of a round), and its answer after.
  // Inline where the delay has not reached its calibration yet: the timer library's configuration
  // reads that find the PM timer run there, a dozen primitives in every delay.
  void BeforeRead(Prim prim, uint32_t key) {
    if (phase_ == Phase::find && prim != Prim::tsc) return;
    LoopBeforeRead(prim, key);
  }
  // True: the access is one of rounds a jump would have moved over; it stays out of the records.
  bool PortAnswer(const PortAccess &access) {
    if (phase_ != Phase::find) return LoopPortAnswer(access);
    last_was_port_read_ = true;
    // Field by field: a copy of the whole record reads the fields just stored on the stack in other
    // widths than they were written, which stalls every read.
    last_read_.time_ns = access.time_ns;
    last_read_.port = access.port;
    last_read_.width = access.width;
    last_read_.write = access.write;
    last_read_.value = access.value;
    last_read_.device = access.device;
    return false;
  }
  // Inline for a round of the wait: its loop answers most of the delay's TSC reads.
  void TscAnswer(uint64_t counts) {
    if (phase_ == Phase::wait_loop && loop_.rounds > 1) {
      records_ = clock_.Records();
      loop_.metric = counts - wait_start_;
      return;
    }
    TscAnswerElsewhere(counts);
  }
  // Inline for a pause that closes a round of either loop before its last.
  void AfterPause() {
    Loop &l = loop_;
    if ((phase_ == Phase::cal_loop || phase_ == Phase::wait_loop) && l.rounds != 0 && !l.paused && l.rounds != l.exit &&
        !l.folding) {
      l.paused = true;
      return;
    }
    AfterPauseElsewhere();
  }
  // Any other primitive.
  void Other() {
    if (phase_ == Phase::find) {
      last_was_port_read_ = false;
      return;
    }
    LoopOther();
  }

 private:
  enum class Phase : uint8_t { off, find, cal_tsc, cal_loop, cal_exit, wait_start, wait_first, wait_loop };
  // One loop: a read, then a pause, round after round, until the read that leaves.
  struct Loop {
    uint64_t first_ns = 0;  // when round 1's read started
    uint64_t next_ns = 0;   // when the next round's read must start
    uint64_t read_ns = 0;   // the cost of the read: its answer is that of the time it ends
    uint64_t round_ns = 0;
    uint64_t rounds = 0;  // reads so far
    uint64_t exit = 0;    // the computed round that leaves; 0 while not computed
    uint64_t metric = 0;  // the last read's progress: PM ticks or TSC counts since the start
    bool paused = false;
    // Rounds run by the first delay of a length that a jump would have moved over.
    bool folding = false;
    uint64_t folded = 0;
    uint64_t fold_end_ns = 0;
  };

  void TscAnswerElsewhere(uint64_t counts);
  void AfterPauseElsewhere();
  void LoopBeforeRead(Prim prim, uint32_t key);
  bool LoopPortAnswer(const PortAccess &access);
  void LoopOther();
  void Break();
  void LoopRead();
  void LoopPause();
  bool LoopLeaves();  // the last read was not followed by a pause: it left, where computed?
  void Plan();
  uint64_t Metric(uint64_t round) const;  // the progress the read of that round will see
  void Skipped(uint64_t rounds, uint64_t time_ns);
  void Stop();  // not the pattern: stepped, and nothing learned
  void Done();  // the wait left where computed

  Machine &machine_;
  Clock &clock_;  // the machine's
  Phase phase_ = Phase::off;
  bool active_ = false;
  bool known_ = false;   // the length was checked before: its loops are jumped
  bool jumped_ = false;  // in this delay
  bool ok_ = false;      // every loop left where computed
  uint32_t amount_ = 0;
  uint32_t divisor_ = 1;
  uint32_t records_ = 0;  // the clock's Records() at the last primitive
  uint64_t plan_at_ = 3;  // the round whose read starts the plan

  // The PM timer read the calibration polls, and what the calibration's reads answered.
  bool last_was_port_read_ = false;
  PortAccess last_read_{};
  const Device *timer_ = nullptr;
  uint64_t timer_hz_ = 0;
  uint32_t timer_start_ = 0;
  uint64_t tsc_first_ = 0;
  uint64_t wait_start_ = 0;
  uint64_t wait_ticks_ = 0;

  Loop loop_;
  // The counts per round of the last plan of the calibration [0] and of the wait [1].
  struct Rate {
    uint64_t hz = 0;
    uint64_t round_ns = 0;
    double per_round = 0;
    uint32_t inverse = 0;  // 2^32 / per_round, or 0 when a round is not more than a count
  };
  Rate rates_[2];
  bool held_ = false;  // a held-back read whose round has not shown its pause yet
  PortAccess held_access_{};
};

}  // namespace sim

#endif
