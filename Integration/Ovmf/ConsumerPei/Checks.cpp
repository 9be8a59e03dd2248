// What the consumer checks of the module's entry: the services pointer, the phase, the log PPI in place
// in the PEI volume, and the CRIC region cleared without touching its neighbours.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Kit/CricMap.h>

#include "Consumer.h"

namespace ovmf {

namespace {

// The range is half-open: the base address counts as inside, base plus size as outside. Only the
// start address is tested, not how far the object reaches.
BOOLEAN InPeiVolume(const void *P) {
  UINTN A = reinterpret_cast<UINTN>(P);
  return A >= kPeiVolumeBase && A < kPeiVolumeBase + kPeiVolumeSize;
}

}  // namespace

void LogEntryContext(CONST EFI_PEI_SERVICES **Services) {
  Put("LOGKEL services-pointer-below-idt=");
  // Compares the two pointers themselves, not the tables they lead to.
  Put(ServicesFromIdt() == Services ? "entry-argument\n" : "other\n");
  VOID *Memory = nullptr;
  Put("LOGKEL phase=");
  // The phase is judged only by whether the memory-discovered PPI is installed; the interface
  // returned in Memory goes unused.
  Put((*Services)->LocatePpi(Services, &kMemoryDiscoveredPpiGuid, 0, nullptr, &Memory) == EFI_SUCCESS ? "post-memory\n"
                                                                                                      : "pre-memory\n");
}

LOG_KEL_PPI *LocateLogPpi(CONST EFI_PEI_SERVICES **Services, BOOLEAN *InPlace) {
  EFI_PEI_PPI_DESCRIPTOR *Descriptor = nullptr;
  VOID *Interface = nullptr;
  EFI_STATUS Status = (*Services)->LocatePpi(Services, &kLogKelPpiGuid, 0, &Descriptor, &Interface);
  Put("LOGKEL locate-log-ppi status=0x");
  PutHex(Status, 8);
  PutChar('\n');
  // The status is logged first so that a failed lookup still shows its cause. Descriptor and Log
  // are dereferenced below, so Exit must not return.
  if (Status != EFI_SUCCESS) Exit(kExitNoLogPpi);
  LOG_KEL_PPI *Log = static_cast<LOG_KEL_PPI *>(Interface);
  *InPlace = InPeiVolume(Descriptor) && InPeiVolume(Log) && InPeiVolume(reinterpret_cast<const void *>(Log->CricSend));
  Put("LOGKEL log-ppi flags=0x");
  PutHex(Descriptor->Flags, 8);
  Put(" descriptor=0x");
  PutHex(reinterpret_cast<UINTN>(Descriptor), 8);
  Put(" cricsend=0x");
  PutHex(reinterpret_cast<UINTN>(Log->CricSend), 8);
  Put(*InPlace ? " in-pei-volume=yes\n" : " in-pei-volume=no\n");
  return Log;
}

NVRAM_ACCESS_PPI *LocateNvram(CONST EFI_PEI_SERVICES **Services) {
  VOID *Interface = nullptr;
  if ((*Services)->LocatePpi(Services, &kNvramAccessPpiGuid, 0, nullptr, &Interface) != EFI_SUCCESS) {
    Exit(kExitPlatformFailed);
  }
  return static_cast<NVRAM_ACCESS_PPI *>(Interface);
}

BOOLEAN RegionClearedAlone(NVRAM_ACCESS_PPI *Nvram) {
  // One extra byte on each side: index 0 is the byte before the region, 1 to kCricRegionSize the
  // region itself, kCricRegionSize + 1 the byte after.
  UINT8 Region[kit::kCricRegionSize + 2];
  EFI_STATUS Status = Nvram->Read(Nvram, kit::kCricRegionOffset - 1, sizeof(Region), Region);
  UINT32 NonZero = 0;
  for (UINT32 I = 1; I <= kit::kCricRegionSize; I++) NonZero += Region[I] != 0;
  // A failed read makes this FALSE, and with it the result, whatever the buffer holds.
  BOOLEAN Cleared = Status == EFI_SUCCESS && NonZero == 0;
  // A clear that starts one byte early changes the first of these, one that runs a byte long the
  // second; this works only while kNvramFill is not zero.
  BOOLEAN Neighbours = Region[0] == kNvramFill && Region[kit::kCricRegionSize + 1] == kNvramFill;
  Put("LOGKEL cric-region-cleared=");
  Put(Cleared ? "yes" : "no");
  Put(" neighbours-untouched=");
  Put(Neighbours ? "yes\n" : "no\n");
  return Cleared && Neighbours;
}

}  // namespace ovmf
