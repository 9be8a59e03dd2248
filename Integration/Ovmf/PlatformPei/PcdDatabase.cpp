// SPDX-License-Identifier: BSD-2-Clause-Patent
// The platform's value of the module's notice-text PCD, in the firmware built from source: the platform DSC
// lists the PCD as dynamic, so the firmware's PCD database holds it and this boot's value is set there before
// the module runs. (The packaged firmware's database cannot be rebuilt: PcdOverlay.cpp stands in there.)
extern "C" {
#include <Library/PcdLib.h>
}

#include "PlatformState.h"

namespace ovmf {

EFI_STATUS SetNoticePcd(CONST EFI_PEI_SERVICES **, PLATFORM_STATE *State) {
  BOOLEAN Value = State->Run.Header.GenericNotice;
  EFI_STATUS Status = PcdSetExBoolS(&gPlatformPcdTokenSpaceGuid, PcdUseGenericBmcNotice, Value);
  Put("LOGKEL pcd PcdUseGenericBmcNotice set: ");
  Put(Value ? "TRUE\n" : "FALSE\n");
  // The database must now answer the module's read with this value.
  if (Status == EFI_SUCCESS && PcdGetExBool(&gPlatformPcdTokenSpaceGuid, PcdUseGenericBmcNotice) != Value) {
    Status = EFI_DEVICE_ERROR;
  }
  return Status;
}

}  // namespace ovmf
