// The NVRAM device in each of its modes: PCI register 0x24 and the memory window.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Simulator/Devices/NvramDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using sim::NvramDevice;
using Mode = NvramDevice::Mode;

// A write through the window reaches the store only in kMmio. With kMmioNoAnswer the configuration
// registers still answer but the window reads all ones and drops writes, and kAbsent hides the
// registers too.
TEST(NvramDeviceTest, ModesDecideWhatConfigurationAndWindowShow) {
  std::vector<std::uint8_t> store(0x1000, 0x11);
  NvramDevice device(store.data(), store.size());
  NvramDevice::Function function(&device);
  const std::uint32_t base = device.WindowBase();
  // The window lies at the store's own host address, so that address has to fit in 32 bits.
  ASSERT_EQ(base, reinterpret_cast<std::uintptr_t>(store.data()));

  struct Case {
    Mode mode;
    std::uint32_t bar, id, probe_back, store_after;
  };
  const Case cases[] = {
      {Mode::kMmio, base, 0x4E564C4B, 0xDEADBEEF, 0xDEADBEEF},
      {Mode::kMmioNoAnswer, base, 0x4E564C4B, 0xFFFFFFFF, 0x11111111},
      {Mode::kAbsent, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0x11111111},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(NvramDevice::ModeName(c.mode));
    // The kMmio case leaves 0xDEADBEEF in the store, which would spoil the 0x11111111 expected by
    // the cases after it.
    std::fill(store.begin(), store.end(), 0x11);
    device.SetMode(c.mode);
    EXPECT_EQ(function.ReadConfig(0x24, 4), c.bar);
    EXPECT_EQ(function.ReadConfig(0x00, 4), c.id);
    // Offset 0x2D is unaligned, hence the memcpy below.
    device.MmioWrite(base + 0x2D, 4, 0xDEADBEEF);
    EXPECT_EQ(device.MmioRead(base + 0x2D, 4), c.probe_back);
    std::uint32_t stored;
    std::memcpy(&stored, store.data() + 0x2D, 4);
    EXPECT_EQ(stored, c.store_after);
  }
}

TEST(NvramDeviceTest, ModeNamesRoundTrip) {
  for (const char *name : {"mmio", "mmio-no-answer", "absent"}) {
    Mode mode;
    ASSERT_TRUE(NvramDevice::ParseMode(name, &mode));
    EXPECT_STREQ(NvramDevice::ModeName(mode), name);
  }
  Mode mode;
  // Names are matched with their case.
  EXPECT_FALSE(NvramDevice::ParseMode("MMIO", &mode));
}

}  // namespace
