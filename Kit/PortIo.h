// Port I/O for the firmware we play around the module (the boot program, the OVMF companions), which
// runs on the CPU itself; the module reaches ports only through IoLib and the platform seam.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef LOGKEL_KIT_PORT_IO_H_
#define LOGKEL_KIT_PORT_IO_H_

// EDK II's headers have no C++ guards.
extern "C" {
#include <Uefi/UefiBaseType.h>
}

namespace kit {

inline UINT8 In8(UINT16 Port) {
  UINT8 Value;
  __asm__ volatile("inb %1, %0" : "=a"(Value) : "Nd"(Port));
  return Value;
}
inline UINT32 In32(UINT16 Port) {
  UINT32 Value;
  __asm__ volatile("inl %1, %0" : "=a"(Value) : "Nd"(Port));
  return Value;
}
inline void Out8(UINT16 Port, UINT8 Value) { __asm__ volatile("outb %0, %1" : : "a"(Value), "Nd"(Port)); }
inline void Out16(UINT16 Port, UINT16 Value) { __asm__ volatile("outw %0, %1" : : "a"(Value), "Nd"(Port)); }
inline void Out32(UINT16 Port, UINT32 Value) { __asm__ volatile("outl %0, %1" : : "a"(Value), "Nd"(Port)); }

}  // namespace kit

#endif
