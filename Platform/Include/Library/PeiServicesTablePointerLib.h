// PeiServicesTablePointerLib, IDT convention: the 4 bytes below the IDT base hold the table pointer.
#ifndef PLATFORM_LIBRARY_PEI_SERVICES_TABLE_POINTER_LIB_H_
#define PLATFORM_LIBRARY_PEI_SERVICES_TABLE_POINTER_LIB_H_

#include <Library/BaseLib.h>
#include <Pi/PiPeiCis.h>

#ifdef __cplusplus
extern "C" {
#endif
CONST EFI_PEI_SERVICES **EFIAPI GetPeiServicesTablePointer(VOID);
#ifdef __cplusplus
}
#endif

// The slot's content, NULL included, without the assertion. For the status code path alone: an
// assertion is reported through that path, so asserting there on a missing table would never end.
inline CONST EFI_PEI_SERVICES **ReadPeiServicesTableSlot(VOID) {
  IA32_DESCRIPTOR Idtr;
  AsmReadIdtr(&Idtr);
  return *(CONST EFI_PEI_SERVICES ***)(Idtr.Base - sizeof(UINTN));
}

#endif
