// The PEI services table slot below the IDT, read without PeiServicesTablePointerLib's assertion.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef LOGKEL_PEI_SERVICES_TABLE_SLOT_H_
#define LOGKEL_PEI_SERVICES_TABLE_SLOT_H_

#include <Library/BaseLib.h>
#include <Pi/PiPeiCis.h>

// The slot's content, NULL included, without the assertion. For the status code path alone: an
// assertion is reported through that path, so asserting there on a missing table would never end.
inline CONST EFI_PEI_SERVICES **ReadPeiServicesTableSlot(VOID) {
  IA32_DESCRIPTOR Idtr;
  AsmReadIdtr(&Idtr);
  return *(CONST EFI_PEI_SERVICES ***)(Idtr.Base - sizeof(UINTN));
}

#endif
