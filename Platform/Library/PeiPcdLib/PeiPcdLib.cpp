// Dynamic PCDs through the PCD PPI, located anew at every read.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/DebugLib.h>
#include <Library/PcdLib.h>
#include <Library/PeiServicesLib.h>
#include <Ppi/PiPcd.h>

BOOLEAN EFIAPI LibPcdGetExBool(CONST EFI_GUID *Guid, UINTN TokenNumber) {
  // The text EDK II's C library shows for ASSERT (Guid != NULL).
  if (DebugAssertEnabled() && Guid == NULL) {
    DebugAssert(__FILE__, __LINE__, "Guid != ((void *) 0)");
  }
  EFI_PEI_PCD_PPI *Ppi = NULL;
  EFI_STATUS Status = PeiServicesLocatePpi(&gEfiPeiPcdPpiGuid, 0, NULL, (VOID **)&Ppi);
  ASSERT_EFI_ERROR(Status);
  if (EFI_ERROR(Status) || Ppi == NULL) {
    return FALSE;  // the assertion returned; never call through a PPI that was not found
  }
  return Ppi->GetBool(Guid, TokenNumber);
}
