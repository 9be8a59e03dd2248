// The companion platform PEIM's state: one pool allocation that holds the PPIs it produces, so each
// member finds its part from its This pointer (or the state through the state PPI when it gets none).
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef INTEGRATION_OVMF_PLATFORM_STATE_H_
#define INTEGRATION_OVMF_PLATFORM_STATE_H_

#include <Kit/PlatformPpis.h>

#include "../Common/OvmfRun.h"

namespace ovmf {

struct PLATFORM_STATE {
  kit::PlatformPpis Platform;             // the NVRAM PPI over Store, the scan chain PPI with the processor model
  VOID *PcdOverlay;                       // the overlay's own state, in the build that has one
  EFI_PEI_PPI_DESCRIPTOR Ppis[3];         // NVRAM, scan chain, this state
  EFI_PEI_NOTIFY_DESCRIPTOR Notifies[2];  // status code router, memory discovered
  Scenario Run;
  UINT8 Store[kNvramStoreSize];
};

inline PLATFORM_STATE *StateFromIdt() {
  CONST EFI_PEI_SERVICES **Services = ServicesFromIdt();
  VOID *State = nullptr;
  if ((*Services)->LocatePpi(Services, &kPlatformStatePpiGuid, 0, nullptr, &State) != EFI_SUCCESS) return nullptr;
  return static_cast<PLATFORM_STATE *>(State);
}

// Installed by the entry; each returns an error status when its part of the platform cannot be set up.
// The notice PCD's value for this boot: set in the firmware's PCD database where the build made one
// (PcdDatabase.cpp, EDK II build), answered by an overlay of the PCD PPI in the packaged firmware
// (PcdOverlay.cpp, CMake build).
EFI_STATUS SetNoticePcd(CONST EFI_PEI_SERVICES **Services, PLATFORM_STATE *State);
EFI_STATUS EFIAPI RegisterStatusListener(EFI_PEI_SERVICES **Services, EFI_PEI_NOTIFY_DESCRIPTOR *Notify, VOID *Ppi);
void SetVgaTextMode();

}  // namespace ovmf

#endif
