// PeiServicesTablePointerLib, IDT convention: the 4 bytes below the IDT base hold the table pointer.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef PLATFORM_LIBRARY_PEI_SERVICES_TABLE_POINTER_LIB_H_
#define PLATFORM_LIBRARY_PEI_SERVICES_TABLE_POINTER_LIB_H_

#include <Pi/PiPeiCis.h>

#ifdef __cplusplus
extern "C" {
#endif
CONST EFI_PEI_SERVICES **EFIAPI GetPeiServicesTablePointer(VOID);
#ifdef __cplusplus
}
#endif

#endif
