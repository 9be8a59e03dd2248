// The simulated platform that module code runs on: the CPU and clock, composed with its buses
// (Bus.h), memory (MemoryMap.h), fault rules (Faults.h) and records (Recorder.h), the board that brings
// the devices, the PEI Foundation and the PPIs (Board.h), and a consumer module that sends through the
// log PPI. One Machine at a time per thread: the VGA window is process-wide.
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

// The module's _ModuleEntryPoint when the firmware is linked in (targets that link SimTestSupport or
// the app force it in), otherwise null.
ModuleEntry LinkedModuleEntry();

struct MpConfig {
  enum Ack { after_us, never, after_reads };
  Ack ack = after_us;
  uint64_t ack_after_us = 500;   // platform time from the raise to the clear
  uint32_t ack_after_reads = 0;  // reads that still see the GPO raised; the next one sees it clear
  uint32_t fail_read_at = 0;     // 1-based GPO read (over the machine's life) that fails; 0: none
  EFI_STATUS fail_read_status = EFI_DEVICE_ERROR;
};

struct MachineConfig {
  bool nvram_ppi = true;
  bool scan_chain_ppi = true;
  bool pcd_ppi = true;
  bool generic_bmc_notice = false;  // PcdUseGenericBmcNotice as the PCD PPI answers it

  uint16_t cursor = 0x0190;                        // word at 0xBFFD2 when the machine starts
  std::vector<std::string> screen_rows;            // initial text of rows 0.., attribute 0x07
  std::map<uint32_t, std::vector<uint8_t>> nvram;  // initial NVRAM bytes by offset

  MpConfig mp;
  std::vector<FaultRule> faults;  // the rules at the start; Machine::Faults() holds them from then on

  // The recording DebugLib instance: messages with (level & mask) != 0 are kept; after an assertion
  // 0 continues, 2 takes a breakpoint and continues, anything else dead-loops.
  uint32_t debug_print_mask = 0xFFFFFFFFu;
  uint32_t assert_action = 0;

  // The diagnostics devices (Simulator/Diagnostics/DiagnosticsDevices.h): the NVRAM device's window
  // ("mmio", "mmio-no-answer" or "absent"), the selector bytes written to NVRAM 0x274 (UART), 0x275
  // (debug level) and 0x427 (custom mask) at start unless `nvram` sets them, and the UARTs' speed.
  // assert_action is also the CMOS byte 0x80 that the module's own DebugLib reads.
  std::string nvram_window = "mmio";
  uint8_t uart = 1;
  uint8_t debug_level = 10;
  uint32_t custom_debug_mask = 0;
  uint32_t uart_baud = 115200;

  bool record_accesses = true;  // port / MMIO access logs (the per-device counters always run)
  // Entries the two access logs keep together (about 24 bytes each); later accesses are only counted
  // (DroppedAccesses), so a slow UART polled for minutes cannot fill the memory.
  uint32_t access_log_limit = 4'000'000;
  TraceSink *trace = nullptr;  // not owned; sees every access whether or not the logs keep it
  // Platform time one run of module code (the boot, or one send) may take before it is aborted as hung.
  uint64_t hang_limit_ns = 120'000'000'000ull;
  uint64_t spin_limit_ns = 10'000'000'000ull;  // one polling loop longer than this is a hang
  uint64_t tsc_hz = 2'400'000'000ull;

  // LPC bridge ACPI decode as firmware before the module left it (0 / clear: the timer programs it).
  uint16_t acpi_base = 0;
  bool acpi_enabled = false;
  // False: no function at 0:31.0, as on QEMU's pc machine; its registers and the timer port the delay
  // computes from them read all ones, so the PM timer never counts.
  bool lpc_bridge = true;

  std::vector<SpinHint> spin_hints;  // from an earlier machine's SpinHints(); empty: learn from scratch

  ModuleEntry module_entry = nullptr;  // null: LinkedModuleEntry()
  ModuleCode *module = nullptr;        // not owned; when set, the machine runs it instead of module_entry
  BoardFactory board = nullptr;        // null: LinkedBoard(), and without one a bare machine
  EFI_PEI_FILE_HANDLE file_handle = reinterpret_cast<EFI_PEI_FILE_HANDLE>(0x00FF0000u);
};

class Machine final : public host::HostCpu {
 public:
  explicit Machine(MachineConfig config = {});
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
  bool Booted() const { return booted_; }
  EFI_STATUS EntryStatus() const { return entry_status_; }
  // The consumer module: LocatePpi(gLogKelPpiGuid, 0) then CricSend through the interface.
  SendRecord Send(uint16_t type, uint16_t length, const void *data);
  SendRecord Send(uint16_t type, const std::vector<uint8_t> &data);
  // Runs fn as module code: sets this CPU current and turns a dead loop or hang into an outcome.
  Outcome RunModuleCode(const std::function<void()> &fn);
  const Outcome &LastOutcome() const { return last_outcome_; }

  Board *GetBoard() const { return board_.get(); }  // null on a bare machine

  // --- platform state ---
  // The non-const pointer counts as writing the whole store (MemoryMap::Nvram); writers that know their
  // range take NvramForWrite, devices that report their writes NvramForDevice.
  uint8_t *Nvram() { return memory_.Nvram(); }
  const uint8_t *Nvram() const { return memory_.Nvram(); }
  uint8_t *NvramForWrite(uint32_t offset, uint32_t count) { return memory_.NvramForWrite(offset, count); }
  uint8_t *NvramForDevice() { return memory_.NvramForDevice(); }
  void NoteNvramWrite(uint32_t offset, uint32_t count) { memory_.NoteNvramWrite(offset, count); }
  uint32_t NvramWrittenEnd() const { return memory_.NvramWrittenEnd(); }
  uint32_t NvramAddress() const { return memory_.NvramAddress(); }
  std::vector<uint8_t> NvramBytes(uint32_t offset, uint32_t count) const { return memory_.NvramBytes(offset, count); }
  void WriteNvram(uint32_t offset, const std::vector<uint8_t> &bytes) { memory_.WriteNvram(offset, bytes); }

  using VgaView = MemoryMap::VgaView;
  VgaView Vga() const { return memory_.Vga(); }
  std::string ScreenRow(int row) const { return memory_.ScreenRow(row); }

  uint64_t NowNs() const { return clock_.NowNs(); }
  std::vector<SpinHint> SpinHints() const { return clock_.SpinHints(); }
  void AdvanceNs(uint64_t ns) { clock_.Advance(ns); }

  // --- what happened (the recorder's records) ---
  const std::vector<StatusCodeRecord> &StatusCodes() const { return recorder_.StatusCodes(); }
  const std::vector<DebugMessage> &DebugLog() const { return recorder_.DebugLog(); }
  const std::vector<AssertionRecord> &Assertions() const { return recorder_.Assertions(); }
  const std::vector<uint8_t> &Serial() const { return recorder_.Serial(); }
  const std::vector<PortAccess> &PortLog() const { return recorder_.PortLog(); }
  const std::vector<MmioAccess> &MmioLog() const { return recorder_.MmioLog(); }
  uint64_t DroppedAccesses() const { return recorder_.DroppedAccesses(); }  // past access_log_limit
  const std::vector<PeiCall> &PeiCalls() const { return recorder_.PeiCalls(); }
  const std::vector<NvramPpiCall> &NvramPpiCalls() const { return recorder_.NvramPpiCalls(); }
  const std::vector<ScanChainCall> &ScanChainCalls() const { return recorder_.ScanChainCalls(); }
  const std::vector<MpMessage> &MpReceived() const { return recorder_.MpReceived(); }
  const std::vector<PcdQuery> &PcdQueries() const { return recorder_.PcdQueries(); }
  const std::vector<uint64_t> &Breakpoints() const { return recorder_.Breakpoints(); }  // platform times
  const std::vector<SendRecord> &Sends() const { return recorder_.Sends(); }
  // By device name; "unclaimed" for the rest.
  std::map<std::string, IoStats> IoStatistics() const { return buses_.IoStatistics(); }
  const std::vector<std::string> &DeviceNames() const { return buses_.DeviceNames(); }
  void ClearLogs();  // drops every record above; platform state stays

  std::vector<FaultRule> &Faults() { return faults_.Rules(); }
  // Applies the fault rules to one call of that point (and counts it). Null when no rule matches.
  const FaultRule *CheckFault(FaultPoint point) { return faults_.Check(point); }

  // --- the board's (null, false or 0 on a bare machine) ---
  // The services table pointer a PEIM is handed (the cell's address).
  CONST EFI_PEI_SERVICES **PeiServices() const { return board_ ? board_->PeiServices() : nullptr; }
  bool PpiInstalled(const EFI_GUID &guid) const { return board_ && board_->PpiInstalled(guid); }
  bool CricGpo() { return board_ && board_->CricGpo(); }  // the handshake line as the processor sees it now
  uint32_t CricGpoReads() const { return board_ ? board_->CricGpoReads() : 0; }  // GpoRead calls on it so far
  MpConfig &MpSettings() { return config_.mp; }  // the management processor's behaviour, changeable between sends
  // What the CPU's IDTR holds: the PEI Foundation loads it, as a PEI core does before it calls a PEIM.
  void LoadIdtr(uint32_t base, uint16_t limit) { idtr_ = {limit, base}; }

  // --- hooks for device models and recorders ---
  Device *AddDevice(std::unique_ptr<Device> device) { return buses_.AddDevice(std::move(device)); }
  template <class T, class... Args>
  T *Add(Args &&...args) {
    return static_cast<T *>(AddDevice(std::make_unique<T>(std::forward<Args>(args)...)));
  }
  void MapIo(Device *device, uint16_t base, uint32_t count) { buses_.MapIo(device, base, count); }  // newest wins
  void UnmapIo(Device *device) { buses_.UnmapIo(device); }
  void MapMmio(Device *device, uint32_t base, uint32_t size) { buses_.MapMmio(device, base, size); }
  void UnmapMmio(Device *device) { buses_.UnmapMmio(device); }
  PciFunction *AddPciFunction(PciLocation at, std::unique_ptr<PciFunction> fn) {
    return buses_.AddPciFunction(at, std::move(fn));
  }
  PciFunction *FindPciFunction(PciLocation at) const { return buses_.FindPciFunction(at); }
  void AddStatusCodeListener(StatusCodeListener listener) { recorder_.AddStatusCodeListener(std::move(listener)); }

  // Where debug messages, assertions and serial bytes enter, whatever produced them. The recorder tells
  // the clock of each record that more than primitives happened (Clock::Disturb).
  void RecordDebugMessage(uint32_t level, std::string text) { recorder_.RecordDebugMessage(level, std::move(text)); }
  // From a status code listener: the text decoded from the status code it is told of, when first read.
  void RecordDebugMessageLater(uint32_t level, DebugTextDecoder decode) {
    recorder_.RecordDebugMessageLater(level, decode);
  }
  void RecordAssertion(std::string file, uint32_t line, std::string expression) {
    recorder_.RecordAssertion(std::move(file), line, std::move(expression));
  }
  void AppendSerial(const uint8_t *bytes, size_t count) { recorder_.AppendSerial(bytes, count); }
  void RecordPeiCall(const char *name, EFI_STATUS status) { recorder_.RecordPeiCall(name, clock_.NowNs(), status); }

  // Internal plumbing for the Foundation and the simulated PPIs.
  void RecordStatusCode(StatusCodeRecord record) { recorder_.RecordStatusCode(std::move(record)); }
  void RecordNvramCall(NvramPpiCall call) { recorder_.RecordNvramCall(std::move(call)); }
  void RecordScanCall(ScanChainCall call) { recorder_.RecordScanCall(std::move(call)); }
  void RecordMpMessage(MpMessage m) { recorder_.RecordMpMessage(std::move(m)); }
  void RecordPcdQuery(PcdQuery q) { recorder_.RecordPcdQuery(q); }
  [[noreturn]] void AbortRun(Outcome::Kind kind, const char *what);
  // For code that may not be unwound through (an emulator's callbacks): runs fn, and when it ends the run
  // (a hang, a dead loop) returns false instead; RethrowAbort then ends the run with that outcome.
  bool Guard(void (*fn)(void *), void *context);
  [[noreturn]] void RethrowAbort();

  // Device memory as an emulated CPU sees every load and store: the devices' MMIO ranges, and whether an
  // access there is plain memory (a window onto a store, which the seam sees as plain loads) or a register.
  const std::vector<Buses::Mapping> &MmioMappings() const { return buses_.MmioMap(); }
  bool MmioIsMemory(uint32_t address, uint8_t width) const {
    const Mapping *m = FindMmio(address);
    return m == nullptr || m->device->MmioIsMemory(address, width);
  }
  // A plain store the machine did not make itself (an emulated CPU's), kept track of like its own.
  void NoteMemoryWrite(uint32_t address, uint32_t count) {
    if (address - NvramAddress() < kNvramSize) NoteNvramWrite(address - NvramAddress(), count);
  }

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
  using Mapping = Buses::Mapping;
  using Prim = Clock::Prim;

  const Mapping *FindIo(uint16_t port) const { return buses_.FindIo(port); }
  const Mapping *FindMmio(uint32_t address) const { return buses_.FindMmio(address); }
  // Charges one primitive to the clock and ends a run that passed its guards as hung.
  void Charge(Prim prim, uint32_t key, uint64_t base_cost_ns, bool floating = false);
  [[noreturn]] void AbortHung();
  void CountAccess(int device, bool write) { buses_.CountAccess(device, write); }
  void LogPort(const PortAccess &access) { recorder_.LogPort(access); }
  void LogMmio(const MmioAccess &access) { recorder_.LogMmio(access); }

  MachineConfig config_;
  Clock clock_;
  bool interrupts_ = false;
  bool booted_ = false;
  EFI_STATUS entry_status_ = EFI_NOT_STARTED;

  // Run unwinding: the innermost RunModuleCode frame.
  std::jmp_buf *run_frame_ = nullptr;
  Outcome abort_outcome_;
  Outcome last_outcome_;
  host::HostCpu *previous_cpu_ = nullptr;
  Machine *previous_machine_ = nullptr;

  IA32_DESCRIPTOR idtr_{};

  // The parts, in the order they are built; the board goes first when the machine does.
  MemoryMap memory_;
  Buses buses_;
  FaultRules faults_;
  Recorder recorder_;
  std::unique_ptr<Board> board_;
};

}  // namespace sim

#endif
