// The PEI Foundation keeps the services table pointer in the 4 bytes just below the IDT; it is read
// anew at every call because the module keeps no data of its own.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/PeiServicesTablePointerLib.h>
#include <LogKel/PeiServicesTableSlot.h>

CONST EFI_PEI_SERVICES **EFIAPI GetPeiServicesTablePointer(VOID) {
  CONST EFI_PEI_SERVICES **PeiServices = ReadPeiServicesTableSlot();
  // The text EDK II's C library shows for ASSERT (PeiServices != NULL).
  if (DebugAssertEnabled() && PeiServices == NULL) {
    DebugAssert(__FILE__, __LINE__, "PeiServices != ((void *) 0)");
  }
  return PeiServices;
}
