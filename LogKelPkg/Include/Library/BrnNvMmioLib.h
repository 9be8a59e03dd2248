/** @file
  Direct reads of NVRAM configuration bytes: PCI memory window, else the Super I/O window.

Copyright (c) 2026, the LogKel authors. All rights reserved.<BR>
SPDX-License-Identifier: BSD-2-Clause-Patent

**/

#ifndef LOGKEL_LIBRARY_BRN_NV_MMIO_LIB_H_
#define LOGKEL_LIBRARY_BRN_NV_MMIO_LIB_H_

#include <Uefi/UefiBaseType.h>

#define NVRAM_CFG_UART_BASE_NUM 0x274u
#define NVRAM_CFG_DEBUG_LEVEL_SELECTOR 0x275u
#define NVRAM_CFG_CUSTOM_DEBUG_MASK 0x427u

#ifdef __cplusplus
extern "C" {
#endif
UINT8 EFIAPI NvMmioRead8(UINT16 Offset);
UINT32 EFIAPI NvMmioRead32(UINT16 Offset);
BOOLEAN EFIAPI NvMmioIsAvailable(VOID);
UINT8 EFIAPI NvSioRead8(UINT16 Offset);
UINT32 EFIAPI NvSioRead32(UINT16 Offset);
#ifdef __cplusplus
}
#endif

#endif
