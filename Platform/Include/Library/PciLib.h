// PciLib: configuration access through 0xCF8/0xCFC.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef PLATFORM_LIBRARY_PCI_LIB_H_
#define PLATFORM_LIBRARY_PCI_LIB_H_

#include <Uefi/UefiBaseType.h>

// The library's address form: bus << 20 | device << 15 | function << 12 | register.
#define PCI_LIB_ADDRESS(Bus, Device, Function, Register) \
  ((((UINTN)(Bus)) << 20) | (((UINTN)(Device)) << 15) | (((UINTN)(Function)) << 12) | ((UINTN)(Register)))

#ifdef __cplusplus
extern "C" {
#endif
// Address takes the PCI_LIB_ADDRESS form: bus 1, device 2, function 0, register 0x40 gives
// 0x100000 | 0x10000 | 0x40 = 0x110040.
UINT8 EFIAPI PciRead8(UINTN Address);
UINT16 EFIAPI PciRead16(UINTN Address);
UINT32 EFIAPI PciRead32(UINTN Address);
UINT8 EFIAPI PciWrite8(UINTN Address, UINT8 Value);
UINT16 EFIAPI PciWrite16(UINTN Address, UINT16 Value);
UINT32 EFIAPI PciWrite32(UINTN Address, UINT32 Value);
UINT8 EFIAPI PciOr8(UINTN Address, UINT8 OrData);
// AndData holds the bits to keep: 0xFE clears bit 0 and leaves the other seven.
UINT8 EFIAPI PciAnd8(UINTN Address, UINT8 AndData);
#ifdef __cplusplus
}
#endif

#endif
