// ASCII string helpers; no length limit in this build.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/BaseLib.h>

UINTN EFIAPI AsciiStrLen(CONST CHAR8 *String) {
  UINTN Length = 0;
  while (String[Length] != '\0') {
    Length++;
  }
  return Length;
}

UINTN EFIAPI AsciiStrSize(CONST CHAR8 *String) { return AsciiStrLen(String) + 1; }
