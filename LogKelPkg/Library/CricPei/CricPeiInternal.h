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
#define CRIC_BOARD_REGION_OFFSET ((UINT16)FixedPcdGet16(PcdCricRegionOffset))
#define CRIC_BOARD_REGION_SIZE ((UINT16)FixedPcdGet16(PcdCricRegionSize))
#define CRIC_BOARD_INTERFACE_STATUS_OFFSET \
  ((UINT16)(CRIC_BOARD_REGION_OFFSET + (CRIC_INTERFACE_STATUS_OFFSET - CRIC_REGION_OFFSET)))
#define CRIC_BOARD_MAILBOX_OFFSET ((UINT16)(CRIC_BOARD_REGION_OFFSET + (CRIC_MAILBOX_OFFSET - CRIC_REGION_OFFSET)))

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
