/** @file
  GPO access through the scan chain PPI, and the CRIC handshake GPO.

Copyright (c) 2026, the LogKel authors. All rights reserved.<BR>
SPDX-License-Identifier: BSD-2-Clause-Patent

**/

#ifndef LOGKEL_LIBRARY_SCAN_CHAIN_LIB_H_
#define LOGKEL_LIBRARY_SCAN_CHAIN_LIB_H_

#include <Uefi/UefiBaseType.h>

#define CRIC_GPO_FIRST 15u
#define CRIC_GPO_SECOND 15u

#ifdef __cplusplus
extern "C" {
#endif
EFI_STATUS EFIAPI ScanChainLibGpoRead(UINT32 First, UINT32 Second, UINT8 *Data);
EFI_STATUS EFIAPI ScanChainLibGpoWrite(UINT32 First, UINT32 Second, UINT8 *Data);
EFI_STATUS EFIAPI ScanChainReadCricGpo(UINT8 *Data);
EFI_STATUS EFIAPI ScanChainWriteCricGpo(UINT8 *Data);
#ifdef __cplusplus
}
#endif

#endif
