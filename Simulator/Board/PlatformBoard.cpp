// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "PlatformBoard.h"

#include <cstdio>
#include <cstdlib>

#include "Simulator/Devices/LpcBridge.h"

namespace sim {

PlatformBoard::PlatformBoard(const MachineParts &parts) {
  Machine &machine = parts.machine;
  const MachineConfig &config = parts.config;
  if (config.lpc_bridge) {
    lpc_ = static_cast<LpcBridge *>(
        parts.buses.AddPciFunction(LpcBridge::kLocation,
                                   std::make_unique<LpcBridge>(machine, config.acpi_base, config.acpi_enabled)));
  }
  diagnostics_ = AttachDiagnostics(machine);

  foundation_ = std::make_unique<PeiFoundation>(machine);
  mp_ = std::make_unique<ManagementProcessor>(machine);
  nvram_ppi_ = std::make_unique<NvramPpi>(machine);
  scan_chain_ppi_ = std::make_unique<ScanChainPpi>(machine, *mp_);
  pcd_ppi_ = std::make_unique<PcdPpi>();
  if (config.nvram_ppi) foundation_->Install(nvram_ppi_->Descriptor());
  if (config.scan_chain_ppi) foundation_->Install(scan_chain_ppi_->Descriptor());
  if (config.pcd_ppi) foundation_->Install(pcd_ppi_->Descriptor());
}

PlatformBoard::~PlatformBoard() = default;

PlatformBoard &BoardOf(const Machine &machine) {
  auto *board = dynamic_cast<PlatformBoard *>(machine.GetBoard());
  if (board == nullptr) {
    std::fprintf(stderr, "logkel-sim: a machine without the platform's board\n");
    std::abort();
  }
  return *board;
}

}  // namespace sim

// Found through Core's weak reference (LinkedBoard()); SimBoard's link option keeps it in the program.
extern "C" sim::Board *SimMakeBoard(const sim::MachineParts &parts) { return new sim::PlatformBoard(parts); }
