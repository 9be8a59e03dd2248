// BaseLib: strings, 64-bit arithmetic without compiler helpers, and the CPU primitives.
// The primitives (marked "seam") have two instances: Ia32 (inline assembly) and Host (the simulator).
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef PLATFORM_LIBRARY_BASE_LIB_H_
#define PLATFORM_LIBRARY_BASE_LIB_H_

#include <Uefi/UefiBaseType.h>

#pragma pack(push, 1)
typedef struct {
  UINT16 Limit;
  UINTN Base;
} IA32_DESCRIPTOR;
#pragma pack(pop)
static_assert(sizeof(IA32_DESCRIPTOR) == 6, "IA32_DESCRIPTOR is the 6-byte sidt operand");

#ifdef __cplusplus
extern "C" {
#endif

UINTN EFIAPI AsciiStrLen(CONST CHAR8 *String);
UINTN EFIAPI AsciiStrSize(CONST CHAR8 *String);

// No 64-bit division helper exists on the IA32 target, so these never use '/' on 64-bit values.
UINT64 EFIAPI DivU64x32(UINT64 Dividend, UINT32 Divisor);
UINT64 EFIAPI DivU64x32Remainder(UINT64 Dividend, UINT32 Divisor, UINT32 *Remainder);
UINT64 EFIAPI MultU64x32(UINT64 Multiplicand, UINT32 Multiplier);

BOOLEAN EFIAPI SaveAndDisableInterrupts(VOID);
BOOLEAN EFIAPI SetInterruptState(BOOLEAN InterruptState);

// seam
UINT64 EFIAPI AsmReadTsc(VOID);
VOID EFIAPI AsmReadIdtr(IA32_DESCRIPTOR *Idtr);
BOOLEAN EFIAPI GetInterruptState(VOID);
VOID EFIAPI DisableInterrupts(VOID);
VOID EFIAPI EnableInterrupts(VOID);
VOID EFIAPI CpuPause(VOID);
VOID EFIAPI CpuBreakpoint(VOID);
__attribute__((noreturn)) VOID EFIAPI CpuDeadLoop(VOID);

#ifdef __cplusplus
}
#endif

#endif
