/** @file
  The report and assertion that the library's operations make on a failure that points to an error.

Copyright (c) 2026, the LogKel authors. All rights reserved.<BR>
SPDX-License-Identifier: BSD-2-Clause-Patent

**/

// EDK II's headers have no C++ guards.
extern "C" {
#include <Library/DebugLib.h>
}
#include "CricPeiInternal.h"

extern "C" {

// One copy of this sequence for the whole library instead of one per failure keeps the image small; the
// caller's file and line go into the assertion as ASSERT_EFI_ERROR at its own place would put them.
VOID EFIAPI CricReportAndAssert(CONST CHAR8 *Format, CONST CHAR8 *Caller, EFI_STATUS Status, CONST CHAR8 *File,
                                UINTN Line) {
  DEBUG((DEBUG_ERROR, Format, Caller, Status));
  CricAssertEfiError(Status, File, Line);
}

VOID EFIAPI CricAssertEfiError(EFI_STATUS Status, CONST CHAR8 *File, UINTN Line) {
  if (DebugAssertEnabled()) {
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "\nASSERT_EFI_ERROR (Status = %r)\n", Status));
      DebugAssert(File, Line, "!EFI_ERROR (Status)");
    }
  }
}

}  // extern "C"
