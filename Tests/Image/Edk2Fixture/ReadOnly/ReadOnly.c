// SPDX-License-Identifier: BSD-2-Clause-Patent
// Writable data from AutoGen only: the PPI GUID and the patchable PCD, read; the descriptor is constant.
#include <PiPei.h>
#include <Library/PcdLib.h>
#include <Library/PeiServicesLib.h>

STATIC CONST UINT32  mValue = 0;

STATIC CONST EFI_PEI_PPI_DESCRIPTOR  mPpi = {
  EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gFixturePpiGuid, (VOID *)&mValue
};

EFI_STATUS
EFIAPI
FixtureEntry (
  IN EFI_PEI_FILE_HANDLE     FileHandle,
  IN CONST EFI_PEI_SERVICES  **PeiServices
  )
{
  if (PatchPcdGet32 (PcdFixtureValue) == 0) {
    return EFI_UNSUPPORTED;
  }

  return PeiServicesInstallPpi (&mPpi);
}
