// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Machine.h"
#include "PlainMemory.h"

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

bool IsPciPort(uint16_t port) { return port >= 0xCF8 && port <= 0xCFF; }

}  // namespace

Machine *Machine::Current() { return gCurrentMachine; }

Machine::Machine(MachineConfig config, const BoardFactory &board)
    : config_(std::move(config)),
      clock_(config_.tsc_hz, config_.spin_limit_ns, config_.spin_hints, config_.clock_mode),
      memory_(config_.cursor, config_.screen_rows),
      faults_(config_.faults),
      recorder_({config_.record_accesses, config_.access_log_limit, config_.trace, this, &clock_}) {
  for (const auto &[offset, bytes] : config_.nvram) memory_.WriteNvram(offset, bytes);

  previous_machine_ = gCurrentMachine;
  gCurrentMachine = this;
  previous_cpu_ = host::CurrentCpu();
  host::SetCurrentCpu(this);

  if (board) board_ = board({*this, config_, buses_, memory_, faults_, recorder_, clock_});
}

Machine::~Machine() {
  board_.reset();  // its PPIs and listeners may still talk to the machine while they go
  host::SetCurrentCpu(previous_cpu_);
  gCurrentMachine = previous_machine_;
}

// ---------------------------------------------------------------- running

EFI_STATUS Machine::Boot() {
  const ModuleEntry entry = config_.module_entry;
  if ((entry == nullptr && config_.module == nullptr) || board_ == nullptr) {
    last_outcome_ = {Outcome::completed, entry == nullptr ? "no module linked" : "no board"};
    entry_status_ = EFI_NOT_FOUND;
    return entry_status_;
  }
  EFI_STATUS status = EFI_ABORTED;
  CONST EFI_PEI_SERVICES **services = board_->PeiServices();
  auto dispatch = [&] {
    status = config_.module != nullptr ? config_.module->Entry(config_.file_handle, services)
                                       : entry(config_.file_handle, services);
  };
  // One captured reference fits in the std::function itself: a run allocates nothing.
  Outcome outcome = RunModuleCode([&dispatch] { dispatch(); });
  entry_status_ = outcome.kind == Outcome::completed ? status : EFI_ABORTED;
  return entry_status_;
}

SendRecord Machine::Send(uint16_t type, uint16_t length, const void *data) {
  SendRecord record{type, length, false, EFI_NOT_FOUND, 0, 0, {}};
  if (board_ == nullptr) return record;
  uint32_t reads_before = board_->HandshakeReads();
  uint64_t start = clock_.NowNs();
  auto consumer = [&] {
    // A consumer PEIM: find the log PPI through the services table and call its one member.
    CONST EFI_PEI_SERVICES **services = board_->PeiServices();
    VOID *interface = nullptr;
    record.status = (*services)->LocatePpi(services, &kLogKelPpiGuid, 0, nullptr, &interface);
    if (EFI_ERROR(record.status) || interface == nullptr) return;
    record.located = true;
    const auto *ppi = static_cast<const LOG_KEL_PPI *>(interface);
    record.status = config_.module != nullptr ? config_.module->CricSend(ppi, type, length, data)
                                              : ppi->CricSend(type, length, data);
  };
  record.outcome = RunModuleCode([&consumer] { consumer(); });
  record.polls = board_->HandshakeReads() - reads_before;
  record.duration_ns = clock_.NowNs() - start;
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
  clock_.EndSpin();
  clock_.Disturb();
  // The time limit is per run of module code: a scenario of many healthy sends never adds up to a hang.
  const uint64_t outer_deadline = clock_.HangDeadline();
  if (outer == nullptr) clock_.LimitRun(config_.hang_limit_ns);
  // Module frames hold nothing to destroy, so a dead loop or hang unwinds straight back here.
  if (setjmp(frame) == 0) {
    fn();
    result.text = "completed";
  } else {
    result = abort_outcome_;
  }
  run_frame_ = outer;
  if (outer == nullptr) {
    // A run that stopped inside a delay never ends it.
    delay_.Abandon();
    clock_.HoldSteps(false);
  }
  clock_.SetHangDeadline(outer_deadline);
  clock_.EndSpin();
  clock_.Disturb();
  host::SetCurrentCpu(previous);
  gCurrentMachine = previous_machine;
  last_outcome_ = result;
  return result;
}

void Machine::AbortRun(Outcome::Kind kind, const char *what) {
  char text[400];
  std::snprintf(text, sizeof(text), "%s at t=%" PRIu64 " us", what, clock_.NowNs() / 1000);
  if (run_frame_ == nullptr) {
    std::fprintf(stderr, "logkel-sim: %s outside a run; stopping\n", text);
    std::abort();
  }
  abort_outcome_.kind = kind;
  abort_outcome_.text = text;
  std::longjmp(*run_frame_, 1);
}

bool Machine::Guard(void (*fn)(void *), void *context) {
  std::jmp_buf frame;
  std::jmp_buf *const outer = run_frame_;
  run_frame_ = &frame;
  if (setjmp(frame) == 0) {
    fn(context);
    run_frame_ = outer;
    return true;
  }
  run_frame_ = outer;
  return false;
}

void Machine::RethrowAbort() {
  if (run_frame_ == nullptr) {
    std::fprintf(stderr, "logkel-sim: %s outside a run; stopping\n", abort_outcome_.text.c_str());
    std::abort();
  }
  std::longjmp(*run_frame_, 1);
}

// ---------------------------------------------------------------- clock

// Out of line and cold: the polling path stays small.
__attribute__((noinline, cold)) void Machine::AbortHung() {
  char what[80];
  clock_.DescribeHang(what, sizeof(what));
  AbortRun(Outcome::hung, what);
}

// Always inline: every primitive passes here, and a call costs as much as the charge on IA32.
__attribute__((always_inline)) inline void Machine::Charge(Prim prim, uint32_t key, uint64_t base_cost_ns) {
  if (clock_.Charge(prim, key, base_cost_ns) && run_frame_ != nullptr) AbortHung();
}

__attribute__((noinline, cold)) void Machine::ReportSkip() {
  Clock::RoundPrimitive round[Clock::kLongestCycle];
  uint32_t length = 0;
  const uint64_t rounds = clock_.TakeSkip(round, &length);
  recorder_.LogSkip({clock_.NowNs(), rounds, round, length});
  for (uint32_t i = 0; i < length; ++i) {
    const Clock::RoundPrimitive &p = round[i];
    const bool write = p.prim == Prim::io_write || p.prim == Prim::mmio_write;
    if (p.prim == Prim::io_read || p.prim == Prim::io_write) {
      const Mapping *m = buses_.FindIo(static_cast<uint16_t>(p.key));
      buses_.CountAccess(m != nullptr ? m->index : -1, write, rounds);
    } else if (p.prim == Prim::mmio_read || p.prim == Prim::mmio_write) {
      const Mapping *m = buses_.FindMmio(p.key);
      buses_.CountAccess(m != nullptr ? m->index : -1, write, rounds);
    }
  }
}

void Machine::BeginDelay(uint32_t amount, uint32_t divisor) {
  if (clock_.Mode() == ClockMode::step) return;
  delay_.Begin(amount, divisor);
  clock_.HoldSteps(true);
}

void Machine::EndDelay() {
  if (clock_.Mode() == ClockMode::step) return;
  delay_.End();
  clock_.HoldSteps(false);
}

UINT64 Machine::ReadTsc() {
  if (__builtin_expect(delay_.On(), 0)) delay_.BeforeRead(Prim::tsc, 0);
  Charge(Prim::tsc, 0, kTscNs);
  const UINT64 counts = clock_.TscCounts();
  if (__builtin_expect(delay_.On(), 0)) delay_.TscAnswer(counts);
  if (clock_.Noting()) {
    clock_.Note(8, static_cast<uint32_t>(counts), 0);
    if (clock_.Skipped()) ReportSkip();
  }
  return counts;
}

void Machine::Pause() {
  // Neutral inside a poll: a pause between two reads of the same thing is still the same poll.
  if (clock_.Pass(kPauseNs) && run_frame_ != nullptr) AbortHung();
  if (__builtin_expect(delay_.On(), 0)) delay_.AfterPause();
}

void Machine::ReadIdtr(IA32_DESCRIPTOR *Idtr) {
  if (delay_.On()) delay_.Other();
  Charge(Prim::other, 0, kOtherNs);
  *Idtr = idtr_;
  if (clock_.Noting()) {
    clock_.Note(6, static_cast<uint32_t>(Idtr->Base), 0);
    if (clock_.Skipped()) ReportSkip();
  }
}

BOOLEAN Machine::InterruptsEnabled() {
  if (delay_.On()) delay_.Other();
  Charge(Prim::other, 1, kOtherNs);
  // The flag changes only when module code sets it.
  if (clock_.Noting()) {
    clock_.Note(1, interrupts_, Clock::kForever);
    if (clock_.Skipped()) ReportSkip();
  }
  return interrupts_ ? TRUE : FALSE;
}

void Machine::SetInterruptFlag(BOOLEAN Enabled) {
  if (delay_.On()) delay_.Other();
  Charge(Prim::other, 2, kOtherNs);
  interrupts_ = Enabled != FALSE;
  if (clock_.Noting()) {
    clock_.Note(1, interrupts_, Clock::kForever);
    if (clock_.Skipped()) ReportSkip();
  }
}

void Machine::Breakpoint() {
  if (delay_.On()) delay_.Other();
  Charge(Prim::other, 3, kBreakpointNs);
  recorder_.RecordBreakpoint(clock_.NowNs());
}

// The module enters the dead loop only after an assertion has been reported, so name the one reported last.
// The text is built on the stack: the longjmp below would skip a heap string's destructor.
void Machine::DeadLoop() {
  char what[300] = "dead loop";
  if (!recorder_.Assertions().empty()) {
    const AssertionRecord &a = recorder_.Assertions().back();
    std::snprintf(what, sizeof(what), "dead loop after assertion \"%s\" (%s:%u)", a.expression.c_str(), a.file.c_str(),
                  static_cast<unsigned>(a.line));
  }
  AbortRun(Outcome::dead_loop, what);
}

// ---------------------------------------------------------------- buses

UINT32 Machine::IoRead(UINT16 Port, UINT8 Width) {
  const uint32_t key = uint32_t{Port} | uint32_t{Width} << 16;
  const bool watched = __builtin_expect(delay_.On(), 0);
  if (watched) delay_.BeforeRead(Prim::io_read, key);
  const Mapping *m = buses_.FindIo(Port);
  Charge(Prim::io_read, key, IsPciPort(Port) ? kPciPortNs : kPortIoNs);
  const int device = m != nullptr ? m->index : -1;
  const uint32_t value = m != nullptr ? m->device->IoRead(Port, Width) & FloatingValue(Width) : FloatingValue(Width);
  buses_.CountAccess(device, false);
  // The record is built only for whoever takes it: the watch of a delay, the logs or the trace.
  if (watched || recorder_.LogsAccesses()) {
    const PortAccess access{clock_.NowNs(), Port, Width, false, value, device};
    if (!watched || !delay_.PortAnswer(access)) recorder_.LogPort(access);
  }
  if (clock_.Noting()) {
    clock_.Note(Width, value, m != nullptr ? m->device->IoSteadyUntil(Port, Width, false) : Clock::kForever);
    if (clock_.Skipped()) ReportSkip();
  }
  return value;
}

void Machine::IoWrite(UINT16 Port, UINT8 Width, UINT32 Value) {
  if (delay_.On()) delay_.Other();
  Charge(Prim::io_write, Port, IsPciPort(Port) ? kPciPortNs : kPortIoNs);
  Value &= FloatingValue(Width);
  const Mapping *m = buses_.FindIo(Port);
  const int device = m != nullptr ? m->index : -1;
  buses_.CountAccess(device, true);
  if (recorder_.LogsAccesses()) recorder_.LogPort({clock_.NowNs(), Port, Width, true, Value, device});
  if (m != nullptr) m->device->IoWrite(Port, Width, Value);
  if (clock_.Noting()) {
    clock_.Note(Width, Value, m != nullptr ? m->device->IoSteadyUntil(Port, Width, true) : Clock::kForever);
    if (clock_.Skipped()) ReportSkip();
  }
  clock_.EndSpin();
}

UINT32 Machine::MmioRead(UINTN Address, UINT8 Width) {
  if (delay_.On()) delay_.Other();
  Charge(Prim::mmio_read, Address, kMmioNs);
  const Mapping *m = buses_.FindMmio(Address);
  uint32_t value = 0;
  if (m != nullptr) {
    value = m->device->MmioRead(Address, Width) & FloatingValue(Width);
  } else {
    value = LoadPlainMemory(uintptr_t{Address}, Width);
  }
  int device = m != nullptr ? m->index : -1;
  buses_.CountAccess(device, false);
  if (recorder_.LogsAccesses()) recorder_.LogMmio({clock_.NowNs(), Address, Width, false, value, device});
  // Memory that no device claims changes only by stores.
  if (clock_.Noting()) {
    clock_.Note(Width, value, m != nullptr ? m->device->MmioSteadyUntil(Address, Width, false) : Clock::kForever);
    if (clock_.Skipped()) ReportSkip();
  }
  return value;
}

void Machine::MmioWrite(UINTN Address, UINT8 Width, UINT32 Value) {
  if (delay_.On()) delay_.Other();
  Charge(Prim::mmio_write, Address, kMmioNs);
  // The store is also the NVRAM device's window and plain memory at its own addresses.
  if (Address - memory_.NvramAddress() < kNvramSize) memory_.NoteNvramWrite(Address - memory_.NvramAddress(), Width);
  Value &= FloatingValue(Width);
  const Mapping *m = buses_.FindMmio(Address);
  int device = m != nullptr ? m->index : -1;
  buses_.CountAccess(device, true);
  if (recorder_.LogsAccesses()) recorder_.LogMmio({clock_.NowNs(), Address, Width, true, Value, device});
  if (m != nullptr) {
    m->device->MmioWrite(Address, Width, Value);
  } else {
    StorePlainMemory(uintptr_t{Address}, Width, Value);
  }
  if (clock_.Noting()) {
    clock_.Note(Width, Value, m != nullptr ? m->device->MmioSteadyUntil(Address, Width, true) : Clock::kForever);
    if (clock_.Skipped()) ReportSkip();
  }
  clock_.EndSpin();
}

// ---------------------------------------------------------------- state and records

void Machine::ClearLogs() {
  recorder_.Clear();
  buses_.ClearStatistics();
  if (board_) board_->ClearLogs();
}

}  // namespace sim
