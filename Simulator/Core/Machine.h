// The simulated platform that module code runs on: the CPU and clock, composed with its buses
// (Bus.h), memory (MemoryMap.h), fault rules (Faults.h) and records (Recorder.h), the board it is given
// that brings the devices, the PEI Foundation and the PPIs (Board.h), and a consumer module that sends
// through the log PPI. Callers reach the parts themselves (Memory(), Recorder(), ...). One Machine at a
// time per thread: the VGA window is process-wide.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_CORE_MACHINE_H_
#define SIMULATOR_CORE_MACHINE_H_

#include <csetjmp>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <HostCpu.h>
#include <Pi/PiPeiCis.h>

#include "Board.h"
#include "Bus.h"
#include "Clock.h"
#include "DelayWatch.h"
#include "Device.h"
#include "FaultPoint.h"
#include "Faults.h"
#include "Format.h"
#include "MemoryMap.h"
#include "ModuleCode.h"
#include "Pci.h"
#include "Rate.h"
#include "Recorder.h"
#include "Records.h"

namespace sim {

using ModuleEntry = EFI_STATUS(EFIAPI *)(EFI_PEI_FILE_HANDLE, CONST EFI_PEI_SERVICES **);

struct MachineConfig {
  uint16_t cursor = 0x0190;                        // word at 0xBFFD2 when the machine starts
  std::vector<std::string> screen_rows;            // initial text of rows 0.., attribute 0x07
  std::map<uint32_t, std::vector<uint8_t>> nvram;  // initial NVRAM bytes by offset

  std::vector<FaultRule> faults;  // the rules at the start; Machine::Faults() holds them from then on

  // The recording DebugLib instance: messages with (level & mask) != 0 are kept; after an assertion
  // 0 continues, 2 takes a breakpoint and continues, anything else dead-loops. A board may mirror them
  // where the module's own DebugLib reads its settings.
  uint32_t debug_print_mask = 0xFFFFFFFFu;
  uint32_t assert_action = 0;

  bool record_accesses = true;  // port / MMIO access logs (the per-device counters always run)
  // Entries the two access logs keep together (about 24 bytes each); later accesses are only counted
  // (DroppedAccesses), so a slow UART polled for minutes cannot fill the memory.
  uint32_t access_log_limit = 4'000'000;
  TraceSink *trace = nullptr;  // not owned; sees every access whether or not the logs keep it
  // Platform time one run of module code (the boot, or one send) may take before it is aborted as hung.
  uint64_t hang_limit_ns = 120'000'000'000ull;
  uint64_t spin_limit_ns = 10'000'000'000ull;  // one polling loop longer than this is a hang
  uint64_t tsc_hz = 2'400'000'000ull;
  ClockMode clock_mode = ClockMode::exact;

  std::vector<SpinHint> spin_hints;  // from an earlier machine's SpinHints(); empty: learn from scratch

  // What Boot() dispatches: the program's linked module (its _ModuleEntryPoint), or code the machine
  // runs instead (not owned; a built image on an emulated CPU). Neither: Boot() finds no module.
  ModuleEntry module_entry = nullptr;
  ModuleCode *module = nullptr;
  EFI_PEI_FILE_HANDLE file_handle = reinterpret_cast<EFI_PEI_FILE_HANDLE>(0x00FF0000u);
};

class Machine final : public host::HostCpu {
 public:
  // board: what the machine carries beyond its CPU, buses and memory; an empty one gives a bare machine.
  Machine(MachineConfig config, const BoardFactory &board);
  ~Machine();
  Machine(const Machine &) = delete;
  Machine &operator=(const Machine &) = delete;

  // The Machine of this thread, or null. Only for calls that carry no This or services pointer to find
  // theirs: the recording library instances, the PCD PPI's members and the few PEI services without one
  // (the seam's primitives reach the machine as host::CurrentCpu()).
  static Machine *Current();

  const MachineConfig &Config() const { return config_; }

  // --- running module code ---
  // Dispatches the module: _ModuleEntryPoint(FileHandle, &cell). Records EntryStatus().
  EFI_STATUS Boot();
  EFI_STATUS EntryStatus() const { return entry_status_; }
  // The consumer module: LocatePpi(gLogKelPpiGuid, 0) then CricSend through the interface.
  SendRecord Send(uint16_t type, uint16_t length, const void *data);
  SendRecord Send(uint16_t type, const std::vector<uint8_t> &data);
  // Runs fn as module code: sets this CPU current and turns a dead loop or hang into an outcome.
  Outcome RunModuleCode(const std::function<void()> &fn);
  const Outcome &LastOutcome() const { return last_outcome_; }
  [[noreturn]] void AbortRun(Outcome::Kind kind, const char *what);
  // For code that may not be unwound through (an emulator's callbacks): runs fn, and when it ends the run
  // (a hang, a dead loop) returns false instead; RethrowAbort then ends the run with that outcome.
  bool Guard(void (*fn)(void *), void *context);
  [[noreturn]] void RethrowAbort();

  // --- the parts ---
  sim::MemoryMap &Memory() { return memory_; }
  const sim::MemoryMap &Memory() const { return memory_; }
  sim::Clock &Clock() { return clock_; }
  const sim::Clock &Clock() const { return clock_; }
  sim::Buses &Buses() { return buses_; }
  const sim::Buses &Buses() const { return buses_; }
  sim::Recorder &Recorder() { return recorder_; }
  const sim::Recorder &Recorder() const { return recorder_; }
  FaultRules &Faults() { return faults_; }
  Board *GetBoard() const { return board_.get(); }  // null on a bare machine

  void ClearLogs();  // drops every record of the machine and its board; platform state stays
  // What the CPU's IDTR holds: the PEI Foundation loads it, as a PEI core does before it calls a PEIM.
  void LoadIdtr(uint32_t base, uint16_t limit) { idtr_ = {limit, base}; }

  // Device memory as an emulated CPU sees every load and store: whether an access there is plain memory
  // (a window onto a store, which the seam sees as plain loads) or a register.
  bool MmioIsMemory(uint32_t address, uint8_t width) const {
    const Mapping *m = buses_.FindMmio(address);
    return m == nullptr || m->device->MmioIsMemory(address, width);
  }
  // A plain store the machine did not make itself (an emulated CPU's), kept track of like its own.
  void NoteMemoryWrite(uint32_t address, uint32_t count) {
    if (address - memory_.NvramAddress() < kNvramSize) memory_.NoteNvramWrite(address - memory_.NvramAddress(), count);
  }

  // A delay of amount / divisor ms starts or ends in the linked module, as its library boundary tells
  // (Simulator/Pei/DelayBoundary.cpp): the clock computes where its loops end (DelayWatch).
  void BeginDelay(uint32_t amount, uint32_t divisor);
  void EndDelay();

  // --- host::HostCpu ---
  UINT32 IoRead(UINT16 Port, UINT8 Width) override;
  void IoWrite(UINT16 Port, UINT8 Width, UINT32 Value) override;
  UINT32 MmioRead(UINTN Address, UINT8 Width) override;
  void MmioWrite(UINTN Address, UINT8 Width, UINT32 Value) override;
  UINT64 ReadTsc() override;
  void ReadIdtr(IA32_DESCRIPTOR *Idtr) override;
  BOOLEAN InterruptsEnabled() override;
  void SetInterruptFlag(BOOLEAN Enabled) override;
  void Pause() override;
  void Breakpoint() override;
  [[noreturn]] void DeadLoop() override;

 private:
  using Mapping = sim::Buses::Mapping;
  using Prim = sim::Clock::Prim;

  // Charges one primitive to the clock and ends a run that passed its guards as hung.
  void Charge(Prim prim, uint32_t key, uint64_t base_cost_ns);
  [[noreturn]] void AbortHung();
  // Rounds the clock skipped on a Note: the trace's line, and their accesses counted as made.
  void ReportSkip();

  MachineConfig config_;
  sim::Clock clock_;
  bool interrupts_ = false;
  EFI_STATUS entry_status_ = EFI_NOT_STARTED;

  // Run unwinding: the innermost RunModuleCode frame.
  std::jmp_buf *run_frame_ = nullptr;
  Outcome abort_outcome_;
  Outcome last_outcome_;
  host::HostCpu *previous_cpu_ = nullptr;
  Machine *previous_machine_ = nullptr;

  IA32_DESCRIPTOR idtr_{};

  // The parts, in the order they are built; the board goes first when the machine does.
  sim::MemoryMap memory_;
  sim::Buses buses_;
  FaultRules faults_;
  sim::Recorder recorder_;
  DelayWatch delay_{*this, clock_};
  std::unique_ptr<Board> board_;
};

}  // namespace sim

#endif
