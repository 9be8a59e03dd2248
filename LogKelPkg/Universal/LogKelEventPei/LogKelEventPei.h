/** @file
  The module's entry point, called through the PEIM entry glue.

Copyright (c) 2026, the LogKel authors. All rights reserved.<BR>
SPDX-License-Identifier: BSD-2-Clause-Patent

**/

#ifndef LOGKEL_UNIVERSAL_LOG_KEL_EVENT_PEI_H_
#define LOGKEL_UNIVERSAL_LOG_KEL_EVENT_PEI_H_

#include <PiPei.h>

#ifdef __cplusplus
extern "C" {
#endif
EFI_STATUS EFIAPI PeimInitializeLogKelServices(EFI_PEI_FILE_HANDLE FileHandle, CONST EFI_PEI_SERVICES **PeiServices);
// ASSERT_EFI_ERROR (Status) at File and Line, its text "!EFI_ERROR (Status)" in every build: MdePkg's
// macro records the expansion of EFI_ERROR instead.
VOID EFIAPI AssertEfiError(EFI_STATUS Status, CONST CHAR8 *File, UINTN Line);
#ifdef __cplusplus
}
#endif

#endif
