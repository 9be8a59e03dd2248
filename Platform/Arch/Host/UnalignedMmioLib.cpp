// UnalignedMmioLib forwarded to the current host CPU: one 4-byte access at any address, as IoLib's.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/UnalignedMmioLib.h>

#include "HostCpu.h"

UINT32 EFIAPI UnalignedMmioWrite32(UINTN Address, UINT32 Value) {
  host::CurrentCpu()->MmioWrite(Address, 4, Value);
  return Value;
}

UINT32 EFIAPI UnalignedMmioRead32(UINTN Address) { return host::CurrentCpu()->MmioRead(Address, 4); }
