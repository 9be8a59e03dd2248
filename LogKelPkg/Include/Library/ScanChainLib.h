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
/**
  Reads a general-purpose output through the scan chain PPI.

  @param[in]   First   The GPO's first coordinate.
  @param[in]   Second  The GPO's second coordinate.
  @param[out]  Data    Receives the PPI's byte, as it gives it.

  @retval EFI_SUCCESS  Data holds the value.
  @retval other        The PPI's error, or the error of locating it (then written as a DEBUG_ERROR message;
                       EFI_NOT_FOUND for a located PPI without an interface).
**/
EFI_STATUS EFIAPI ScanChainLibGpoRead(UINT32 First, UINT32 Second, UINT8 *Data);

/**
  Drives a general-purpose output through the scan chain PPI.

  @param[in]  First   The GPO's first coordinate.
  @param[in]  Second  The GPO's second coordinate.
  @param[in]  Data    The byte to drive, passed on as it is.

  @retval EFI_SUCCESS  The GPO has the value.
  @retval other        The PPI's error, or the error of locating it, as for ScanChainLibGpoRead.
**/
EFI_STATUS EFIAPI ScanChainLibGpoWrite(UINT32 First, UINT32 Second, UINT8 *Data);

/**
  Reads the CRIC handshake GPO (CRIC_GPO_FIRST, CRIC_GPO_SECOND).

  @param[in, out]  Data  Receives 1 when the PPI gave exactly 1, else 0; reduced so whatever the status.

  @retval EFI_SUCCESS  Data holds the value.
  @retval other        As for ScanChainLibGpoRead.
**/
EFI_STATUS EFIAPI ScanChainReadCricGpo(UINT8 *Data);

/**
  Drives the CRIC handshake GPO (CRIC_GPO_FIRST, CRIC_GPO_SECOND).

  @param[in, out]  Data  The value: exactly 1 raises the GPO, any other value is made 0 here first.

  @retval EFI_SUCCESS  The GPO has the value.
  @retval other        As for ScanChainLibGpoWrite.
**/
EFI_STATUS EFIAPI ScanChainWriteCricGpo(UINT8 *Data);
#ifdef __cplusplus
}
#endif

#endif
