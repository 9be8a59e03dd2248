// The platform's board: the LPC bridge with its ACPI timer, the diagnostics devices (NVRAM device, Super
// I/O, UARTs, CMOS, status code decoder), the PEI Foundation, the management processor and the PPIs
// other platform firmware would produce, added to a machine's parts as its configuration says.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_BOARD_PLATFORM_BOARD_H_
#define SIMULATOR_BOARD_PLATFORM_BOARD_H_

#include <memory>

#include "Simulator/Core/Board.h"
#include "Simulator/Core/Machine.h"
#include "Simulator/Diagnostics/DiagnosticsDevices.h"
#include "Simulator/Pei/PeiFoundation.h"
#include "Simulator/Pei/PlatformPpis.h"

namespace sim {

class LpcBridge;

class PlatformBoard final : public Board {
 public:
  explicit PlatformBoard(const MachineParts &parts);
  ~PlatformBoard() override;

  CONST EFI_PEI_SERVICES **PeiServices() const override { return foundation_->Cell(); }
  bool PpiInstalled(const EFI_GUID &guid) const override { return foundation_->Installed(guid); }
  bool CricGpo() override { return mp_->Raised(); }
  uint32_t CricGpoReads() const override { return scan_chain_ppi_->CricReads(); }

  PeiFoundation &Foundation() { return *foundation_; }
  ScanChainPpi &ScanChain() { return *scan_chain_ppi_; }
  ManagementProcessor &Processor() { return *mp_; }
  LpcBridge *Lpc() { return lpc_; }  // null on a board without one
  // The NVRAM device, Super I/O, UARTs and CMOS of this machine.
  const DiagnosticsDevices &Diagnostics() const { return *diagnostics_; }

 private:
  LpcBridge *lpc_ = nullptr;  // owned by the machine's PCI host bridge
  std::unique_ptr<DiagnosticsDevices> diagnostics_;
  std::unique_ptr<PeiFoundation> foundation_;
  std::unique_ptr<ManagementProcessor> mp_;
  std::unique_ptr<NvramPpi> nvram_ppi_;
  std::unique_ptr<ScanChainPpi> scan_chain_ppi_;
  std::unique_ptr<PcdPpi> pcd_ppi_;
};

// The board of a machine built in a program that links this layer; aborts on a bare machine.
PlatformBoard &BoardOf(const Machine &machine);

}  // namespace sim

#endif
