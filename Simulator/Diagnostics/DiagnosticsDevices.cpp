// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "DiagnosticsDevices.h"

#include "Simulator/Core/Machine.h"
#include "Simulator/Devices/Cmos.h"
#include "Simulator/Devices/SuperIo.h"
#include "Simulator/Devices/Uart16550.h"
#include "StatusCodeDecoder.h"

namespace sim {

// Attaches one machine's diagnostic devices and returns plain pointers to them, from which Uart
// picks a serial port by its I/O base, giving null for any base but the two known ones.
Uart16550 *DiagnosticsDevices::Uart(std::uint16_t base) const {
  if (base == Uart16550::kCom1) return com1;
  if (base == Uart16550::kCom2) return com2;
  return nullptr;
}

std::unique_ptr<DiagnosticsDevices> AttachDiagnostics(Machine &machine, NvramDevice::Mode window,
                                                      std::uint32_t uart_baud) {
  auto devices = std::make_unique<DiagnosticsDevices>();
  devices->nvram = NvramDevice::Attach(machine, window);
  devices->super_io = SuperIo::Attach(machine);
  devices->com1 = Uart16550::Attach(machine, Uart16550::kCom1, uart_baud);
  devices->com2 = Uart16550::Attach(machine, Uart16550::kCom2, uart_baud);
  devices->cmos = Cmos::Attach(machine);
  // The decoder has no field here: it registers a listener with the machine's recorder, which
  // holds its state.
  AttachStatusCodeDecoder(machine);
  return devices;
}

}  // namespace sim
