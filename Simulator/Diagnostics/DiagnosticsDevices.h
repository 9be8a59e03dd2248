// The devices behind the module's own diagnostics, as one machine carries them: the NVRAM device with
// its memory window, the Super I/O, the two UARTs and CMOS, plus the decoder that turns the debug
// library's status codes into the machine's debug log and assertion list.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include <cstdint>
#include <memory>

namespace sim {

class Machine;
class NvramDevice;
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

// Adds the devices following machine.Config(): the window mode, the UART speed, the NVRAM selector
// bytes (unless the config's own initial NVRAM bytes cover them) and the CMOS assertion action. A
// debug_print_mask other than all ones selects level 9 with that mask as the custom mask.
std::unique_ptr<DiagnosticsDevices> AttachDiagnostics(Machine &machine);

}  // namespace sim
