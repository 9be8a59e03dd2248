// TimerLib: TSC busy-wait calibrated against the ACPI PM timer at every call.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef PLATFORM_LIBRARY_TIMER_LIB_H_
#define PLATFORM_LIBRARY_TIMER_LIB_H_

#include <Uefi/UefiBaseType.h>

#ifdef __cplusplus
extern "C" {
#endif
UINTN EFIAPI MicroSecondDelay(UINTN MicroSeconds);
UINTN EFIAPI NanoSecondDelay(UINTN NanoSeconds);
UINT64 EFIAPI GetPerformanceCounter(VOID);
UINT64 EFIAPI GetPerformanceCounterProperties(UINT64 *StartValue, UINT64 *EndValue);
UINT64 EFIAPI GetTimeInNanoSecond(UINT64 Ticks);
#ifdef __cplusplus
}
#endif

#endif
