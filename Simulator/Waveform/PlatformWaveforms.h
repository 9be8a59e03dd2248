// The platform's lines as waveforms for a viewer: the CRIC GPO as the management processor sees it, a
// pulse at every read of it, and each UART's transmit line bit by bit. It is the machine's trace sink
// (for the GPO reads), so it is made before the machine and attached to it once the machine is built.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_WAVEFORM_PLATFORM_WAVEFORMS_H_
#define SIMULATOR_WAVEFORM_PLATFORM_WAVEFORMS_H_

#include <cstdint>
#include <ostream>

#include "Simulator/Board/PlatformBoard.h"
#include "Simulator/Devices/Uart16550.h"
#include "Vcd.h"

namespace sim {

class PlatformWaveforms final : public TraceSink, UartWatch, GpoLineWatch {
 public:
  // next: a trace sink that sees every call as well (the --trace file), or null.
  explicit PlatformWaveforms(std::ostream &out, TraceSink *next = nullptr);

  void Attach(Machine &machine);  // before anything runs on it
  // Writes what is left, to the machine's present time (or a UART's last stop bit, if later).
  void Finish(const Machine &machine);
  uint64_t Changes() const { return vcd_.Changes(); }

  void Port(const Machine &machine, const PortAccess &access) override;
  void Mmio(const Machine &machine, const MmioAccess &access) override;
  void Pei(const Machine &machine, const PeiCall &call) override;
  void Nvram(const Machine &machine, const NvramPpiCall &call) override;
  void ScanChain(const Machine &machine, const ScanChainCall &call) override;

 private:
  void Transmit(const Uart16550 &uart, uint8_t byte, uint64_t start_ns) override;
  void GpoRaised(uint64_t at_ns) override;
  void GpoCleared(uint64_t at_ns) override;
  // Writes up to now, but not past a timed clear the processor has not been asked about yet.
  void Settle();

  VcdWriter vcd_;
  TraceSink *next_;
  const Machine *machine_ = nullptr;  // null until attached
  ManagementProcessor *mp_ = nullptr;
  const Uart16550 *com1_ = nullptr;
  VcdWriter::Signal gpo_, poll_, com1_tx_, com2_tx_;
};

}  // namespace sim

#endif
