// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "PlatformBoard.h"

#include <cstdio>
#include <cstdlib>

#include "Simulator/Devices/Cmos.h"
#include "Simulator/Devices/LpcBridge.h"

namespace sim {

namespace {

// True when one of the machine's initial NVRAM runs already sets a byte in [offset, offset + size).
bool SetByMachine(const MachineConfig &config, uint32_t offset, uint32_t size) {
  for (const auto &[start, bytes] : config.nvram) {
    if (start < offset + size && offset < start + bytes.size()) return true;
  }
  return false;
}

void WriteSetting(Machine &machine, std::string_view key, uint32_t value) {
  for (const NvramSettingBytes &at : NvramBytesOfSetting(key)) {
    if (SetByMachine(machine.Config(), at.offset, at.size)) continue;
    uint8_t bytes[sizeof(value)];
    const uint32_t size = at.size < sizeof(bytes) ? at.size : sizeof(bytes);
    for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    machine.Memory().WriteNvram(at.offset, bytes, size);
  }
}

// The settings the module reads from NVRAM and CMOS. A print mask set for the machine as a whole is the
// custom mask behind selector 9, so it filters the same messages whichever DebugLib instance is linked.
void WriteSettings(Machine &machine, const BoardConfig &config, Cmos &cmos) {
  constexpr uint8_t kCustomMaskSelector = 9;
  const uint32_t mask = machine.Config().debug_print_mask;
  const bool whole_mask = mask != 0xFFFFFFFFu;
  WriteSetting(machine, "uart", config.uart);
  WriteSetting(machine, "debug_level", whole_mask ? kCustomMaskSelector : config.debug_level);
  WriteSetting(machine, "custom_debug_mask", whole_mask ? mask : config.custom_debug_mask);
  cmos.SetExtended(Cmos::kAssertActionIndex, static_cast<uint8_t>(machine.Config().assert_action));
}

}  // namespace

PlatformBoard::PlatformBoard(const MachineParts &parts, const BoardConfig &config)
    : config_(config), calls_(parts.machine, parts.clock, config.trace) {
  Machine &machine = parts.machine;
  if (config.lpc_bridge) {
    lpc_ = static_cast<LpcBridge *>(
        parts.buses.AddPciFunction(LpcBridge::kLocation,
                                   std::make_unique<LpcBridge>(machine, config.acpi_base, config.acpi_enabled)));
  }
  diagnostics_ = AttachDiagnostics(machine, config.nvram_window, config.uart_baud);
  WriteSettings(machine, config, *diagnostics_->cmos);

  foundation_ = std::make_unique<PeiFoundation>(machine);
  mp_ = std::make_unique<ManagementProcessor>(machine, config.mp, calls_);
  nvram_ppi_ = std::make_unique<NvramPpi>(machine, calls_);
  scan_chain_ppi_ = std::make_unique<ScanChainPpi>(machine, *mp_, calls_);
  pcd_ppi_ = std::make_unique<PcdPpi>(machine, config.generic_bmc_notice, calls_);
  if (config.nvram_ppi) foundation_->Install(nvram_ppi_->Descriptor());
  if (config.scan_chain_ppi) foundation_->Install(scan_chain_ppi_->Descriptor());
  if (config.pcd_ppi) foundation_->Install(pcd_ppi_->Descriptor());
}

PlatformBoard::~PlatformBoard() = default;

BoardFactory OnPlatform(BoardConfig config) {
  return [config](const MachineParts &parts) { return std::make_unique<PlatformBoard>(parts, config); };
}

PlatformBoard &BoardOf(const Machine &machine) {
  // The cast gives null both for a machine with no board and for a board of another type, so
  // either ends in the abort.
  auto *board = dynamic_cast<PlatformBoard *>(machine.GetBoard());
  if (board == nullptr) {
    std::fprintf(stderr, "logkel-sim: a machine without the platform's board\n");
    std::abort();
  }
  return *board;
}

}  // namespace sim
