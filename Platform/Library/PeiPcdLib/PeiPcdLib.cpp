// Dynamic PCDs through the PCD PPI, located anew at every read.
#include <Library/DebugLib.h>
#include <Library/PcdLib.h>
#include <Library/PeiServicesLib.h>
#include <Ppi/Pcd.h>

CONST EFI_GUID gEfiPeiPcdPpiGuid = EFI_PEI_PCD_PPI_GUID;

BOOLEAN EFIAPI LibPcdGetExBool(CONST EFI_GUID *Guid, UINTN TokenNumber) {
  ASSERT_NOT_NULL(Guid);
  EFI_PEI_PCD_PPI *Ppi = NULL;
  EFI_STATUS Status = PeiServicesLocatePpi(&gEfiPeiPcdPpiGuid, 0, NULL, (VOID **)&Ppi);
  ASSERT_EFI_ERROR(Status);
  if (EFI_ERROR(Status) || Ppi == NULL) {
    return FALSE;  // the assertion returned; never call through a PPI that was not found
  }
  return Ppi->GetBool(Guid, TokenNumber);
}
