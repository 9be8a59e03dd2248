/** @file
  Delays on the TSC, whose rate is measured against the ACPI PM timer at every call: nothing may be
  kept between calls (the image has no writable data), and the TSC rate is not known in advance.

Copyright (c) 2026, the LogKel authors. All rights reserved.<BR>
SPDX-License-Identifier: BSD-2-Clause-Patent

**/

// EDK II's headers have no C++ guards.
extern "C" {
#include <Library/BaseLib.h>
#include <Library/IoLib.h>
#include <Library/PcdLib.h>
#include <Library/PciLib.h>
#include <Library/TimerLib.h>
}

namespace {

// The LPC function, its two registers and the base used when nothing has set one up are the board's.
constexpr UINTN LpcRegister(UINT8 Register) {
  return PCI_LIB_ADDRESS(FixedPcdGet8(PcdLpcBridgeBus), FixedPcdGet8(PcdLpcBridgeDevice),
                         FixedPcdGet8(PcdLpcBridgeFunction), Register);
}
constexpr UINTN kLpcPmBase = LpcRegister(FixedPcdGet8(PcdLpcPmBaseRegister));
constexpr UINTN kLpcAcpiControl = LpcRegister(FixedPcdGet8(PcdLpcAcpiControlRegister));
constexpr UINT16 kPmBaseMask = 0xFF80;
constexpr UINT8 kAcpiEnable = 0x80;
constexpr UINT16 kDefaultPmBase = FixedPcdGet16(PcdAcpiPmBaseDefault);
static_assert((kDefaultPmBase & ~kPmBaseMask) == 0, "the register holds a 128-byte aligned base only");
constexpr UINTN kPmTimerOffset = 8;
constexpr UINT32 kPmTimerMask = 0x00FFFFFF;      // 24-bit counter
constexpr UINT32 kPmTicksPerMillisecond = 3579;  // 3.579545 MHz
// Reads in a row that bring the timer no further before it counts as stopped: a working timer ticks every
// 0.28 us, which no port read undercuts a thousandfold. A bound on every wait, as the count grows at most
// kPmTicksPerMillisecond times.
constexpr UINT32 kMaxReadsWithoutTick = 1024;

// The PM timer port, enabling the ACPI I/O decode at the default base when it is off.
UINTN PmTimerPort() {
  UINT16 PmBase = (UINT16)(PciRead16(kLpcPmBase) & kPmBaseMask);
  if ((PciRead8(kLpcAcpiControl) & kAcpiEnable) == 0) {
    PciWrite16(kLpcPmBase, kDefaultPmBase);
    PciOr8(kLpcAcpiControl, kAcpiEnable);
    PmBase = kDefaultPmBase;
  }
  return (UINTN)PmBase + kPmTimerOffset;
}

UINT32 ReadPmTimer(UINTN Port) { return IoRead32(Port) & kPmTimerMask; }

// TSC ticks per millisecond, measured over 3579 PM timer ticks; the masked difference handles wrap-around.
// 0 when the timer does not count (no LPC function behind the port, which then reads all ones).
UINT64 MeasureTscPerMillisecond(UINTN Port) {
  UINT32 Start = ReadPmTimer(Port);
  UINT64 TscStart = AsmReadTsc();
  UINT32 Elapsed = 0;
  UINT32 ReadsWithoutTick = 0;
  for (;;) {
    CONST UINT32 Now = (ReadPmTimer(Port) - Start) & kPmTimerMask;
    if (Now >= kPmTicksPerMillisecond) {
      return AsmReadTsc() - TscStart;
    }
    if (Now > Elapsed) {
      Elapsed = Now;
      ReadsWithoutTick = 0;
    } else if (++ReadsWithoutTick >= kMaxReadsWithoutTick) {
      return 0;
    }
    CpuPause();
  }
}

// Without a counting timer the TSC rate is unknown: the delay spends one timer port read per microsecond
// instead, as a port read on LPC takes at least about that long.
VOID SpendPortReads(UINTN Port, UINT64 Reads) {
  for (UINT64 Read = 0; Read < Reads; Read++) {
    (VOID) IoRead32(Port);
  }
}

VOID WaitTscTicks(UINT64 Ticks) {
  UINT64 Start = AsmReadTsc();
  while (AsmReadTsc() - Start < Ticks) {
    CpuPause();
  }
}

}  // namespace

UINTN EFIAPI MicroSecondDelay(UINTN MicroSeconds) {
  CONST UINTN Port = PmTimerPort();
  CONST UINT64 TscPerMillisecond = MeasureTscPerMillisecond(Port);
  if (TscPerMillisecond == 0) {
    SpendPortReads(Port, MicroSeconds);
  } else {
    WaitTscTicks(DivU64x32(MultU64x32(TscPerMillisecond, (UINT32)MicroSeconds), 1000));
  }
  return MicroSeconds;
}

UINTN EFIAPI NanoSecondDelay(UINTN NanoSeconds) {
  CONST UINTN Port = PmTimerPort();
  CONST UINT64 TscPerMillisecond = MeasureTscPerMillisecond(Port);
  if (TscPerMillisecond == 0) {
    SpendPortReads(Port, DivU64x32((UINT64)NanoSeconds + 999, 1000));
  } else {
    WaitTscTicks(DivU64x32(MultU64x32(TscPerMillisecond, (UINT32)NanoSeconds), 1000000));
  }
  return NanoSeconds;
}

UINT64 EFIAPI GetPerformanceCounter(VOID) { return AsmReadTsc(); }

// The TSC counts up from 0 to the end of its 64 bits; its rate is measured as for a delay.
UINT64 EFIAPI GetPerformanceCounterProperties(UINT64 *StartValue, UINT64 *EndValue) {
  if (StartValue != NULL) {
    *StartValue = 0;
  }
  if (EndValue != NULL) {
    *EndValue = MAX_UINT64;
  }
  // 0 when the PM timer does not count: the rate cannot be known.
  return MultU64x32(MeasureTscPerMillisecond(PmTimerPort()), 1000);
}

UINT64 EFIAPI GetTimeInNanoSecond(UINT64 Ticks) {
  CONST UINT64 TscPerMillisecond = MeasureTscPerMillisecond(PmTimerPort());
  if (TscPerMillisecond == 0) {
    return 0;  // no counting PM timer: no rate to convert with
  }
  // Whole milliseconds and the rest apart, so a long count cannot overflow the multiplication.
  UINT32 Remainder = 0;
  CONST UINT64 Milliseconds = DivU64x32Remainder(Ticks, (UINT32)TscPerMillisecond, &Remainder);
  return MultU64x32(Milliseconds, 1000000) + DivU64x32(MultU64x32(Remainder, 1000000), (UINT32)TscPerMillisecond);
}
