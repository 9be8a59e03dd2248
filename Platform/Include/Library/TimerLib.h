// TimerLib: TSC busy-wait calibrated against the ACPI PM timer at every call.
#ifndef PLATFORM_LIBRARY_TIMER_LIB_H_
#define PLATFORM_LIBRARY_TIMER_LIB_H_

#include <Uefi/UefiBaseType.h>

LOGKEL_EXTERN_C_BEGIN
UINTN EFIAPI MicroSecondDelay(UINTN MicroSeconds);
UINTN EFIAPI NanoSecondDelay(UINTN NanoSeconds);
UINT64 EFIAPI GetPerformanceCounter(VOID);
LOGKEL_EXTERN_C_END

#endif
