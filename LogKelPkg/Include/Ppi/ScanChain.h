/** @file
  The platform's scan chain PPI (produced by other firmware); this module uses its first two members.

Copyright (c) 2026, the LogKel authors. All rights reserved.<BR>
SPDX-License-Identifier: BSD-2-Clause-Patent

**/

#ifndef LOGKEL_PPI_SCAN_CHAIN_H_
#define LOGKEL_PPI_SCAN_CHAIN_H_

#include <Uefi/UefiBaseType.h>

// A braced macro stays on its line; clang-format 14 would spread it over four.
// clang-format off
#define SCAN_CHAIN_PPI_GUID {0xbe280236, 0x9c89, 0x48fd, {0x8a, 0x0e, 0x63, 0x03, 0xbd, 0x4e, 0xea, 0x8d}}
// clang-format on

typedef struct _SCAN_CHAIN_PPI SCAN_CHAIN_PPI;

/**
  Reads a general-purpose output's present value. The module polls the CRIC handshake GPO (First 15,
  Second 15) after raising it, once per millisecond, up to 3000 times: the management processor clears it
  once it has taken the mailbox record. Must work before permanent memory.

  @param[in]  This    The PPI instance (the interface located by gScanChainPpiGuid).
  @param[in]  Zero    Always 0.
  @param[in]  First   The GPO's first coordinate.
  @param[in]  Second  The GPO's second coordinate.
  @param[out] Data    Receives one byte: exactly 1 counts as raised, any other value as clear.

  @retval EFI_SUCCESS  *Data holds the value.
  @retval other        The wait ends at once: the module sets the failed flag in the interface status and,
                       for a type 1 entry, shows the failure notice.
**/
typedef EFI_STATUS(EFIAPI *SCAN_CHAIN_GPO_READ)(SCAN_CHAIN_PPI *This, UINT32 Zero, UINT32 First, UINT32 Second,
                                                UINT8 *Data);

/**
  Drives a general-purpose output. The module writes 1 to the CRIC handshake GPO (15, 15) once the
  record is in NVRAM; it never writes 0 (clearing is the management processor's).

  @param[in]  This    The PPI instance.
  @param[in]  Zero    Always 0.
  @param[in]  First   The GPO's first coordinate.
  @param[in]  Second  The GPO's second coordinate.
  @param[in]  Data    Points to the byte to drive: 1 or 0.

  @retval EFI_SUCCESS  The GPO has the value.
  @retval other        The send fails with that status, the record stays unannounced.
**/
typedef EFI_STATUS(EFIAPI *SCAN_CHAIN_GPO_WRITE)(SCAN_CHAIN_PPI *This, UINT32 Zero, UINT32 First, UINT32 Second,
                                                 UINT8 *Data);

struct _SCAN_CHAIN_PPI {
  SCAN_CHAIN_GPO_READ GpoRead;
  SCAN_CHAIN_GPO_WRITE GpoWrite;
};
// The members this module calls, where the producer has them: pointer-sized slots from the start.
STATIC_ASSERT(OFFSET_OF(SCAN_CHAIN_PPI, GpoWrite) == sizeof(VOID *), "GpoWrite follows GpoRead");
#ifdef MDE_CPU_IA32
STATIC_ASSERT(OFFSET_OF(SCAN_CHAIN_PPI, GpoWrite) == 4, "GpoWrite at offset 4 on IA32");
#endif

#ifdef __cplusplus
extern "C" {
#endif
extern EFI_GUID gScanChainPpiGuid;
#ifdef __cplusplus
}
#endif

#endif
