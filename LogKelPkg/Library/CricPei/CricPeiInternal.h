/** @file
  What the CRIC mailbox library's sources share and nothing outside it uses.

Copyright (c) 2026, the LogKel authors. All rights reserved.<BR>
SPDX-License-Identifier: BSD-2-Clause-Patent

**/

#ifndef LOGKEL_LIBRARY_CRIC_PEI_INTERNAL_H_
#define LOGKEL_LIBRARY_CRIC_PEI_INTERNAL_H_

#include <PiPei.h>
#include <CricMailbox.h>

#ifdef __cplusplus
extern "C" {
#endif
#include <Library/PcdLib.h>
#ifdef __cplusplus
}
#endif

// Where the region lies in NVRAM, and how far it reaches, is the board's; the interface status and the
// record keep their places in it.
static inline UINT16 CricRegionOffset(VOID) { return (UINT16)FixedPcdGet16(PcdCricRegionOffset); }
static inline UINT16 CricRegionSize(VOID) { return (UINT16)FixedPcdGet16(PcdCricRegionSize); }
static inline UINT16 CricInterfaceStatusOffset(VOID) {
  return (UINT16)(CricRegionOffset() + (CRIC_INTERFACE_STATUS_OFFSET - CRIC_REGION_OFFSET));
}
static inline UINT16 CricMailboxOffset(VOID) {
  return (UINT16)(CricRegionOffset() + (CRIC_MAILBOX_OFFSET - CRIC_REGION_OFFSET));
}

#ifdef __cplusplus
extern "C" {
#endif
// A failure that points to a programming or platform error: Format's report naming Caller with Status, then
// the assertion on Status as ASSERT_EFI_ERROR makes it at File and Line.
VOID EFIAPI CricReportAndAssert(CONST CHAR8 *Format, CONST CHAR8 *Caller, EFI_STATUS Status, CONST CHAR8 *File,
                                UINTN Line);
// ASSERT_EFI_ERROR (Status) at File and Line, its text "!EFI_ERROR (Status)" in every build.
VOID EFIAPI CricAssertEfiError(EFI_STATUS Status, CONST CHAR8 *File, UINTN Line);
// PcdUseGenericBmcNotice; FALSE, after the assertion, when the PCD PPI cannot be located.
BOOLEAN EFIAPI CricReadUseGenericBmcNotice(VOID);
#ifdef __cplusplus
}
#endif

#endif
