// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "DiagnosticsDevices.h"

#include <Library/BrnNvMmioLib.h>

#include "../Core/Machine.h"
#include "../Devices/Cmos.h"
#include "../Devices/NvramDevice.h"
#include "../Devices/SuperIo.h"
#include "../Devices/Uart16550.h"
#include "StatusCodeDecoder.h"

namespace sim {

namespace {

// True when one of the config's initial NVRAM runs already sets a byte in [offset, offset + size).
bool ConfiguredByTest(const MachineConfig &config, std::uint32_t offset, std::uint32_t size) {
  for (const auto &[start, bytes] : config.nvram) {
    if (start < offset + size && offset < start + bytes.size()) return true;
  }
  return false;
}

void WriteSetting(Machine &machine, std::uint32_t offset, std::uint32_t value, std::uint32_t size) {
  if (ConfiguredByTest(machine.Config(), offset, size)) return;
  std::vector<std::uint8_t> bytes(size);
  for (std::uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  machine.WriteNvram(offset, bytes);
}

}  // namespace

Uart16550 *DiagnosticsDevices::Uart(std::uint16_t base) const {
  if (base == Uart16550::kCom1) return com1;
  if (base == Uart16550::kCom2) return com2;
  return nullptr;
}

std::unique_ptr<DiagnosticsDevices> AttachDiagnostics(Machine &machine) {
  const MachineConfig &config = machine.Config();
  auto devices = std::make_unique<DiagnosticsDevices>();

  NvramDevice::Mode mode = NvramDevice::Mode::kMmio;
  NvramDevice::ParseMode(config.nvram_window, &mode);  // the scenario reader rejects other names
  devices->nvram = NvramDevice::Attach(machine, mode);
  devices->super_io = SuperIo::Attach(machine);
  devices->com1 = Uart16550::Attach(machine, Uart16550::kCom1, config.uart_baud);
  devices->com2 = Uart16550::Attach(machine, Uart16550::kCom2, config.uart_baud);
  devices->cmos = Cmos::Attach(machine);
  devices->cmos->SetExtended(Cmos::kAssertActionIndex, static_cast<std::uint8_t>(config.assert_action));

  WriteSetting(machine, NVRAM_CFG_UART_BASE_NUM, config.uart, 1);
  // A print mask set for the machine as a whole is the custom mask behind selector 9, so it filters the
  // same messages whichever DebugLib instance is linked.
  constexpr std::uint8_t kCustomMaskSelector = 9;
  const bool whole_mask = config.debug_print_mask != 0xFFFFFFFFu;
  WriteSetting(machine, NVRAM_CFG_DEBUG_LEVEL_SELECTOR, whole_mask ? kCustomMaskSelector : config.debug_level, 1);
  WriteSetting(machine, NVRAM_CFG_CUSTOM_DEBUG_MASK, whole_mask ? config.debug_print_mask : config.custom_debug_mask,
               4);

  AttachStatusCodeDecoder(machine);
  return devices;
}

}  // namespace sim
