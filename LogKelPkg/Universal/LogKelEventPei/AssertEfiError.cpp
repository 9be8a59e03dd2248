/** @file
  The entry's assertion on a failed status.

Copyright (c) 2026, the LogKel authors. All rights reserved.<BR>
SPDX-License-Identifier: BSD-2-Clause-Patent

**/

// EDK II's headers have no C++ guards.
extern "C" {
#include <Library/DebugLib.h>
#include "LogKelEventPei.h"
}

extern "C" {

VOID EFIAPI AssertEfiError(EFI_STATUS Status, CONST CHAR8 *File, UINTN Line) {
  if (DebugAssertEnabled()) {
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "\nASSERT_EFI_ERROR (Status = %r)\n", Status));
      DebugAssert(File, Line, "!EFI_ERROR (Status)");
    }
  }
}

}  // extern "C"
