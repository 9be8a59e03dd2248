// The platform's board: the LPC bridge with its ACPI timer, the diagnostics devices (NVRAM device, Super
// I/O, UARTs, CMOS, status code decoder), the PEI Foundation, the management processor and the PPIs
// other platform firmware would produce, added to a machine's parts as its BoardConfig says.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_BOARD_PLATFORM_BOARD_H_
#define SIMULATOR_BOARD_PLATFORM_BOARD_H_

#include <memory>

#include "Simulator/Board/BoardConfig.h"
#include "Simulator/Core/Board.h"
#include "Simulator/Core/Machine.h"
#include "Simulator/Diagnostics/DiagnosticsDevices.h"
#include "Simulator/Pei/PeiFoundation.h"
#include "Simulator/Pei/PlatformPpis.h"
#include "Simulator/Pei/PpiRecords.h"

namespace sim {

class LpcBridge;

class PlatformBoard final : public Board {
 public:
  PlatformBoard(const MachineParts &parts, const BoardConfig &config);
  ~PlatformBoard() override;

  CONST EFI_PEI_SERVICES **PeiServices() const override { return foundation_->Cell(); }
  uint32_t HandshakeReads() const override { return CricGpoReads(); }
  void ClearLogs() override { calls_.Clear(); }

  const BoardConfig &Config() const { return config_; }
  bool PpiInstalled(const EFI_GUID &guid) const { return foundation_->Installed(guid); }
  bool CricGpo() { return mp_->Raised(); }                                // the line as the processor sees it now
  uint32_t CricGpoReads() const { return scan_chain_ppi_->CricReads(); }  // GpoRead calls on it so far
  // The calls into the PPIs and what the processor took from the mailbox.
  const PpiRecorder &Calls() const { return calls_; }

  PeiFoundation &Foundation() { return *foundation_; }
  ScanChainPpi &ScanChain() { return *scan_chain_ppi_; }
  ManagementProcessor &Processor() { return *mp_; }
  LpcBridge *Lpc() { return lpc_; }  // null on a board without one
  // The NVRAM device, Super I/O, UARTs and CMOS of this machine.
  const DiagnosticsDevices &Diagnostics() const { return *diagnostics_; }

 private:
  BoardConfig config_;
  PpiRecorder calls_;
  LpcBridge *lpc_ = nullptr;  // owned by the machine's PCI host bridge; null without the function
  std::unique_ptr<DiagnosticsDevices> diagnostics_;
  std::unique_ptr<PeiFoundation> foundation_;
  std::unique_ptr<ManagementProcessor> mp_;
  std::unique_ptr<NvramPpi> nvram_ppi_;
  std::unique_ptr<ScanChainPpi> scan_chain_ppi_;
  std::unique_ptr<PcdPpi> pcd_ppi_;
};

// A machine's board factory for the platform's board.
BoardFactory OnPlatform(BoardConfig config = {});

// The board of a machine built on the platform; aborts on any other.
PlatformBoard &BoardOf(const Machine &machine);

}  // namespace sim

#endif
