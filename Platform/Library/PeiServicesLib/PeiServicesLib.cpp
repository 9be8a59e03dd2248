// PEI service wrappers: the table is fetched for every call, never kept.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/PeiServicesLib.h>
#include <Library/PeiServicesTablePointerLib.h>

EFI_STATUS EFIAPI PeiServicesInstallPpi(CONST EFI_PEI_PPI_DESCRIPTOR *PpiList) {
  CONST EFI_PEI_SERVICES **PeiServices = GetPeiServicesTablePointer();
  if (PeiServices == NULL) {
    return EFI_NOT_READY;  // only after the pointer's assertion has returned
  }
  return (*PeiServices)->InstallPpi(PeiServices, PpiList);
}

EFI_STATUS EFIAPI PeiServicesLocatePpi(CONST EFI_GUID *Guid, UINTN Instance, EFI_PEI_PPI_DESCRIPTOR **PpiDescriptor,
                                       VOID **Ppi) {
  CONST EFI_PEI_SERVICES **PeiServices = GetPeiServicesTablePointer();
  if (PeiServices == NULL) {
    return EFI_NOT_READY;
  }
  return (*PeiServices)->LocatePpi(PeiServices, Guid, Instance, PpiDescriptor, Ppi);
}
