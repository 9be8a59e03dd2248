// The simulated platform that module code runs on: CPU and clock, port and MMIO buses, PCI, memory
// (VGA text window at its real address, the NVRAM store), the PEI Foundation with its PPIs, the
// management processor behind the CRIC GPO, and a consumer module that sends through the log PPI.
// One Machine at a time per thread: the VGA window is process-wide.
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

#include "Device.h"
#include "FaultPoint.h"
#include "Pci.h"
#include "Rate.h"
#include "Records.h"

namespace sim {

using ModuleEntry = EFI_STATUS(EFIAPI *)(EFI_PEI_FILE_HANDLE, CONST EFI_PEI_SERVICES **);

// The module's _ModuleEntryPoint when the firmware is linked in (targets that link SimTestSupport or
// the app force it in), otherwise null.
ModuleEntry LinkedModuleEntry();

constexpr uint32_t kNvramSize = 0xC0000;
constexpr uint32_t kVgaBase = 0xB8000;
constexpr uint32_t kVgaWindowSize = 0x8000;
constexpr uint32_t kVgaPageBytes = 80 * 25 * 2;
constexpr uint32_t kCursorAddress = 0xBFFD2;

// call: one of kFaultPoints (FaultPoint.h). nth counts the calls of that point from 1; 0 matches
// every call. A match returns status without doing
// the work (PcdGetBool has no status to return: a match makes it answer FALSE); with after_work the
// call does its work first and then returns status, as a service answering with a warning does.
struct FaultRule {
  FaultCall call;
  uint32_t nth = 0;
  EFI_STATUS status = EFI_DEVICE_ERROR;
  bool after_work = false;
};

struct MpConfig {
  enum Ack { after_us, never, after_reads };
  Ack ack = after_us;
  uint64_t ack_after_us = 500;  // platform time from the raise to the clear
  uint32_t ack_after_reads = 0;  // reads that still see the GPO raised; the next one sees it clear
  uint32_t fail_read_at = 0;     // 1-based GPO read (over the machine's life) that fails; 0: none
  EFI_STATUS fail_read_status = EFI_DEVICE_ERROR;
};

// What a machine learned about the length of its polling loops (see Machine::SpinHints): a run of
// many boots can hand it to the next machine so that its first delay is as quick as its later ones.
struct SpinHint {
  uint32_t kind;
  uint32_t key;
  uint64_t length_ns;
};

class Machine;

// Takes every access and platform call as it happens, in the order it happens (each call when it
// returns, after the accesses it made): the --trace file is written through one, so a trace of any
// length needs no memory.
class TraceSink {
 public:
  virtual ~TraceSink() = default;
  virtual void Port(const Machine &machine, const PortAccess &access) = 0;
  virtual void Mmio(const Machine &machine, const MmioAccess &access) = 0;
  virtual void Pei(const Machine &machine, const PeiCall &call) = 0;
  virtual void Nvram(const Machine &machine, const NvramPpiCall &call) = 0;
  virtual void ScanChain(const Machine &machine, const ScanChainCall &call) = 0;
};

struct MachineConfig {
  bool nvram_ppi = true;
  bool scan_chain_ppi = true;
  bool pcd_ppi = true;
  bool generic_bmc_notice = false;  // PcdUseGenericBmcNotice as the PCD PPI answers it

  uint16_t cursor = 0x0190;              // word at 0xBFFD2 when the machine starts
  std::vector<std::string> screen_rows;  // initial text of rows 0.., attribute 0x07
  std::map<uint32_t, std::vector<uint8_t>> nvram;  // initial NVRAM bytes by offset

  MpConfig mp;
  std::vector<FaultRule> faults;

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
  TraceSink *trace = nullptr;   // not owned; sees every access whether or not the logs keep it
  // Platform time one run of module code (the boot, or one send) may take before it is aborted as hung.
  uint64_t hang_limit_ns = 120'000'000'000ull;
  uint64_t spin_limit_ns = 10'000'000'000ull;   // one polling loop longer than this is a hang
  uint64_t tsc_hz = 2'400'000'000ull;

  // LPC bridge ACPI decode as firmware before the module left it (0 / clear: the timer programs it).
  uint16_t acpi_base = 0;
  bool acpi_enabled = false;

  std::vector<SpinHint> spin_hints;  // from an earlier machine's SpinHints(); empty: learn from scratch

  ModuleEntry module_entry = nullptr;  // null: LinkedModuleEntry()
  EFI_PEI_FILE_HANDLE file_handle = reinterpret_cast<EFI_PEI_FILE_HANDLE>(0x00FF0000u);
};

using StatusCodeListener = std::function<void(const StatusCodeRecord &)>;

class PeiFoundation;
class NvramPpi;
class ScanChainPpi;
class PcdPpi;
class ManagementProcessor;
class LpcBridge;
struct DiagnosticsDevices;

class Machine final : public host::HostCpu {
 public:
  explicit Machine(MachineConfig config = {});
  ~Machine();
  Machine(const Machine &) = delete;
  Machine &operator=(const Machine &) = delete;

  // The Machine of this thread, or null.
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

  // --- platform state ---
  uint8_t *Nvram() { return nvram_; }
  const uint8_t *Nvram() const { return nvram_; }
  uint32_t NvramAddress() const;  // where the store lives in the process, for a memory window
  std::vector<uint8_t> NvramBytes(uint32_t offset, uint32_t count) const;
  void WriteNvram(uint32_t offset, const std::vector<uint8_t> &bytes);

  struct VgaView {
    const uint8_t *page;  // 4000 bytes: character, attribute per cell
    uint16_t cursor;      // the word at 0xBFFD2
  };
  VgaView Vga() const;
  std::string ScreenRow(int row) const;  // 80 characters, NUL shown as a blank

  uint64_t NowNs() const { return now_ns_; }
  std::vector<SpinHint> SpinHints() const;
  void AdvanceNs(uint64_t ns) { now_ns_ += ns; }

  // --- what happened ---
  const std::vector<StatusCodeRecord> &StatusCodes() const { return status_codes_; }
  const std::vector<DebugMessage> &DebugLog() const { return debug_log_; }
  const std::vector<AssertionRecord> &Assertions() const { return assertions_; }
  const std::vector<uint8_t> &Serial() const { return serial_; }
  const std::vector<PortAccess> &PortLog() const { return port_log_; }
  const std::vector<MmioAccess> &MmioLog() const { return mmio_log_; }
  uint64_t DroppedAccesses() const { return dropped_accesses_; }  // past access_log_limit
  const std::vector<PeiCall> &PeiCalls() const { return pei_calls_; }
  const std::vector<NvramPpiCall> &NvramPpiCalls() const { return nvram_calls_; }
  const std::vector<ScanChainCall> &ScanChainCalls() const { return scan_calls_; }
  const std::vector<MpMessage> &MpReceived() const { return mp_received_; }
  const std::vector<PcdQuery> &PcdQueries() const { return pcd_queries_; }
  const std::vector<uint64_t> &Breakpoints() const { return breakpoints_; }  // platform times
  const std::vector<SendRecord> &Sends() const { return sends_; }
  std::map<std::string, IoStats> IoStatistics() const;  // by device name; "unclaimed" for the rest
  const std::vector<std::string> &DeviceNames() const { return device_names_; }
  // The NVRAM device, Super I/O, UARTs and CMOS of this machine.
  const DiagnosticsDevices &Diagnostics() const { return *diagnostics_; }
  void ClearLogs();  // drops every record above; platform state stays

  bool PpiInstalled(const EFI_GUID &guid) const;
  std::vector<FaultRule> &Faults() { return config_.faults; }
  // Applies the fault rules to one call of that point (and counts it). Null when no rule matches.
  const FaultRule *CheckFault(FaultPoint point);

  PeiFoundation &Foundation() { return *foundation_; }
  ScanChainPpi &ScanChain() { return *scan_chain_ppi_; }
  // The services table pointer a PEIM is handed (the cell's address).
  CONST EFI_PEI_SERVICES **PeiServices() const;
  bool CricGpo();                // the handshake line as the processor sees it now
  MpConfig &MpSettings();        // the management processor's behaviour, changeable between sends
  uint32_t CricGpoReads() const;  // GpoRead calls on the CRIC GPO so far

  // --- hooks for device models and recorders ---
  Device *AddDevice(std::unique_ptr<Device> device);
  template <class T, class... Args>
  T *Add(Args &&...args) {
    return static_cast<T *>(AddDevice(std::make_unique<T>(std::forward<Args>(args)...)));
  }
  void MapIo(Device *device, uint16_t base, uint32_t count);  // later maps win over earlier ones
  void UnmapIo(Device *device);
  void MapMmio(Device *device, uint32_t base, uint32_t size);
  void UnmapMmio(Device *device);
  PciFunction *AddPciFunction(PciLocation at, std::unique_ptr<PciFunction> fn);
  PciFunction *FindPciFunction(PciLocation at) const;
  void AddStatusCodeListener(StatusCodeListener listener);

  // Where debug messages, assertions and serial bytes enter, whatever produced them.
  void RecordDebugMessage(uint32_t level, std::string text);
  void RecordAssertion(std::string file, uint32_t line, std::string expression);
  void AppendSerial(const uint8_t *bytes, size_t count);
  void RecordPeiCall(const char *name, EFI_STATUS status);

  // Internal plumbing for the Foundation and the simulated PPIs.
  void RecordStatusCode(StatusCodeRecord record);
  void RecordNvramCall(NvramPpiCall call) {
    if (config_.trace != nullptr) config_.trace->Nvram(*this, call);
    nvram_calls_.push_back(std::move(call));
  }
  void RecordScanCall(ScanChainCall call) {
    if (config_.trace != nullptr) config_.trace->ScanChain(*this, call);
    scan_calls_.push_back(std::move(call));
  }
  void RecordMpMessage(MpMessage m) { mp_received_.push_back(std::move(m)); }
  void RecordPcdQuery(PcdQuery q) { pcd_queries_.push_back(q); }
  [[noreturn]] void AbortRun(Outcome::Kind kind, const char *what);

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
  struct Mapping {
    uint32_t base;
    uint32_t size;
    Device *device;
    int index;
  };
  enum class Prim : uint8_t { none, io_read, io_write, mmio_read, mmio_write, tsc, other };

  void ResetVga();
  int DeviceIndex(const Device *device) const;
  const Mapping *FindIo(uint16_t port);
  const Mapping *FindMmio(uint32_t address) const;
  // Charges one primitive to the clock, growing the cost of a repeated poll, and checks the guards.
  void Charge(Prim prim, uint32_t key, uint64_t base_cost_ns);
  [[noreturn]] void AbortHung();
  void CountAccess(int device, bool write);
  void LogPort(const PortAccess &access);
  void LogMmio(const MmioAccess &access);
  bool AccessLogFull();

  MachineConfig config_;
  IncrementalClock tsc_clock_;
  uint64_t now_ns_ = 0;
  bool interrupts_ = false;
  bool booted_ = false;
  EFI_STATUS entry_status_ = EFI_NOT_STARTED;

  // Spin fast-forward state.
  Prim spin_prim_ = Prim::none;
  uint32_t spin_key_ = 0;
  uint64_t spin_start_ns_ = 0;
  uint64_t spin_cost_ns_ = 0;
  uint32_t spin_count_ = 0;
  // How long the last polls of a few kinds lasted. A delay loop runs the same length again and again;
  // a poll expected to run long can take bigger steps while it is far from where the last one ended.
  struct SpinMemory {
    Prim prim = Prim::none;
    uint32_t key = 0;
    uint64_t length_ns = 0;
  };
  SpinMemory spin_memory_[4];
  uint32_t spin_memory_next_ = 0;
  // Set when a poll starts: where its fine steps begin and end (absolute platform times), the least
  // coarse step, and the time past which it counts as hung.
  uint64_t spin_fine_from_ns_ = 0;
  uint64_t spin_fine_until_ns_ = 0;
  uint64_t spin_floor_ns_ = 0;
  uint64_t spin_deadline_ns_ = 0;
  // Past this platform time the run of module code under way counts as hung (hang_limit_ns from its start).
  uint64_t hang_deadline_ns_ = ~0ull;
  void StartSpin(Prim prim, uint32_t key, uint64_t base_cost_ns);

  // Run unwinding: the innermost RunModuleCode frame.
  std::jmp_buf *run_frame_ = nullptr;
  Outcome abort_outcome_;
  Outcome last_outcome_;
  host::HostCpu *previous_cpu_ = nullptr;
  Machine *previous_machine_ = nullptr;

  uint8_t *nvram_ = nullptr;
  std::vector<std::unique_ptr<Device>> devices_;
  std::vector<std::string> device_names_;
  std::vector<Mapping> io_map_;
  std::vector<uint8_t> port_owner_;  // per port: 1 + index into io_map_ (the newest mapping), or 0
  void RebuildPortOwners();
  std::vector<Mapping> mmio_map_;
  PciHostBridge *pci_ = nullptr;
  LpcBridge *lpc_ = nullptr;
  std::unique_ptr<DiagnosticsDevices> diagnostics_;
  std::unique_ptr<PeiFoundation> foundation_;
  std::unique_ptr<NvramPpi> nvram_ppi_;
  std::unique_ptr<ScanChainPpi> scan_chain_ppi_;
  std::unique_ptr<PcdPpi> pcd_ppi_;
  std::unique_ptr<ManagementProcessor> mp_;
  std::vector<StatusCodeListener> listeners_;
  uint32_t fault_counts_[kFaultPointCount] = {};

  std::vector<StatusCodeRecord> status_codes_;
  std::vector<DebugMessage> debug_log_;
  std::vector<AssertionRecord> assertions_;
  std::vector<uint8_t> serial_;
  std::vector<PortAccess> port_log_;
  std::vector<MmioAccess> mmio_log_;
  uint64_t dropped_accesses_ = 0;
  std::vector<PeiCall> pei_calls_;
  std::vector<NvramPpiCall> nvram_calls_;
  std::vector<ScanChainCall> scan_calls_;
  std::vector<MpMessage> mp_received_;
  std::vector<PcdQuery> pcd_queries_;
  std::vector<uint64_t> breakpoints_;
  std::vector<SendRecord> sends_;
  std::vector<IoStats> io_stats_;  // by device index + 1; slot 0 counts unclaimed accesses
};

// EFI status names ("EFI_DEVICE_ERROR") and back; unknown values print as 0x-hex.
std::string StatusName(EFI_STATUS status);
// A send's result as a report shows it: the status name, or "dead loop" / "hung" for a call that never
// returned (its status field then means nothing).
std::string SendResultName(const SendRecord &send);
bool ParseStatusName(const std::string &name, EFI_STATUS *status);

std::string GuidText(const EFI_GUID &guid);
// "02 00 41": bytes as upper-case hex pairs.
std::string HexBytes(const uint8_t *bytes, size_t count);
std::string HexBytes(const std::vector<uint8_t> &bytes);
bool GuidEqual(const EFI_GUID &a, const EFI_GUID &b);

}  // namespace sim

#endif
