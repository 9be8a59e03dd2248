// PeiServicesLib: wrappers that fetch the services table anew for every call.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef PLATFORM_LIBRARY_PEI_SERVICES_LIB_H_
#define PLATFORM_LIBRARY_PEI_SERVICES_LIB_H_

#include <Pi/PiPeiCis.h>

#ifdef __cplusplus
extern "C" {
#endif
EFI_STATUS EFIAPI PeiServicesInstallPpi(CONST EFI_PEI_PPI_DESCRIPTOR *PpiList);
EFI_STATUS EFIAPI PeiServicesLocatePpi(CONST EFI_GUID *Guid, UINTN Instance, EFI_PEI_PPI_DESCRIPTOR **PpiDescriptor,
                                       VOID **Ppi);
#ifdef __cplusplus
}
#endif

#endif
