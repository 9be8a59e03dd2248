// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Machine.h"

#include <sys/mman.h>

#include <algorithm>
#include <string_view>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <Ppi/LogKel.h>

#include "Simulator/Devices/LpcBridge.h"
#include "Simulator/Devices/SuperIo.h"
#include "Simulator/Diagnostics/DiagnosticsDevices.h"
#include "Simulator/Pei/Guids.h"
#include "Simulator/Pei/PeiFoundation.h"
#include "Simulator/Pei/PlatformPpis.h"
#include "Simulator/Recording/SimRecording.h"

namespace sim {

namespace {

thread_local Machine *gCurrentMachine = nullptr;

// Modeled cost of each primitive in platform time.
constexpr uint64_t kPortIoNs = 1000;
constexpr uint64_t kPciPortNs = 200;
constexpr uint64_t kMmioNs = 200;
constexpr uint64_t kTscNs = 20;
constexpr uint64_t kPauseNs = 40;
constexpr uint64_t kOtherNs = 10;
constexpr uint64_t kBreakpointNs = 1000;

constexpr uint32_t kGuardPageSize = 4096;
// Legacy devices sit below 0x1000; the owners of those ports are a table lookup.
constexpr uint32_t kPortTableSize = 0x1000;

// Best effort: where something already lives next to a window, it stays and the guard is left out.
void MapGuardPage(uint32_t address) {
  void *want = reinterpret_cast<void *>(uintptr_t{address});
  void *got = mmap(want, kGuardPageSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (got != MAP_FAILED && got != want) munmap(got, kGuardPageSize);
}

// The VGA window is mapped at its physical address once per process and reused by every machine.
uint8_t *VgaWindow() {
  static uint8_t *window = [] {
    void *want = reinterpret_cast<void *>(uintptr_t{kVgaBase});
    void *got = mmap(want, kVgaWindowSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE,
                     -1, 0);
    if (got == MAP_FAILED || got != want) {
      if (got != MAP_FAILED) munmap(got, kVgaWindowSize);
      throw std::runtime_error("cannot map the VGA text window at 0xB8000");
    }
    // Inaccessible pages on both sides, so a stray access just outside the window faults at once.
    MapGuardPage(kVgaBase - kGuardPageSize);
    MapGuardPage(kVgaBase + kVgaWindowSize);
    return static_cast<uint8_t *>(got);
  }();
  return window;
}


// NVRAM stores of finished machines, kept for the next one: a new machine then costs no mapping, and
// dropping the old contents (MADV_DONTNEED) leaves a store that reads as zeros again.
std::vector<uint8_t *> &FreeNvramStores() {
  static std::vector<uint8_t *> stores;
  return stores;
}

uint8_t *TakeNvramStore() {
  auto &free = FreeNvramStores();
  if (!free.empty()) {
    uint8_t *store = free.back();
    free.pop_back();
    return store;
  }
  // The store doubles as the NVRAM device's memory window: guard pages on both sides of it.
  void *mapping = mmap(nullptr, kNvramSize + 2 * kGuardPageSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) throw std::runtime_error("cannot map the NVRAM store");
  uint8_t *store = static_cast<uint8_t *>(mapping) + kGuardPageSize;
  if (mprotect(store, kNvramSize, PROT_READ | PROT_WRITE) != 0) {
    munmap(mapping, kNvramSize + 2 * kGuardPageSize);
    throw std::runtime_error("cannot map the NVRAM store");
  }
  return store;
}

// The written part comes back zeroed and stays mapped: dropping the pages instead (MADV_DONTNEED) cost a
// system call and made the next machine fault each page in again, more than the zeroing of a few pages.
void GiveBackNvramStore(uint8_t *store, uint32_t written_begin, uint32_t written_end) {
  if (FreeNvramStores().size() < 4) {
    if (written_begin < written_end) std::memset(store + written_begin, 0, written_end - written_begin);
    FreeNvramStores().push_back(store);
  } else if (madvise(store, kNvramSize, MADV_DONTNEED) == 0 && FreeNvramStores().size() < 4) {
    FreeNvramStores().push_back(store);
  } else {
    munmap(store - kGuardPageSize, kNvramSize + 2 * kGuardPageSize);
  }
}

bool IsPciPort(uint16_t port) { return port >= 0xCF8 && port <= 0xCFF; }

}  // namespace

Machine *Machine::Current() { return gCurrentMachine; }

Machine::Machine(MachineConfig config)
    : config_(std::move(config)), clock_(config_.tsc_hz, config_.spin_limit_ns, config_.spin_hints) {
  nvram_ = TakeNvramStore();
  for (const auto &[offset, bytes] : config_.nvram) WriteNvram(offset, bytes);
  ResetVga();

  previous_machine_ = gCurrentMachine;
  gCurrentMachine = this;
  previous_cpu_ = host::CurrentCpu();
  host::SetCurrentCpu(this);

  pci_ = Add<PciHostBridge>();
  MapIo(pci_, 0xCF8, 8);
  lpc_ = static_cast<LpcBridge *>(
      AddPciFunction(LpcBridge::kLocation, std::make_unique<LpcBridge>(*this, config_.acpi_base, config_.acpi_enabled)));
  diagnostics_ = AttachDiagnostics(*this);

  foundation_ = std::make_unique<PeiFoundation>(*this);
  mp_ = std::make_unique<ManagementProcessor>(*this);
  nvram_ppi_ = std::make_unique<NvramPpi>();
  scan_chain_ppi_ = std::make_unique<ScanChainPpi>(*mp_);
  pcd_ppi_ = std::make_unique<PcdPpi>();
  if (config_.nvram_ppi) foundation_->Install(nvram_ppi_->Descriptor());
  if (config_.scan_chain_ppi) foundation_->Install(scan_chain_ppi_->Descriptor());
  if (config_.pcd_ppi) foundation_->Install(pcd_ppi_->Descriptor());
}

Machine::~Machine() {
  host::SetCurrentCpu(previous_cpu_);
  gCurrentMachine = previous_machine_;
  // The Super I/O's window writes the store behind the ports; it keeps the range it wrote.
  if (diagnostics_ != nullptr && diagnostics_->super_io != nullptr) {
    const auto [begin, end] = diagnostics_->super_io->WrittenRange();
    if (begin < end) NoteNvramWrite(static_cast<uint32_t>(begin), static_cast<uint32_t>(end - begin));
  }
  GiveBackNvramStore(nvram_, nvram_written_begin_, nvram_written_end_);
}

void Machine::ResetVga() {
  uint8_t *vga = VgaWindow();
  const uint16_t blank = 0x0720;  // ' ' on light grey, as the cell's two bytes in memory order
  uint16_t cells[kVgaPageBytes / 2];
  std::fill_n(cells, kVgaPageBytes / 2, blank);
  std::memcpy(vga, cells, kVgaPageBytes);
  std::memset(vga + kVgaPageBytes, 0, kVgaWindowSize - kVgaPageBytes);
  for (size_t row = 0; row < config_.screen_rows.size() && row < 25; ++row) {
    const std::string &text = config_.screen_rows[row];
    for (size_t col = 0; col < text.size() && col < 80; ++col) vga[(row * 80 + col) * 2] = static_cast<uint8_t>(text[col]);
  }
  vga[kCursorAddress - kVgaBase] = static_cast<uint8_t>(config_.cursor);
  vga[kCursorAddress - kVgaBase + 1] = static_cast<uint8_t>(config_.cursor >> 8);
}

// ---------------------------------------------------------------- running

EFI_STATUS Machine::Boot() {
  ModuleEntry entry = config_.module_entry != nullptr ? config_.module_entry : LinkedModuleEntry();
  if (entry == nullptr) {
    last_outcome_ = {Outcome::completed, "no module linked"};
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
  uint32_t reads_before = scan_chain_ppi_->CricReads();
  uint64_t start = clock_.NowNs();
  record.outcome = RunModuleCode([&] {
    // A consumer PEIM: find the log PPI through the services table and call its one member.
    CONST EFI_PEI_SERVICES **services = PeiServices();
    VOID *interface = nullptr;
    record.status = (*services)->LocatePpi(services, &kLogKelPpiGuid, 0, nullptr, &interface);
    if (EFI_ERROR(record.status) || interface == nullptr) return;
    record.located = true;
    record.status = static_cast<const LOG_KEL_PPI *>(interface)->CricSend(type, length, data);
  });
  record.polls = scan_chain_ppi_->CricReads() - reads_before;
  record.duration_ns = clock_.NowNs() - start;
  sends_.push_back(record);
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

// ---------------------------------------------------------------- clock

// Out of line and cold: the polling path stays small.
__attribute__((noinline, cold)) void Machine::AbortHung() {
  char what[80];
  clock_.DescribeHang(what, sizeof(what));
  AbortRun(Outcome::hung, what);
}

inline void Machine::Charge(Prim prim, uint32_t key, uint64_t base_cost_ns) {
  if (clock_.Charge(prim, key, base_cost_ns) && run_frame_ != nullptr) AbortHung();
}

UINT64 Machine::ReadTsc() {
  Charge(Prim::tsc, 0, kTscNs);
  const UINT64 counts = clock_.TscCounts();
  if (clock_.Noting()) clock_.Note(8, static_cast<uint32_t>(counts), 0);
  return counts;
}

void Machine::Pause() {
  // Neutral inside a poll: a pause between two reads of the same thing is still the same poll.
  if (clock_.Pass(kPauseNs) && run_frame_ != nullptr) AbortHung();
}

void Machine::ReadIdtr(IA32_DESCRIPTOR *Idtr) {
  Charge(Prim::other, 0, kOtherNs);
  Idtr->Base = foundation_->IdtBase();
  Idtr->Limit = foundation_->IdtLimit();
  if (clock_.Noting()) clock_.Note(6, static_cast<uint32_t>(Idtr->Base), 0);
}

BOOLEAN Machine::InterruptsEnabled() {
  Charge(Prim::other, 1, kOtherNs);
  // The flag changes only when module code sets it.
  if (clock_.Noting()) clock_.Note(1, interrupts_, Clock::kForever);
  return interrupts_ ? TRUE : FALSE;
}

void Machine::SetInterruptFlag(BOOLEAN Enabled) {
  Charge(Prim::other, 2, kOtherNs);
  interrupts_ = Enabled != FALSE;
  if (clock_.Noting()) clock_.Note(1, interrupts_, Clock::kForever);
}

void Machine::Breakpoint() {
  Charge(Prim::other, 3, kBreakpointNs);
  breakpoints_.push_back(clock_.NowNs());
  clock_.Disturb();
}

// The module enters the dead loop only after an assertion has been reported, so name the one reported last.
// The text is built on the stack: the longjmp below would skip a heap string's destructor.
void Machine::DeadLoop() {
  char what[300] = "dead loop";
  if (!assertions_.empty()) {
    const AssertionRecord &a = assertions_.back();
    std::snprintf(what, sizeof(what), "dead loop after assertion \"%s\" (%s:%u)", a.expression.c_str(),
                  a.file.c_str(), static_cast<unsigned>(a.line));
  }
  AbortRun(Outcome::dead_loop, what);
}

// ---------------------------------------------------------------- buses

Device *Machine::AddDevice(std::unique_ptr<Device> device) {
  devices_.push_back(std::move(device));
  device_names_.push_back(devices_.back()->Name());
  return devices_.back().get();
}

int Machine::DeviceIndex(const Device *device) const {
  for (size_t i = 0; i < devices_.size(); ++i)
    if (devices_[i].get() == device) return static_cast<int>(i);
  return -1;
}

void Machine::MapIo(Device *device, uint16_t base, uint32_t count) {
  // Appended, so earlier indices stay valid; the newest mapping of a port wins.
  if (io_map_.size() >= 255) throw std::runtime_error("too many port mappings");
  io_map_.push_back(Mapping{base, count, device, DeviceIndex(device)});
  if (port_owner_.empty()) port_owner_.assign(kPortTableSize, 0);
  for (uint32_t port = base; port < uint32_t{base} + count && port < kPortTableSize; ++port)
    port_owner_[port] = static_cast<uint8_t>(io_map_.size());
}

void Machine::UnmapIo(Device *device) {
  for (auto it = io_map_.begin(); it != io_map_.end();) it = it->device == device ? io_map_.erase(it) : it + 1;
  RebuildPortOwners();
}

void Machine::MapMmio(Device *device, uint32_t base, uint32_t size) {
  mmio_map_.insert(mmio_map_.begin(), Mapping{base, size, device, DeviceIndex(device)});
}

void Machine::UnmapMmio(Device *device) {
  for (auto it = mmio_map_.begin(); it != mmio_map_.end();) it = it->device == device ? mmio_map_.erase(it) : it + 1;
}

// Polling loops read one port hundreds of times per delay, so the owner of each port is a table lookup.
void Machine::RebuildPortOwners() {
  port_owner_.assign(kPortTableSize, 0);
  for (size_t i = 0; i < io_map_.size(); ++i) {
    const Mapping &m = io_map_[i];
    for (uint32_t port = m.base; port < m.base + m.size && port < kPortTableSize; ++port)
      port_owner_[port] = static_cast<uint8_t>(i + 1);
  }
}

const Machine::Mapping *Machine::FindIo(uint16_t port) {
  if (port < port_owner_.size()) {
    const uint8_t owner = port_owner_[port];
    return owner == 0 ? nullptr : &io_map_[owner - 1];
  }
  // Ports above the table are rare: the newest mapping that covers the port.
  for (size_t i = io_map_.size(); i-- > 0;) {
    const Mapping &m = io_map_[i];
    if (port >= m.base && port - m.base < m.size) return &m;
  }
  return nullptr;
}

const Machine::Mapping *Machine::FindMmio(uint32_t address) const {
  for (const Mapping &m : mmio_map_)
    if (address >= m.base && address - m.base < m.size) return &m;
  return nullptr;
}

PciFunction *Machine::AddPciFunction(PciLocation at, std::unique_ptr<PciFunction> fn) {
  return pci_->Add(at, std::move(fn));
}

PciFunction *Machine::FindPciFunction(PciLocation at) const { return pci_->Find(at); }

void Machine::CountAccess(int device, bool write) {
  size_t slot = static_cast<size_t>(device + 1);
  if (slot >= io_stats_.size()) io_stats_.resize(device_names_.size() + 1);
  ++(write ? io_stats_[slot].writes : io_stats_[slot].reads);
}

std::map<std::string, IoStats> Machine::IoStatistics() const {
  std::map<std::string, IoStats> by_name;
  for (size_t slot = 0; slot < io_stats_.size(); ++slot) {
    if (io_stats_[slot].reads == 0 && io_stats_[slot].writes == 0) continue;
    by_name[slot == 0 ? std::string("unclaimed") : device_names_[slot - 1]] = io_stats_[slot];
  }
  return by_name;
}

bool Machine::AccessLogFull() {
  if (port_log_.size() + mmio_log_.size() < config_.access_log_limit) return false;
  ++dropped_accesses_;
  return true;
}

void Machine::LogPort(const PortAccess &access) {
  if (config_.trace != nullptr) config_.trace->Port(*this, access);
  if (config_.record_accesses && !AccessLogFull()) port_log_.push_back(access);
}

void Machine::LogMmio(const MmioAccess &access) {
  if (config_.trace != nullptr) config_.trace->Mmio(*this, access);
  if (config_.record_accesses && !AccessLogFull()) mmio_log_.push_back(access);
}

UINT32 Machine::IoRead(UINT16 Port, UINT8 Width) {
  Charge(Prim::io_read, uint32_t{Port} | uint32_t{Width} << 16, IsPciPort(Port) ? kPciPortNs : kPortIoNs);
  const Mapping *m = FindIo(Port);
  uint32_t value = m != nullptr ? m->device->IoRead(Port, Width) & FloatingValue(Width) : FloatingValue(Width);
  int device = m != nullptr ? m->index : -1;
  CountAccess(device, false);
  LogPort({clock_.NowNs(), Port, Width, false, value, device});
  if (clock_.Noting()) clock_.Note(Width, value, m != nullptr ? m->device->IoSteadyUntil(Port, Width, false) : Clock::kForever);
  return value;
}

void Machine::IoWrite(UINT16 Port, UINT8 Width, UINT32 Value) {
  Charge(Prim::io_write, Port, IsPciPort(Port) ? kPciPortNs : kPortIoNs);
  Value &= FloatingValue(Width);
  const Mapping *m = FindIo(Port);
  int device = m != nullptr ? m->index : -1;
  CountAccess(device, true);
  LogPort({clock_.NowNs(), Port, Width, true, Value, device});
  if (m != nullptr) m->device->IoWrite(Port, Width, Value);
  if (clock_.Noting()) clock_.Note(Width, Value, m != nullptr ? m->device->IoSteadyUntil(Port, Width, true) : Clock::kForever);
  clock_.EndSpin();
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
  LogMmio({clock_.NowNs(), Address, Width, false, value, device});
  // Memory that no device claims changes only by stores.
  if (clock_.Noting()) clock_.Note(Width, value, m != nullptr ? m->device->MmioSteadyUntil(Address, Width, false) : Clock::kForever);
  return value;
}

void Machine::MmioWrite(UINTN Address, UINT8 Width, UINT32 Value) {
  Charge(Prim::mmio_write, Address, kMmioNs);
  // The store is also the NVRAM device's window and plain memory at its own addresses.
  if (Address - NvramAddress() < kNvramSize) NoteNvramWrite(Address - NvramAddress(), Width);
  Value &= FloatingValue(Width);
  const Mapping *m = FindMmio(Address);
  int device = m != nullptr ? m->index : -1;
  CountAccess(device, true);
  LogMmio({clock_.NowNs(), Address, Width, true, Value, device});
  if (m != nullptr) {
    m->device->MmioWrite(Address, Width, Value);
  } else {
    std::memcpy(reinterpret_cast<void *>(uintptr_t{Address}), &Value, Width);
  }
  if (clock_.Noting()) clock_.Note(Width, Value, m != nullptr ? m->device->MmioSteadyUntil(Address, Width, true) : Clock::kForever);
  clock_.EndSpin();
}

// ---------------------------------------------------------------- state and records

uint32_t Machine::NvramAddress() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(nvram_)); }

std::vector<uint8_t> Machine::NvramBytes(uint32_t offset, uint32_t count) const {
  if (offset >= kNvramSize) return {};
  if (count > kNvramSize - offset) count = kNvramSize - offset;
  return std::vector<uint8_t>(nvram_ + offset, nvram_ + offset + count);
}

void Machine::WriteNvram(uint32_t offset, const std::vector<uint8_t> &bytes) {
  if (offset > kNvramSize || bytes.size() > kNvramSize - offset) throw std::out_of_range("NVRAM write beyond the store");
  if (!bytes.empty()) std::memcpy(NvramForWrite(offset, static_cast<uint32_t>(bytes.size())), bytes.data(), bytes.size());
}

Machine::VgaView Machine::Vga() const {
  const uint8_t *vga = VgaWindow();
  uint16_t cursor = static_cast<uint16_t>(vga[kCursorAddress - kVgaBase] | vga[kCursorAddress - kVgaBase + 1] << 8);
  return {vga, cursor};
}

std::string Machine::ScreenRow(int row) const {
  std::string text(80, ' ');
  if (row < 0 || row >= 25) return text;
  const uint8_t *vga = VgaWindow();
  for (int col = 0; col < 80; ++col) {
    uint8_t c = vga[(row * 80 + col) * 2];
    text[col] = c == 0 ? ' ' : static_cast<char>(c);
  }
  return text;
}

void Machine::ClearLogs() {
  status_codes_.clear();
  debug_log_.clear();
  assertions_.clear();
  serial_.clear();
  port_log_.clear();
  mmio_log_.clear();
  dropped_accesses_ = 0;
  pei_calls_.clear();
  nvram_calls_.clear();
  scan_calls_.clear();
  mp_received_.clear();
  pcd_queries_.clear();
  breakpoints_.clear();
  sends_.clear();
  io_stats_.clear();
}

bool Machine::PpiInstalled(const EFI_GUID &guid) const { return foundation_->Installed(guid); }

CONST EFI_PEI_SERVICES **Machine::PeiServices() const { return foundation_->Cell(); }

bool Machine::CricGpo() { return mp_->Raised(); }

MpConfig &Machine::MpSettings() { return config_.mp; }

uint32_t Machine::CricGpoReads() const { return scan_chain_ppi_->CricReads(); }

const FaultRule *Machine::CheckFault(FaultPoint point) {
  const uint32_t n = ++fault_counts_[static_cast<size_t>(point)];
  for (const FaultRule &rule : config_.faults)
    if (rule.call.Point() == point && (rule.nth == 0 || rule.nth == n)) return &rule;
  return nullptr;
}

void Machine::AddStatusCodeListener(StatusCodeListener listener) { listeners_.push_back(std::move(listener)); }

void Machine::RecordStatusCode(StatusCodeRecord record) {
  clock_.Disturb();
  status_codes_.push_back(std::move(record));
  // Listeners may add records of their own; hand them a copy that stays put.
  StatusCodeRecord copy = status_codes_.back();
  for (auto &listener : listeners_) listener(copy);
}

void Machine::RecordDebugMessage(uint32_t level, std::string text) {
  clock_.Disturb();
  debug_log_.push_back({level, std::move(text)});
}

void Machine::RecordAssertion(std::string file, uint32_t line, std::string expression) {
  clock_.Disturb();
  assertions_.push_back({std::move(file), line, std::move(expression)});
}

void Machine::AppendSerial(const uint8_t *bytes, size_t count) {
  clock_.Disturb();
  serial_.insert(serial_.end(), bytes, bytes + count);
}

void Machine::RecordPeiCall(const char *name, EFI_STATUS status) {
  clock_.Disturb();
  pei_calls_.push_back({name, clock_.NowNs(), status});
  if (config_.trace != nullptr) config_.trace->Pei(*this, pei_calls_.back());
}

}  // namespace sim

// ---------------------------------------------------------------- recording instances' entry

using sim::Machine;

extern "C" {

UINT32 EFIAPI SimRecordingPrintMask(VOID) {
  return Machine::Current() != nullptr ? Machine::Current()->Config().debug_print_mask : 0xFFFFFFFFu;
}

UINT32 EFIAPI SimRecordingAssertAction(VOID) {
  return Machine::Current() != nullptr ? Machine::Current()->Config().assert_action : 0;
}

VOID EFIAPI SimRecordDebugMessage(UINT32 Level, CONST CHAR8 *Text) {
  if (Machine::Current() != nullptr) Machine::Current()->RecordDebugMessage(Level, Text != nullptr ? Text : "");
}

VOID EFIAPI SimRecordAssertion(CONST CHAR8 *File, UINT32 Line, CONST CHAR8 *Expression) {
  if (Machine::Current() != nullptr)
    Machine::Current()->RecordAssertion(File != nullptr ? File : "", Line, Expression != nullptr ? Expression : "");
}

VOID EFIAPI SimRecordSerial(CONST UINT8 *Bytes, UINTN Count) {
  if (Machine::Current() != nullptr && Bytes != nullptr) Machine::Current()->AppendSerial(Bytes, Count);
}

}  // extern "C"
