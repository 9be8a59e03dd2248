// The consumer PEIM of the OVMF run: dispatched once the log PPI exists, it checks what the module's entry
// left behind, sends the scenario's messages, and ends the run with a status that says what happened.
// EDK II's headers have no C++ guards.
// SPDX-License-Identifier: BSD-2-Clause-Patent
extern "C" {
#include <Ppi/LogKel.h>
#include <Ppi/NvramAccess.h>
}

#include <Kit/CricMap.h>

#include "../Common/OvmfRun.h"

namespace ovmf {

namespace {

using kit::kCricRegionOffset;
using kit::kCricRegionSize;
constexpr UINT16 kKeyboardStatus = 0x64;
constexpr UINT16 kKeyboardData = 0x60;
constexpr UINT32 kPmTicksPerSecond = 3579545;
constexpr UINT32 kHarnessWaitSeconds = 4;

BOOLEAN InPeiVolume(const void *P) {
  UINTN A = reinterpret_cast<UINTN>(P);
  return A >= kPeiVolumeBase && A < kPeiVolumeBase + kPeiVolumeSize;
}

void PutStatus(EFI_STATUS Status) {
  Put("0x");
  PutHex(Status, 8);
}

UINT32 PciRead32(UINT32 Bus, UINT32 Device, UINT32 Function, UINT32 Register) {
  UINT32 Address = 0x80000000u | (Bus << 16) | (Device << 11) | (Function << 8) | (Register & 0xFC);
  Out32(0xCF8, Address);
  return In32(0xCFC);
}

// The harness reads video memory once the log says "done" and then presses a key; without a key the run
// goes on after a few seconds of the ACPI timer.
void WaitForHarness() {
  while (In8(kKeyboardStatus) & 1) (void)In8(kKeyboardData);
  UINT32 PmBase = PciRead32(0, 31, 0, 0x40) & 0xFF80;
  UINT32 Last = In32(static_cast<UINT16>(PmBase + 8)) & 0xFFFFFF, Elapsed = 0;
  while (!(In8(kKeyboardStatus) & 1) && Elapsed < kHarnessWaitSeconds * kPmTicksPerSecond) {
    UINT32 Now = In32(static_cast<UINT16>(PmBase + 8)) & 0xFFFFFF;
    Elapsed += (Now - Last) & 0xFFFFFF;
    Last = Now;
    __asm__ volatile("pause");
  }
}

}  // namespace

}  // namespace ovmf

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

  Put("LOGKEL services-pointer-below-idt=");
  Put(ServicesFromIdt() == Services ? "entry-argument\n" : "other\n");
  VOID *Memory = nullptr;
  Put("LOGKEL phase=");
  Put((*Services)->LocatePpi(Services, &kMemoryDiscoveredPpiGuid, 0, nullptr, &Memory) == EFI_SUCCESS ? "post-memory\n"
                                                                                                      : "pre-memory\n");

  EFI_PEI_PPI_DESCRIPTOR *Descriptor = nullptr;
  VOID *Interface = nullptr;
  EFI_STATUS Status = (*Services)->LocatePpi(Services, &kLogKelPpiGuid, 0, &Descriptor, &Interface);
  Put("LOGKEL locate-log-ppi status=");
  PutStatus(Status);
  PutChar('\n');
  if (Status != EFI_SUCCESS) Exit(kExitNoLogPpi);
  LOG_KEL_PPI *Log = static_cast<LOG_KEL_PPI *>(Interface);
  BOOLEAN InPlace = InPeiVolume(Descriptor) && InPeiVolume(Log) &&
                    InPeiVolume(reinterpret_cast<const void *>(Log->CricSend));
  Put("LOGKEL log-ppi flags=0x");
  PutHex(Descriptor->Flags, 8);
  Put(" descriptor=0x");
  PutHex(reinterpret_cast<UINTN>(Descriptor), 8);
  Put(" cricsend=0x");
  PutHex(reinterpret_cast<UINTN>(Log->CricSend), 8);
  Put(InPlace ? " in-pei-volume=yes\n" : " in-pei-volume=no\n");

  VOID *NvramInterface = nullptr;
  Status = (*Services)->LocatePpi(Services, &kNvramAccessPpiGuid, 0, nullptr, &NvramInterface);
  if (Status != EFI_SUCCESS) Exit(kExitPlatformFailed);
  NVRAM_ACCESS_PPI *Nvram = static_cast<NVRAM_ACCESS_PPI *>(NvramInterface);
  UINT8 Region[kCricRegionSize + 2];
  Status = Nvram->Read(Nvram, kCricRegionOffset - 1, sizeof(Region), Region);
  UINT32 NonZero = 0;
  for (UINT32 I = 1; I <= kCricRegionSize; I++) NonZero += Region[I] != 0;
  BOOLEAN Cleared = Status == EFI_SUCCESS && NonZero == 0;
  BOOLEAN Neighbours = Region[0] == kNvramFill && Region[kCricRegionSize + 1] == kNvramFill;
  Put("LOGKEL cric-region-cleared=");
  Put(Cleared ? "yes" : "no");
  Put(" neighbours-untouched=");
  Put(Neighbours ? "yes\n" : "no\n");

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
    Status = Log->CricSend(S.Type, S.Length, S.NullData ? nullptr : Data);
    BOOLEAN Expected = !S.CheckStatus || Status == S.Expected;
    Put("LOGKEL send type=");
    PutDec(S.Type);
    Put(" length=");
    PutDec(S.Length);
    Put(" status=");
    PutStatus(Status);
    Put(Expected ? " expected\n" : " UNEXPECTED\n");
    AsExpected = AsExpected && Expected;
  }

  UINT8 Cric[kit::kInterfaceStatusSize] = {0xEE, 0xEE};
  Status = Nvram->Read(Nvram, kit::kInterfaceStatusOffset, sizeof(Cric), Cric);
  Put("LOGKEL cric-status=");
  PutHex(Cric[0], 2);
  PutChar(' ');
  PutHex(Cric[1], 2);
  PutChar('\n');
  AsExpected = AsExpected && Status == EFI_SUCCESS &&
               (!Run.Header.CheckFinalStatus ||
                (Cric[0] == Run.Header.FinalStatus[0] && Cric[1] == Run.Header.FinalStatus[1]));

  Put("LOGKEL done\n");
  WaitForHarness();
  if (!Cleared || !Neighbours) Exit(kExitRegionNotCleared);
  if (!AsExpected) Exit(kExitUnexpectedStatus);
  if (!InPlace) Exit(kExitNotInPlace);
  Exit(kExitPass);
}
