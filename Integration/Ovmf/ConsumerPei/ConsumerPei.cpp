// The consumer PEIM of the OVMF run: dispatched once the log PPI exists, it checks what the module's entry
// left behind, sends the scenario's messages, and ends the run with a status that says what happened.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Consumer.h"

using namespace ovmf;

// The image's entry in the CMake build; EDK II's PeimEntryPoint calls it in the EDK II build.
extern "C" EFI_STATUS EFIAPI LogKelOvmfConsumerEntry(EFI_PEI_FILE_HANDLE, CONST EFI_PEI_SERVICES **Services) {
  Scenario Run;
  BOOLEAN Loaded = LoadScenario(&Run);
  Put("LOGKEL consumer scenario=");
  Put(Run.Name);
  PutChar('\n');
  if (!Loaded) {
    Put("LOGKEL consumer: no run data in fw_cfg opt/logkel/run\n");
    Exit(kExitNoRunData);
  }

  LogEntryContext(Services);
  BOOLEAN InPlace = FALSE;
  LOG_KEL_PPI *Log = LocateLogPpi(Services, &InPlace);
  NVRAM_ACCESS_PPI *Nvram = LocateNvram(Services);
  BOOLEAN Cleared = RegionClearedAlone(Nvram);
  BOOLEAN AsExpected = SendScenario(Run, Log, Nvram);

  Put("LOGKEL done\n");
  WaitForHarness();
  if (!Cleared) Exit(kExitRegionNotCleared);
  if (!AsExpected) Exit(kExitUnexpectedStatus);
  if (!InPlace) Exit(kExitNotInPlace);
  Exit(kExitPass);
}
