// What the platform's board is built from: which PPIs other firmware produced, how the management
// processor answers, the diagnostics devices and the NVRAM settings bytes the platform writes at start,
// and the LPC bridge's ACPI decode as earlier firmware left it.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_BOARD_BOARD_CONFIG_H_
#define SIMULATOR_BOARD_BOARD_CONFIG_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "Simulator/Devices/NvramDevice.h"
#include "Simulator/Pei/PlatformPpis.h"
#include "Simulator/Pei/PpiRecords.h"

namespace sim {

struct BoardConfig {
  bool nvram_ppi = true;
  bool scan_chain_ppi = true;
  bool pcd_ppi = true;
  bool generic_bmc_notice = false;  // PcdUseGenericBmcNotice as the PCD PPI answers it

  MpConfig mp;

  // The NVRAM device's window, the UARTs' speed, and the selector bytes written to NVRAM at start
  // unless the machine's initial bytes set them (NvramSettingBytes).
  NvramDevice::Mode nvram_window = NvramDevice::Mode::kMmio;
  uint8_t uart = 1;                // NVRAM 0x274
  uint8_t debug_level = 10;        // NVRAM 0x275
  uint32_t custom_debug_mask = 0;  // NVRAM 0x427
  uint32_t uart_baud = 115200;

  // LPC bridge ACPI decode as firmware before the module left it (0 / clear: the timer programs it).
  uint16_t acpi_base = 0;
  bool acpi_enabled = false;
  // False: no function at 0:31.0, as on QEMU's pc machine; its registers and the timer port the delay
  // computes from them read all ones, so the PM timer never counts.
  bool lpc_bridge = true;

  PpiTraceSink *trace = nullptr;  // not owned; sees every PPI call
};

// The NVRAM bytes a setting of the board writes: the scenario reader refuses a file that also sets one
// of them itself. The machine's print mask (MachineConfig::debug_print_mask), when not all ones, is
// written as selector 9 and that custom mask, so both DebugLib instances filter alike.
struct NvramSettingBytes {
  std::string_view key;  // as the scenario's [platform] table names the setting
  uint32_t offset;
  uint32_t size;
};
std::vector<NvramSettingBytes> NvramBytesOfSetting(std::string_view key);

}  // namespace sim

#endif
