// IoLib: port I/O and MMIO. Every function here is a seam primitive (Ia32 and Host instances).
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef PLATFORM_LIBRARY_IO_LIB_H_
#define PLATFORM_LIBRARY_IO_LIB_H_

#include <Uefi/UefiBaseType.h>

#ifdef __cplusplus
extern "C" {
#endif
UINT8 EFIAPI IoRead8(UINTN Port);
UINT16 EFIAPI IoRead16(UINTN Port);
UINT32 EFIAPI IoRead32(UINTN Port);
UINT8 EFIAPI IoWrite8(UINTN Port, UINT8 Value);
UINT16 EFIAPI IoWrite16(UINTN Port, UINT16 Value);
UINT32 EFIAPI IoWrite32(UINTN Port, UINT32 Value);

UINT8 EFIAPI MmioRead8(UINTN Address);
UINT16 EFIAPI MmioRead16(UINTN Address);
UINT32 EFIAPI MmioRead32(UINTN Address);
UINT8 EFIAPI MmioWrite8(UINTN Address, UINT8 Value);
UINT16 EFIAPI MmioWrite16(UINTN Address, UINT16 Value);
UINT32 EFIAPI MmioWrite32(UINTN Address, UINT32 Value);
#ifdef __cplusplus
}
#endif

#endif
