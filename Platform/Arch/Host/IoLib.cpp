// Port I/O and MMIO forwarded to the current host CPU; widths are in bytes.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/IoLib.h>

#include "HostCpu.h"

// Turns each port or MMIO primitive into a single call on the CPU object set for the calling
// thread, with the access width as an argument. A CPU must be set on that thread first, because
// its pointer is dereferenced directly. Narrow reads keep only the low 8 or 16 bits of the 32-bit
// result.
UINT8 EFIAPI IoRead8(UINTN Port) { return (UINT8)host::CurrentCpu()->IoRead((UINT16)Port, 1); }
UINT16 EFIAPI IoRead16(UINTN Port) { return (UINT16)host::CurrentCpu()->IoRead((UINT16)Port, 2); }
UINT32 EFIAPI IoRead32(UINTN Port) { return host::CurrentCpu()->IoRead((UINT16)Port, 4); }

// Returns the value passed in rather than reading the port back, so the simulator sees exactly one
// access.
UINT8 EFIAPI IoWrite8(UINTN Port, UINT8 Value) {
  host::CurrentCpu()->IoWrite((UINT16)Port, 1, Value);
  return Value;
}
UINT16 EFIAPI IoWrite16(UINTN Port, UINT16 Value) {
  host::CurrentCpu()->IoWrite((UINT16)Port, 2, Value);
  return Value;
}
UINT32 EFIAPI IoWrite32(UINTN Port, UINT32 Value) {
  host::CurrentCpu()->IoWrite((UINT16)Port, 4, Value);
  return Value;
}

UINT8 EFIAPI MmioRead8(UINTN Address) { return (UINT8)host::CurrentCpu()->MmioRead(Address, 1); }
UINT16 EFIAPI MmioRead16(UINTN Address) { return (UINT16)host::CurrentCpu()->MmioRead(Address, 2); }
UINT32 EFIAPI MmioRead32(UINTN Address) { return host::CurrentCpu()->MmioRead(Address, 4); }

UINT8 EFIAPI MmioWrite8(UINTN Address, UINT8 Value) {
  host::CurrentCpu()->MmioWrite(Address, 1, Value);
  return Value;
}
UINT16 EFIAPI MmioWrite16(UINTN Address, UINT16 Value) {
  host::CurrentCpu()->MmioWrite(Address, 2, Value);
  return Value;
}
UINT32 EFIAPI MmioWrite32(UINTN Address, UINT32 Value) {
  host::CurrentCpu()->MmioWrite(Address, 4, Value);
  return Value;
}
