/** @file
  The failure notice's one dynamic setting, read through the PCD PPI.

Copyright (c) 2026, the LogKel authors. All rights reserved.<BR>
SPDX-License-Identifier: BSD-2-Clause-Patent

**/

// EDK II's headers have no C++ guards.
extern "C" {
#include <Guid/PlatformPcdTokenSpace.h>
#include <Library/DebugLib.h>
#include <Library/PcdLib.h>
#include <Library/PeiServicesLib.h>
#include <Ppi/PiPcd.h>
}
#include "CricPeiInternal.h"

extern "C" {

// PcdGetExBool as PeiPcdLib does it, but sound when the location's assertion returns: EDK II's instance
// then calls through the interface it did not get. A PPI found with no interface counts as not found.
BOOLEAN EFIAPI CricReadUseGenericBmcNotice(VOID) {
  EFI_PEI_PCD_PPI *Ppi = NULL;
  EFI_STATUS Status = PeiServicesLocatePpi(&gEfiPeiPcdPpiGuid, 0, NULL, (VOID **)&Ppi);
  if (!EFI_ERROR(Status) && Ppi == NULL) {
    Status = EFI_NOT_FOUND;
  }
  if (EFI_ERROR(Status)) {
    CricAssertEfiError(Status, __FILE__, __LINE__);
    return FALSE;
  }
  return Ppi->GetBool(&gPlatformPcdTokenSpaceGuid, PcdToken(PcdUseGenericBmcNotice));
}

}  // extern "C"
