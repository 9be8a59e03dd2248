// The consumer's sends: each entry of the scenario through the log PPI, its status against the scenario,
// then the CRIC interface status the sends left behind.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Kit/CricMap.h>

#include "Consumer.h"

namespace ovmf {

BOOLEAN SendScenario(CONST Scenario &Run, LOG_KEL_PPI *Log, NVRAM_ACCESS_PPI *Nvram) {
  BOOLEAN AsExpected = TRUE;
  for (UINT32 I = 0; I < Run.Header.SendCount; I++) {
    RunSend S;
    UINT8 Data[kMaxSendData];
    if (!LoadSend(Run, I, &S, Data, sizeof(Data))) {
      Put("LOGKEL consumer: send ");
      PutDec(I);
      Put(" is missing from the run data\n");
      Exit(kExitNoRunData);
    }
    EFI_STATUS Status = Log->CricSend(S.Type, S.Length, S.NullData ? nullptr : Data);
    BOOLEAN Expected = !S.CheckStatus || Status == S.Expected;
    Put("LOGKEL send type=");
    PutDec(S.Type);
    Put(" length=");
    PutDec(S.Length);
    Put(" status=0x");
    PutHex(Status, 8);
    Put(Expected ? " expected\n" : " UNEXPECTED\n");
    AsExpected = AsExpected && Expected;
  }

  UINT8 Cric[kit::kInterfaceStatusSize] = {0xEE, 0xEE};
  EFI_STATUS Status = Nvram->Read(Nvram, kit::kInterfaceStatusOffset, sizeof(Cric), Cric);
  Put("LOGKEL cric-status=");
  PutHex(Cric[0], 2);
  PutChar(' ');
  PutHex(Cric[1], 2);
  PutChar('\n');
  return AsExpected && Status == EFI_SUCCESS &&
         (!Run.Header.CheckFinalStatus ||
          (Cric[0] == Run.Header.FinalStatus[0] && Cric[1] == Run.Header.FinalStatus[1]));
}

}  // namespace ovmf
