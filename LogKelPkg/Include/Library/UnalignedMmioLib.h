/** @file
  32-bit MMIO at any alignment, for device registers that sit off a 4-byte boundary. IoLib's MmioRead32
  and MmioWrite32 assert an aligned address in EDK II's instance.

Copyright (c) 2026, the LogKel authors. All rights reserved.<BR>
SPDX-License-Identifier: BSD-2-Clause-Patent

**/

#ifndef LOGKEL_LIBRARY_UNALIGNED_MMIO_LIB_H_
#define LOGKEL_LIBRARY_UNALIGNED_MMIO_LIB_H_

#include <Uefi/UefiBaseType.h>

#ifdef __cplusplus
extern "C" {
#endif
/**
  Stores Value at Address in one 32-bit access, whatever the address's alignment.

  @param[in]  Address  The MMIO address.
  @param[in]  Value    The value written.

  @return Value.
**/
UINT32 EFIAPI UnalignedMmioWrite32(UINTN Address, UINT32 Value);

/**
  Loads the 32-bit value at Address in one access, whatever the address's alignment.

  @param[in]  Address  The MMIO address.

  @return The value read.
**/
UINT32 EFIAPI UnalignedMmioRead32(UINTN Address);
#ifdef __cplusplus
}
#endif

#endif
