/** @file
  Direct reads of NVRAM configuration bytes: PCI memory window, else the Super I/O window.

Copyright (c) 2026, the LogKel authors. All rights reserved.<BR>
SPDX-License-Identifier: BSD-2-Clause-Patent

**/

#ifndef LOGKEL_LIBRARY_BRN_NV_MMIO_LIB_H_
#define LOGKEL_LIBRARY_BRN_NV_MMIO_LIB_H_

#include <Uefi/UefiBaseType.h>

// The configuration bytes on the default board; the package's code takes them from PcdNvram*Offset.
#define NVRAM_CFG_UART_BASE_NUM 0x274u
#define NVRAM_CFG_DEBUG_LEVEL_SELECTOR 0x275u
#define NVRAM_CFG_CUSTOM_DEBUG_MASK 0x427u

#ifdef __cplusplus
extern "C" {
#endif
/**
  Reads one NVRAM configuration byte: through the PCI memory window when NvMmioIsAvailable, else through
  the Super I/O window. Asserts that Offset is within PcdBiosNvramRegionSize.

  @param[in]  Offset  The NVRAM byte.

  @return The byte.
**/
UINT8 EFIAPI NvMmioRead8(UINT16 Offset);

/**
  Reads a 32-bit NVRAM configuration value (little endian), as NvMmioRead8 reads a byte.

  @param[in]  Offset  The value's first NVRAM byte.

  @return The value.
**/
UINT32 EFIAPI NvMmioRead32(UINT16 Offset);

/**
  Tells whether the NVRAM device's PCI memory window answers: its base register is neither 0 nor all
  ones, and a pattern written to the probe dword at window offset 0x2D reads back (its old content is lost).

  @retval TRUE   The window answers.
  @retval FALSE  It does not; reads take the Super I/O window.
**/
BOOLEAN EFIAPI NvMmioIsAvailable(VOID);

/**
  Reads one NVRAM byte through the Super I/O's NVRAM logical device, whose index, logical device and
  page registers are put back afterwards.

  @param[in]  Offset  The NVRAM byte.

  @return The byte.
**/
UINT8 EFIAPI NvSioRead8(UINT16 Offset);

/**
  Reads a 32-bit NVRAM value (little endian) through the Super I/O window, as NvSioRead8 reads a byte;
  the four bytes come from the page of Offset.

  @param[in]  Offset  The value's first NVRAM byte.

  @return The value.
**/
UINT32 EFIAPI NvSioRead32(UINT16 Offset);
#ifdef __cplusplus
}
#endif

#endif
