/** @file
  UnalignedMmioLib on the CPU: a volatile access through a type of alignment 1, so the compiler neither
  assumes alignment nor splits, merges or drops the access.

Copyright (c) 2026, the LogKel authors. All rights reserved.<BR>
SPDX-License-Identifier: BSD-2-Clause-Patent

**/

// EDK II's headers have no C++ guards.
extern "C" {
#include <Library/UnalignedMmioLib.h>
}

namespace {

typedef UINT32 __attribute__((aligned(1))) UNALIGNED_UINT32;

}  // namespace

extern "C" {

UINT32 EFIAPI UnalignedMmioWrite32(UINTN Address, UINT32 Value) {
  *(volatile UNALIGNED_UINT32 *)Address = Value;
  return Value;
}

UINT32 EFIAPI UnalignedMmioRead32(UINTN Address) { return *(volatile UNALIGNED_UINT32 *)Address; }

}  // extern "C"
