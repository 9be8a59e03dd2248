// The consumer's wait at the end of the run: the harness reads video memory once the log says "done"
// and then presses a key; without a key the run goes on after a few seconds of the ACPI timer.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Consumer.h"

namespace ovmf {

namespace {

constexpr UINT16 kKeyboardStatus = 0x64;
constexpr UINT16 kKeyboardData = 0x60;
constexpr UINT32 kPmTicksPerSecond = 3579545;
constexpr UINT32 kHarnessWaitSeconds = 4;

UINT32 PciRead32(UINT32 Bus, UINT32 Device, UINT32 Function, UINT32 Register) {
  UINT32 Address = 0x80000000u | (Bus << 16) | (Device << 11) | (Function << 8) | (Register & 0xFC);
  Out32(0xCF8, Address);
  return In32(0xCFC);
}

}  // namespace

void WaitForHarness() {
  while (In8(kKeyboardStatus) & 1) (void)In8(kKeyboardData);
  // The PM timer's base in the LPC bridge's ACPI base register, as q35's firmware leaves it.
  UINT32 PmBase = PciRead32(0, 31, 0, 0x40) & 0xFF80;
  UINT32 Last = In32(static_cast<UINT16>(PmBase + 8)) & 0xFFFFFF, Elapsed = 0;
  while (!(In8(kKeyboardStatus) & 1) && Elapsed < kHarnessWaitSeconds * kPmTicksPerSecond) {
    UINT32 Now = In32(static_cast<UINT16>(PmBase + 8)) & 0xFFFFFF;
    Elapsed += (Now - Last) & 0xFFFFFF;
    Last = Now;
    __asm__ volatile("pause");
  }
}

}  // namespace ovmf
