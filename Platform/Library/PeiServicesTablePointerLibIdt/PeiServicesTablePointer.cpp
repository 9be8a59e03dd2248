// The PEI Foundation keeps the services table pointer in the 4 bytes just below the IDT; it is read
// anew at every call because the module keeps no data of its own.
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/PeiServicesTablePointerLib.h>

CONST EFI_PEI_SERVICES **EFIAPI GetPeiServicesTablePointer(VOID) {
  CONST EFI_PEI_SERVICES **PeiServices = ReadPeiServicesTableSlot();
  ASSERT_NOT_NULL(PeiServices);
  return PeiServices;
}
