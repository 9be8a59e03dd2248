// GUID comparison for the firmware we play around the module, byte by byte (no BaseMemoryLib there).
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef LOGKEL_KIT_GUID_H_
#define LOGKEL_KIT_GUID_H_

// EDK II's headers have no C++ guards.
extern "C" {
#include <Uefi/UefiBaseType.h>
}

namespace kit {

inline BOOLEAN SameGuid(CONST EFI_GUID *A, CONST EFI_GUID *B) {
  CONST UINT8 *X = reinterpret_cast<CONST UINT8 *>(A);
  CONST UINT8 *Y = reinterpret_cast<CONST UINT8 *>(B);
  for (UINTN Index = 0; Index < sizeof(EFI_GUID); Index++) {
    if (X[Index] != Y[Index]) {
      return FALSE;
    }
  }
  return TRUE;
}

}  // namespace kit

#endif
