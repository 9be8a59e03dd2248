// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "BoardConfig.h"

#include <Library/BrnNvMmioLib.h>

namespace sim {

namespace {
constexpr NvramSettingBytes kSettingBytes[] = {
    {"uart", NVRAM_CFG_UART_BASE_NUM, 1},
    {"debug_level", NVRAM_CFG_DEBUG_LEVEL_SELECTOR, 1},
    {"custom_debug_mask", NVRAM_CFG_CUSTOM_DEBUG_MASK, 4},
};
}  // namespace

std::vector<NvramSettingBytes> NvramBytesOfSetting(std::string_view key) {
  // The machine's print mask takes the selector and the custom mask.
  if (key == "debug_print_mask") {
    std::vector<NvramSettingBytes> bytes = NvramBytesOfSetting("debug_level");
    for (NvramSettingBytes b : NvramBytesOfSetting("custom_debug_mask")) bytes.push_back(b);
    for (NvramSettingBytes &b : bytes) b.key = key;
    return bytes;
  }
  std::vector<NvramSettingBytes> bytes;
  for (const NvramSettingBytes &b : kSettingBytes)
    if (b.key == key) bytes.push_back(b);
  return bytes;
}

}  // namespace sim
