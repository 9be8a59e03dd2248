// The devices behind the module's own diagnostics, as one machine carries them: the NVRAM device with
// its memory window, the Super I/O, the two UARTs and CMOS, plus the decoder that turns the debug
// library's status codes into the machine's debug log and assertion list.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_DIAGNOSTICS_DIAGNOSTICS_DEVICES_H_
#define SIMULATOR_DIAGNOSTICS_DIAGNOSTICS_DEVICES_H_

#include <cstdint>
#include <memory>

#include "Simulator/Devices/NvramDevice.h"

namespace sim {

class Machine;
class SuperIo;
class Uart16550;
class Cmos;

struct DiagnosticsDevices {
  NvramDevice *nvram = nullptr;
  SuperIo *super_io = nullptr;
  Uart16550 *com1 = nullptr;
  Uart16550 *com2 = nullptr;
  Cmos *cmos = nullptr;

  Uart16550 *Uart(std::uint16_t base) const;
};

// Adds the devices to the machine, the NVRAM device's window in that mode, the UARTs at that speed.
std::unique_ptr<DiagnosticsDevices> AttachDiagnostics(Machine &machine, NvramDevice::Mode window,
                                                      std::uint32_t uart_baud);

}  // namespace sim

#endif
