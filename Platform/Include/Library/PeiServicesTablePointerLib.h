// PeiServicesTablePointerLib, IDT convention: the 4 bytes below the IDT base hold the table pointer.
#ifndef PLATFORM_LIBRARY_PEI_SERVICES_TABLE_POINTER_LIB_H_
#define PLATFORM_LIBRARY_PEI_SERVICES_TABLE_POINTER_LIB_H_

#include <Pi/PiPeiCis.h>

LOGKEL_EXTERN_C_BEGIN
CONST EFI_PEI_SERVICES **EFIAPI GetPeiServicesTablePointer(VOID);
LOGKEL_EXTERN_C_END

#endif
