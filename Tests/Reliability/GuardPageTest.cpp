// The simulator's guard pages: a stray write just outside the VGA text window or the NVRAM store (the
// NVRAM device's memory window) faults at once instead of landing in unrelated memory.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <gtest/gtest.h>

#include "Simulator/Board/PlatformBoard.h"
#include "Simulator/Core/Machine.h"
#include "Tests/Support/LinkedModule.h"

namespace {

void Poke(uintptr_t address) { *reinterpret_cast<volatile uint8_t *>(address) = 0x5A; }

TEST(GuardPageDeathTest, WritesJustOutsideTheWindowsFault) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  sim::Machine m(test::Linked(), sim::OnPlatform());
  const uintptr_t store = reinterpret_cast<uintptr_t>(m.Memory().Nvram());
  const struct {
    const char *what;
    uintptr_t address;
  } cases[] = {
      {"below the VGA window", sim::kVgaBase - 1},
      {"above the VGA window", sim::kVgaBase + sim::kVgaWindowSize},
      {"below the NVRAM store", store - 1},
      {"above the NVRAM store", store + sim::kNvramSize},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DEATH(Poke(c.address), "");
  }
  // The windows themselves stay writable to their last byte.
  Poke(sim::kVgaBase + sim::kVgaWindowSize - 1);
  Poke(store + sim::kNvramSize - 1);
}

}  // namespace
