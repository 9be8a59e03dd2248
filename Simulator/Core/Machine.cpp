// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Machine.h"

#include <algorithm>
#include <string_view>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <Ppi/LogKel.h>

namespace sim {

namespace {

thread_local Machine *gCurrentMachine = nullptr;

// What the consumer module looks for.
constexpr EFI_GUID kLogKelPpiGuid = LOG_KEL_PPI_GUID;

// Modeled cost of each primitive in platform time.
constexpr uint64_t kPortIoNs = 1000;
constexpr uint64_t kPciPortNs = 200;
constexpr uint64_t kMmioNs = 200;
constexpr uint64_t kTscNs = 20;
constexpr uint64_t kPauseNs = 40;
constexpr uint64_t kOtherNs = 10;
constexpr uint64_t kBreakpointNs = 1000;
// A repeated poll costs at most this fraction of the time spent in that poll so far, which bounds the
// overshoot of any wait to about 1.6 %.
constexpr uint64_t kSpinCapDivisor = 64;
// A poll of a kind that has run before (a delay loop runs the same length again and again) takes
// steps of up to 1/8 of its time so far, and at least 1/128 of the expected length, until 63/64 of
// that length; from there to 1/16 beyond it the fine steps keep the end accurate to 1/64. A poll
// that ends elsewhere than the last one is accurate to 1/8, or to 1/128 of the last length.
constexpr uint64_t kSpinCoarseDivisor = 8;

bool IsPciPort(uint16_t port) { return port >= 0xCF8 && port <= 0xCFF; }

}  // namespace

Machine *Machine::Current() { return gCurrentMachine; }

Machine::Machine(MachineConfig config)
    : config_(std::move(config)),
      tsc_clock_(config_.tsc_hz),
      memory_(config_.cursor, config_.screen_rows),
      faults_(config_.faults),
      recorder_({config_.record_accesses, config_.access_log_limit, config_.trace, this}) {
  for (size_t i = 0; i < config_.spin_hints.size() && i < 4; ++i) {
    const SpinHint &h = config_.spin_hints[i];
    spin_memory_[i] = {static_cast<Prim>(h.kind), h.key, h.length_ns};
  }
  for (const auto &[offset, bytes] : config_.nvram) WriteNvram(offset, bytes);

  previous_machine_ = gCurrentMachine;
  gCurrentMachine = this;
  previous_cpu_ = host::CurrentCpu();
  host::SetCurrentCpu(this);

  BoardFactory make_board = config_.board != nullptr ? config_.board : LinkedBoard();
  if (make_board != nullptr) board_.reset(make_board({*this, config_, buses_, memory_, faults_, recorder_}));
}

Machine::~Machine() {
  board_.reset();  // its PPIs and listeners may still talk to the machine while they go
  host::SetCurrentCpu(previous_cpu_);
  gCurrentMachine = previous_machine_;
}

// ---------------------------------------------------------------- running

EFI_STATUS Machine::Boot() {
  ModuleEntry entry = config_.module_entry != nullptr ? config_.module_entry : LinkedModuleEntry();
  if (entry == nullptr || board_ == nullptr) {
    last_outcome_ = {Outcome::completed, entry == nullptr ? "no module linked" : "no board"};
    entry_status_ = EFI_NOT_FOUND;
    return entry_status_;
  }
  EFI_STATUS status = EFI_ABORTED;
  Outcome outcome = RunModuleCode([&] { status = entry(config_.file_handle, PeiServices()); });
  booted_ = true;
  entry_status_ = outcome.kind == Outcome::completed ? status : EFI_ABORTED;
  return entry_status_;
}

SendRecord Machine::Send(uint16_t type, uint16_t length, const void *data) {
  SendRecord record{type, length, false, EFI_NOT_FOUND, 0, 0, {}};
  if (board_ == nullptr) return record;
  uint32_t reads_before = CricGpoReads();
  uint64_t start = now_ns_;
  record.outcome = RunModuleCode([&] {
    // A consumer PEIM: find the log PPI through the services table and call its one member.
    CONST EFI_PEI_SERVICES **services = PeiServices();
    VOID *interface = nullptr;
    record.status = (*services)->LocatePpi(services, &kLogKelPpiGuid, 0, nullptr, &interface);
    if (EFI_ERROR(record.status) || interface == nullptr) return;
    record.located = true;
    record.status = static_cast<const LOG_KEL_PPI *>(interface)->CricSend(type, length, data);
  });
  record.polls = CricGpoReads() - reads_before;
  record.duration_ns = now_ns_ - start;
  recorder_.RecordSend(record);
  return record;
}

SendRecord Machine::Send(uint16_t type, const std::vector<uint8_t> &data) {
  return Send(type, static_cast<uint16_t>(data.size()), data.data());
}

Outcome Machine::RunModuleCode(const std::function<void()> &fn) {
  std::jmp_buf frame;
  std::jmp_buf *const outer = run_frame_;
  host::HostCpu *const previous = host::CurrentCpu();
  Machine *const previous_machine = gCurrentMachine;
  Outcome result;
  host::SetCurrentCpu(this);
  gCurrentMachine = this;
  run_frame_ = &frame;
  spin_prim_ = Prim::none;
  // The time limit is per run of module code: a scenario of many healthy sends never adds up to a hang.
  const uint64_t outer_deadline = hang_deadline_ns_;
  if (outer == nullptr) {
    hang_deadline_ns_ = config_.hang_limit_ns > ~0ull - now_ns_ ? ~0ull : now_ns_ + config_.hang_limit_ns;
  }
  // Module frames hold nothing to destroy, so a dead loop or hang unwinds straight back here.
  if (setjmp(frame) == 0) {
    fn();
    result.text = "completed";
  } else {
    result = abort_outcome_;
  }
  run_frame_ = outer;
  hang_deadline_ns_ = outer_deadline;
  spin_prim_ = Prim::none;
  host::SetCurrentCpu(previous);
  gCurrentMachine = previous_machine;
  last_outcome_ = result;
  return result;
}

void Machine::AbortRun(Outcome::Kind kind, const char *what) {
  char text[400];
  std::snprintf(text, sizeof(text), "%s at t=%" PRIu64 " us", what, now_ns_ / 1000);
  if (run_frame_ == nullptr) {
    std::fprintf(stderr, "logkel-sim: %s outside a run; stopping\n", text);
    std::abort();
  }
  abort_outcome_.kind = kind;
  abort_outcome_.text = text;
  std::longjmp(*run_frame_, 1);
}

// ---------------------------------------------------------------- clock

// Out of line and cold: the polling path stays small.
__attribute__((noinline, cold)) void Machine::AbortHung() {
  char what[80];
  if (now_ns_ > hang_deadline_ns_) {
    std::snprintf(what, sizeof(what), "hung: platform time limit passed");
  } else if (spin_prim_ == Prim::io_read) {
    std::snprintf(what, sizeof(what), "hung: polling port 0x%X", static_cast<unsigned>(spin_key_ & 0xFFFF));
  } else if (spin_prim_ == Prim::mmio_read) {
    std::snprintf(what, sizeof(what), "hung: polling MMIO 0x%08X", static_cast<unsigned>(spin_key_));
  } else {
    std::snprintf(what, sizeof(what), "hung: spinning on the TSC");
  }
  AbortRun(Outcome::hung, what);
}

std::vector<SpinHint> Machine::SpinHints() const {
  std::vector<SpinHint> hints;
  for (const SpinMemory &m : spin_memory_) {
    if (m.prim != Prim::none) hints.push_back({static_cast<uint32_t>(m.prim), m.key, m.length_ns});
  }
  return hints;
}

__attribute__((noinline)) void Machine::StartSpin(Prim prim, uint32_t key, uint64_t base_cost_ns) {
  if (spin_count_ > 1 && spin_prim_ != Prim::none) {
    SpinMemory *slot = nullptr;
    for (SpinMemory &m : spin_memory_) slot = (m.prim == spin_prim_ && m.key == spin_key_) ? &m : slot;
    if (slot == nullptr) slot = &spin_memory_[spin_memory_next_++ % 4];
    *slot = {spin_prim_, spin_key_, now_ns_ - spin_start_ns_};
  }
  uint64_t expect = 0;
  // Only reads and the TSC are ever polled.
  if (prim == Prim::tsc || prim == Prim::io_read || prim == Prim::mmio_read) {
    for (const SpinMemory &m : spin_memory_) {
      if (m.prim == prim && m.key == key) expect = m.length_ns;
    }
  }
  spin_prim_ = prim;
  spin_key_ = key;
  spin_start_ns_ = now_ns_;
  spin_cost_ns_ = base_cost_ns;
  spin_count_ = 1;
  if (expect == 0) {
    spin_fine_from_ns_ = 0;
    spin_fine_until_ns_ = UINT64_MAX;
    spin_floor_ns_ = 0;
  } else {
    spin_fine_from_ns_ = now_ns_ + expect - expect / 64;
    spin_fine_until_ns_ = now_ns_ + expect + expect / 16;
    spin_floor_ns_ = expect / 128;
  }
  spin_deadline_ns_ = std::min(hang_deadline_ns_, now_ns_ + config_.spin_limit_ns);
}

inline void Machine::Charge(Prim prim, uint32_t key, uint64_t base_cost_ns) {
  if (prim == spin_prim_ && key == spin_key_) {
    ++spin_count_;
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
    if (__builtin_expect(run_frame_ != nullptr && now_ns_ > spin_deadline_ns_, 0)) AbortHung();
  } else {
    StartSpin(prim, key, base_cost_ns);
    now_ns_ += base_cost_ns;
    if (__builtin_expect(run_frame_ != nullptr && now_ns_ > hang_deadline_ns_, 0)) AbortHung();
  }
}

UINT64 Machine::ReadTsc() {
  Charge(Prim::tsc, 0, kTscNs);
  return tsc_clock_.Counts(now_ns_);
}

void Machine::Pause() {
  // Neutral inside a poll: a pause between two reads of the same thing is still the same poll.
  now_ns_ += kPauseNs;
  if (__builtin_expect(run_frame_ != nullptr && now_ns_ > hang_deadline_ns_, 0)) AbortHung();
}

void Machine::ReadIdtr(IA32_DESCRIPTOR *Idtr) {
  Charge(Prim::other, 0, kOtherNs);
  *Idtr = idtr_;
}

BOOLEAN Machine::InterruptsEnabled() {
  Charge(Prim::other, 1, kOtherNs);
  return interrupts_ ? TRUE : FALSE;
}

void Machine::SetInterruptFlag(BOOLEAN Enabled) {
  Charge(Prim::other, 2, kOtherNs);
  interrupts_ = Enabled != FALSE;
}

void Machine::Breakpoint() {
  Charge(Prim::other, 3, kBreakpointNs);
  recorder_.RecordBreakpoint(now_ns_);
}

// The module enters the dead loop only after an assertion has been reported, so name the one reported last.
// The text is built on the stack: the longjmp below would skip a heap string's destructor.
void Machine::DeadLoop() {
  char what[300] = "dead loop";
  if (!Assertions().empty()) {
    const AssertionRecord &a = Assertions().back();
    std::snprintf(what, sizeof(what), "dead loop after assertion \"%s\" (%s:%u)", a.expression.c_str(),
                  a.file.c_str(), static_cast<unsigned>(a.line));
  }
  AbortRun(Outcome::dead_loop, what);
}

// ---------------------------------------------------------------- buses

UINT32 Machine::IoRead(UINT16 Port, UINT8 Width) {
  Charge(Prim::io_read, uint32_t{Port} | uint32_t{Width} << 16, IsPciPort(Port) ? kPciPortNs : kPortIoNs);
  const Mapping *m = FindIo(Port);
  uint32_t value = m != nullptr ? m->device->IoRead(Port, Width) & FloatingValue(Width) : FloatingValue(Width);
  int device = m != nullptr ? m->index : -1;
  CountAccess(device, false);
  LogPort({now_ns_, Port, Width, false, value, device});
  return value;
}

void Machine::IoWrite(UINT16 Port, UINT8 Width, UINT32 Value) {
  Charge(Prim::io_write, Port, IsPciPort(Port) ? kPciPortNs : kPortIoNs);
  spin_prim_ = Prim::none;  // a write is never part of a poll
  Value &= FloatingValue(Width);
  const Mapping *m = FindIo(Port);
  int device = m != nullptr ? m->index : -1;
  CountAccess(device, true);
  LogPort({now_ns_, Port, Width, true, Value, device});
  if (m != nullptr) m->device->IoWrite(Port, Width, Value);
}

UINT32 Machine::MmioRead(UINTN Address, UINT8 Width) {
  Charge(Prim::mmio_read, Address, kMmioNs);
  const Mapping *m = FindMmio(Address);
  uint32_t value = 0;
  if (m != nullptr) {
    value = m->device->MmioRead(Address, Width) & FloatingValue(Width);
  } else {
    std::memcpy(&value, reinterpret_cast<const void *>(uintptr_t{Address}), Width);
  }
  int device = m != nullptr ? m->index : -1;
  CountAccess(device, false);
  LogMmio({now_ns_, Address, Width, false, value, device});
  return value;
}

void Machine::MmioWrite(UINTN Address, UINT8 Width, UINT32 Value) {
  Charge(Prim::mmio_write, Address, kMmioNs);
  spin_prim_ = Prim::none;
  Value &= FloatingValue(Width);
  const Mapping *m = FindMmio(Address);
  int device = m != nullptr ? m->index : -1;
  CountAccess(device, true);
  LogMmio({now_ns_, Address, Width, true, Value, device});
  if (m != nullptr) {
    m->device->MmioWrite(Address, Width, Value);
  } else {
    std::memcpy(reinterpret_cast<void *>(uintptr_t{Address}), &Value, Width);
  }
}

// ---------------------------------------------------------------- state and records

void Machine::ClearLogs() {
  recorder_.Clear();
  buses_.ClearStatistics();
}

}  // namespace sim

