// BaseMemoryLib: copy, fill and compare.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef PLATFORM_LIBRARY_BASE_MEMORY_LIB_H_
#define PLATFORM_LIBRARY_BASE_MEMORY_LIB_H_

#include <Uefi/UefiBaseType.h>

#ifdef __cplusplus
extern "C" {
#endif
// Overlap-safe; Length 0 touches nothing.
VOID *EFIAPI CopyMem(VOID *DestinationBuffer, CONST VOID *SourceBuffer, UINTN Length);
VOID *EFIAPI ZeroMem(VOID *Buffer, UINTN Length);
// Length comes before Value, the reverse of memset; both are integers, so swapped arguments still
// compile.
VOID *EFIAPI SetMem(VOID *Buffer, UINTN Length, UINT8 Value);
INTN EFIAPI CompareMem(CONST VOID *DestinationBuffer, CONST VOID *SourceBuffer, UINTN Length);
// TRUE means equal, the opposite sense to CompareMem, where 0 means equal.
BOOLEAN EFIAPI CompareGuid(CONST EFI_GUID *Guid1, CONST EFI_GUID *Guid2);
#ifdef __cplusplus
}
#endif

#endif
