// Where a PEI Foundation keeps the PEI services table pointer: in the four bytes right below the IDT
// base. The boot program's Foundation lays its IDT out so; the OVMF companions read it back.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef LOGKEL_KIT_IDT_SERVICES_H_
#define LOGKEL_KIT_IDT_SERVICES_H_

// EDK II's headers have no C++ guards.
extern "C" {
#include <PiPei.h>
}

namespace kit {

constexpr UINT32 kServicesSlotBelowIdt = 4;

#pragma pack(push, 1)
struct IdtRegister {
  UINT16 Limit;
  UINT32 Base;
};
#pragma pack(pop)

inline CONST EFI_PEI_SERVICES **ServicesFromIdt() {
  IdtRegister Idtr;
  __asm__ volatile("sidt %0" : "=m"(Idtr));
  return *reinterpret_cast<CONST EFI_PEI_SERVICES ***>(Idtr.Base - kServicesSlotBelowIdt);
}

}  // namespace kit

#endif
