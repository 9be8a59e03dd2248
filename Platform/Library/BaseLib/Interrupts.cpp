// Interrupt state save/restore built on the seam primitives.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/BaseLib.h>

BOOLEAN EFIAPI SaveAndDisableInterrupts(VOID) {
  BOOLEAN Enabled = GetInterruptState();
  DisableInterrupts();
  return Enabled;
}

BOOLEAN EFIAPI SetInterruptState(BOOLEAN InterruptState) {
  if (InterruptState) {
    EnableInterrupts();
  } else {
    DisableInterrupts();
  }
  return InterruptState;
}
