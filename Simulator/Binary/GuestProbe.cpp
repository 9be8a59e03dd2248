// Probing with rollback: how the emulated CPU jumps a polling loop of a built image, whose requested length
// it cannot see. At the pause that closes the second of two equal rounds of counter reads (RoundWatch),
// the engine stops and the state is kept: its registers, and from then on an undo log of every store.
// A probe runs the image from there as if n more rounds had passed: the round's reads are answered from
// the counters for that later platform time, and the probe ends at the next primitive. If that is the
// round's own again, round n still loops; if it is anything else (another primitive, a write, a call out
// of the image, a device access), the loop would have left there, and the probe stops before it takes
// effect. Then registers and memory go back. The real run jumps by the largest n that still loops.
//
// A wait on a counter difference ends once and for all when the difference passes its threshold, so the
// last looping round is found by an exponential then a binary search, or tried first near the last
// length of the same loop. Before a jump: the probes further on must leave too, a length found near the
// last one must loop at every halving, and the round must forget where it started (rounds n - 1 and n
// leave the state that round n alone leaves). A loop that fails any of these is stepped.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <algorithm>
#include <cstring>
#include <map>

#include <unicorn/unicorn.h>

#include "GuestCpu.h"
#include "UnicornLib.h"
#include "Simulator/Core/Machine.h"

namespace sim {
namespace {

const UnicornApi &Uc() {
  static const UnicornApi *api = nullptr;
  if (api == nullptr) {
    std::string error;
    api = Unicorn(&error);
  }
  return *api;
}

// Rounds the search tries before it calls a loop endless (the run's own time limit stops it first).
constexpr uint64_t kFarthest = uint64_t{1} << 40;
// Lengths around the last one that are tried one by one before a full search.
constexpr uint64_t kNear = 4;

constexpr int kRegisters[] = {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX,    UC_X86_REG_ESI,
                              UC_X86_REG_EDI, UC_X86_REG_EBP, UC_X86_REG_ESP, UC_X86_REG_EFLAGS, UC_X86_REG_EIP};

constexpr size_t kFlagsIndex = 8;
constexpr uint32_t kStatusFlags = 0x8D5;  // CF, PF, AF, ZF, SF, OF

void OnWrite(uc_engine *, uc_mem_type, uint64_t address, int size, int64_t, void *user) {
  static_cast<GuestCpu *>(user)->BeforeWrite(static_cast<uint32_t>(address), size);
}

}  // namespace

// What a probe left: the registers and every byte it stored.
// A byte one probe stored and the other did not is compared with what it held at the snapshot.
struct GuestCpu::Effect {
  uint32_t registers[sizeof(kRegisters) / sizeof(kRegisters[0])];
  std::map<uint32_t, uint8_t> bytes, before;
  uint8_t At(uint32_t at, const Effect &other) const {
    auto it = bytes.find(at);
    if (it != bytes.end()) return it->second;
    it = before.find(at);
    return it != before.end() ? it->second : other.before.at(at);
  }
  bool operator==(const Effect &o) const {
    if (std::memcmp(registers, o.registers, sizeof(registers)) != 0) return false;
    for (const auto &[at, value] : bytes)
      if (o.At(at, *this) != value) return false;
    for (const auto &[at, value] : o.bytes)
      if (At(at, o) != value) return false;
    return true;
  }
};

void GuestCpu::TakeEffect(Effect *effect) {
  for (size_t i = 0; i < sizeof(kRegisters) / sizeof(kRegisters[0]); ++i)
    Uc().reg_read(uc_, kRegisters[i], &effect->registers[i]);
  // The status flags left by the last comparison (of a counter's answer with what the round before kept)
  // are never read before the next one sets them; a round does not count in them.
  effect->registers[kFlagsIndex] &= ~kStatusFlags;
  for (const Undo &u : undo_) {
    for (uint32_t i = 0; i < u.size; ++i) {
      const uint32_t at = u.address + i;
      effect->bytes[at] = *reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(at));
      effect->before.emplace(at, u.old[i]);
    }
  }
}

// The store about to be made, kept to be undone.
void GuestCpu::BeforeWrite(uint32_t address, int size) {
  if (!logging_writes_ || size < 1 || size > 8) return;
  Undo u{address, static_cast<uint8_t>(size), {}};
  std::memcpy(u.old, reinterpret_cast<const void *>(static_cast<uintptr_t>(address)), u.size);
  undo_.push_back(u);
}

void GuestCpu::Rollback() {
  for (auto it = undo_.rbegin(); it != undo_.rend(); ++it)
    std::memcpy(reinterpret_cast<void *>(static_cast<uintptr_t>(it->address)), it->old, it->size);
  undo_.clear();
  Uc().context_restore(uc_, snapshot_);
}

void GuestCpu::ProbeStop(Verdict verdict) {
  if (probe_done_) return;
  probe_done_ = true;
  probe_verdict_ = verdict;
  Uc().emu_stop(uc_);
}

// A primitive inside a probe: the round's next one is answered for the probe's platform time; anything
// else ends the probe before it has any effect, and so does the first primitive of the round after the
// last one asked for (it still loops). What the engine still runs once stopped reads 0 from the counters.
bool GuestCpu::ProbeEvent(RoundEvent::Kind kind, uint32_t where, uint64_t *answer) {
  *answer = 0;
  if (probe_done_) return false;
  const RoundEvent &expected = round_[probe_position_];
  const bool same = expected.kind == kind && expected.where == where;
  if (probe_position_ == 0 && probe_rounds_ == probe_limit_) {
    ProbeStop(same ? Verdict::loops : Verdict::leaves);
    return false;
  }
  if (!same) {
    ProbeStop(Verdict::leaves);
    return false;
  }
  probe_now_ += expected.cost_ns;
  if (++probe_position_ == round_length_) {
    // The round's closing pause: a whole round more.
    probe_position_ = 0;
    ++probe_rounds_;
    return true;
  }
  if (!CounterAt(kind, where, probe_now_, answer)) {
    ProbeStop(Verdict::lost);
    return false;
  }
  return true;
}

GuestCpu::ProbeResult GuestCpu::Probe(uint64_t offset, uint32_t rounds) {
  Rollback();
  probing_ = true;
  probe_done_ = false;
  probe_verdict_ = Verdict::lost;
  probe_position_ = 0;
  probe_rounds_ = 0;
  probe_limit_ = rounds;
  // The snapshot's pause is charged first, then the rounds moved over.
  probe_now_ = snapshot_ns_ + round_[round_length_ - 1].cost_ns + offset * round_ns_;
  refire_at_ = snapshot_eip_ == round_[round_length_ - 1].where ? snapshot_eip_ : 0;
  fault_[0] = '\0';
  Uc().emu_start(uc_, snapshot_eip_, sentinel_, 0, 0);
  probing_ = false;
  refire_at_ = 0;
  // The engine ended on its own: the image returned, called out or faulted, all of them a way out.
  if (!probe_done_) probe_verdict_ = Verdict::leaves;
  fault_[0] = '\0';
  return {probe_verdict_, probe_rounds_};
}

bool GuestCpu::Loops(uint64_t offset) { return Probe(offset, 1).verdict == Verdict::loops; }

void GuestCpu::ProbeAndJump() {
  std::memcpy(round_, watch_.Round(), sizeof(RoundEvent) * watch_.Length());
  round_length_ = watch_.Length();
  round_ns_ = watch_.RoundNs();
  if (round_ns_ == 0) return;
  round_[round_length_ - 1].cost_ns = watch_.Round()[-1].cost_ns;
  snapshot_ns_ = machine_->Clock().NowNs();
  Uc().reg_read(uc_, UC_X86_REG_EIP, &snapshot_eip_);
  if (snapshot_ == nullptr && Uc().context_alloc(uc_, &snapshot_) != UC_ERR_OK) return;
  Uc().context_save(uc_, snapshot_);
  uc_hook hook;
  if (Uc().hook_add(uc_, &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void *>(&OnWrite), this, 1, 0) != UC_ERR_OK) return;
  logging_writes_ = true;

  const uint64_t key = RoundKey();
  Known *known = nullptr;
  for (Known &k : known_) known = k.key == key ? &k : known;
  // The last round that loops: near the last length of this loop, else searched.
  uint64_t last = ~uint64_t{0};
  if (known != nullptr) {
    uint64_t n = known->rounds, step = 0;
    if (Loops(n)) {
      while (step < kNear && Loops(n + 1)) ++n, ++step;
      if (step < kNear) last = n;
    } else {
      while (step++ < kNear && n > 0) {
        if (Loops(--n)) {
          last = n;
          break;
        }
      }
    }
  }
  // Found there, it must also loop at every halving, as the search by doubling would have seen it.
  for (uint64_t n = last; last != ~uint64_t{0} && n != 0;) {
    n /= 2;
    if (!Loops(n)) last = ~uint64_t{0};
  }
  // Rounds past the run's time limit are never run.
  const Clock &clock = machine_->Clock();
  const uint64_t farthest =
      std::min(kFarthest, clock.HangDeadline() > snapshot_ns_ ? (clock.HangDeadline() - snapshot_ns_) / round_ns_ : 0);
  if (last == ~uint64_t{0} && Loops(0)) {
    uint64_t low = 0, high = 1;
    while (high < farthest && Loops(high)) {
      low = high;
      high *= 2;
    }
    if (high < farthest) {
      while (high - low > 1) {
        const uint64_t mid = low + (high - low) / 2;
        (Loops(mid) ? low : high) = mid;
      }
      last = low;
    }
  }
  // A wait on a counter difference, once left, stays left: the probes further on must all leave too. The
  // search by doubling can only step over a stretch of leaving shorter than the looping before it, and a
  // stretch that short here shows in these probes.
  bool ok = last != ~uint64_t{0} && last > 0;
  for (uint64_t divisor = 8; ok && divisor >= 1; divisor /= 2) ok = !Loops(last + 1 + (last + 1) / divisor);
  // The round forgets where it started: rounds `last - 1` and `last` leave the state (registers, every
  // byte stored) that round `last` alone leaves from the snapshot, where the next round starts.
  if (ok) {
    Effect chained, alone;
    const ProbeResult two = Probe(last - 1, 2);
    TakeEffect(&chained);
    const ProbeResult one = Probe(last, 1);
    TakeEffect(&alone);
    ok = two.verdict == Verdict::loops && one.verdict == Verdict::loops && chained == alone;
  }
  Rollback();
  tsc_pending_ = false;
  logging_writes_ = false;
  Uc().hook_del(uc_, hook);
  if (!ok) {
    quiet_ = key;
    return;
  }
  if (known == nullptr) {
    known = &known_[known_next_++ % 4];
    known->key = key;
  }
  known->rounds = last;
  jump_rounds_ = last;
}

// A counter's answer at a platform time no earlier than its last read, without reading it.
bool GuestCpu::CounterAt(RoundEvent::Kind kind, uint32_t where, uint64_t at_ns, uint64_t *answer) {
  if (kind == RoundEvent::Kind::tsc) {
    *answer = machine_->Clock().TscAt(at_ns);
    return true;
  }
  const uint16_t port = static_cast<uint16_t>(where);
  const Buses::Mapping *m = machine_->Buses().FindIo(port);
  uint32_t value = 0;
  uint64_t hz = 0;
  if (m == nullptr || !m->device->IoCounterAt(port, static_cast<uint8_t>(where >> 16), at_ns, &value, &hz))
    return false;
  *answer = value;
  return true;
}

// The snapshot's pause has been charged: the rounds found go by at once, as one line of the trace, and
// their reads count as made. A jump past the run's time limit is not made: the loop is stepped.
void GuestCpu::JumpNow() {
  const uint64_t rounds = jump_rounds_;
  jump_rounds_ = 0;
  quiet_ = RoundKey();
  Clock &clock = machine_->Clock();
  if (!clock.Jump(rounds * round_ns_, clock.NowNs() + (rounds + 2) * round_ns_)) return;
  Clock::RoundPrimitive round[RoundWatch::kLongestRound];
  uint32_t length = 0;
  for (uint32_t i = 0; i + 1 < round_length_; ++i) {
    const RoundEvent &e = round_[i];
    if (e.kind == RoundEvent::Kind::tsc) {
      round[length++] = {Clock::Prim::tsc, 8, 0};
      continue;
    }
    const uint16_t port = static_cast<uint16_t>(e.where);
    round[length++] = {Clock::Prim::io_read, static_cast<uint8_t>(e.where >> 16), port};
    const Buses::Mapping *m = machine_->Buses().FindIo(port);
    machine_->Buses().CountAccess(m != nullptr ? m->index : -1, false, rounds);
  }
  machine_->Recorder().LogSkip({clock.NowNs(), rounds, round, length});
}

}  // namespace sim
