// The consumer PEIM's jobs, one file each: what the module's entry left behind (Checks.cpp), the
// scenario's sends (Sends.cpp), and the wait for the harness (HarnessWait.cpp); the entry runs them in turn.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef INTEGRATION_OVMF_CONSUMER_H_
#define INTEGRATION_OVMF_CONSUMER_H_

// EDK II's headers have no C++ guards.
extern "C" {
#include <Ppi/LogKel.h>
#include <Ppi/NvramAccess.h>
}

#include "../Common/OvmfRun.h"

namespace ovmf {

// Logs where the services pointer sits and whether memory is up yet.
void LogEntryContext(CONST EFI_PEI_SERVICES **Services);
// The log PPI, or the run ends (no log PPI); *InPlace: its descriptor, interface and CricSend lie in the
// PEI volume.
LOG_KEL_PPI *LocateLogPpi(CONST EFI_PEI_SERVICES **Services, BOOLEAN *InPlace);
// The NVRAM PPI, or the run ends (the companion failed).
NVRAM_ACCESS_PPI *LocateNvram(CONST EFI_PEI_SERVICES **Services);
// The CRIC region is zero and the bytes on either side still hold the store's fill.
BOOLEAN RegionClearedAlone(NVRAM_ACCESS_PPI *Nvram);

// Sends the scenario's entries (the run ends when one is missing from the run data); TRUE when every
// status and the interface status after the last send are as the scenario expects.
BOOLEAN SendScenario(CONST Scenario &Run, LOG_KEL_PPI *Log, NVRAM_ACCESS_PPI *Nvram);

// Waits until the harness has read video memory and pressed a key, or a few seconds have passed.
void WaitForHarness();

}  // namespace ovmf

#endif
