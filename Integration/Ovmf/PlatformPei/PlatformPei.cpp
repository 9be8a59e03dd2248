// The companion platform PEIM of the OVMF run: the NVRAM PPI over a RAM store, the scan chain PPI with a
// model of the management processor on the CRIC GPO, the notice PCD, a status code listener, text mode.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "PlatformState.h"

namespace ovmf {

namespace {

constexpr UINT32 kCricGpoFirst = 15;
constexpr UINT32 kCricGpoSecond = 15;
constexpr UINT32 kMailboxOffset = 0x500;
constexpr UINT32 kMailboxSize = 0x204;

BOOLEAN InStore(UINT64 Offset, UINT64 Size) { return Offset + Size <= kNvramStoreSize; }

EFI_STATUS EFIAPI NvramRead(NVRAM_ACCESS_PPI *This, UINT32 Offset, UINT32 Size, VOID *Buffer) {
  PLATFORM_STATE *State = reinterpret_cast<PLATFORM_STATE *>(This);
  if (Buffer == nullptr || !InStore(Offset, Size)) return EFI_INVALID_PARAMETER;
  Copy(Buffer, &State->Store[Offset], Size);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI NvramWriteRepeat(NVRAM_ACCESS_PPI *This, UINT32 Offset, UINT32 Size, UINT32 Count, VOID *Buffer) {
  PLATFORM_STATE *State = reinterpret_cast<PLATFORM_STATE *>(This);
  if (Buffer == nullptr || !InStore(Offset, static_cast<UINT64>(Size) * Count)) return EFI_INVALID_PARAMETER;
  for (UINT32 I = 0; I < Count; I++) Copy(&State->Store[Offset + I * Size], Buffer, Size);
  return EFI_SUCCESS;
}

PLATFORM_STATE *FromScanChain(SCAN_CHAIN_PPI *This) {
  return reinterpret_cast<PLATFORM_STATE *>(reinterpret_cast<UINT8 *>(This) - OFFSET_OF(PLATFORM_STATE, ScanChain));
}

// The management processor takes the record from the mailbox when the GPO goes up.
void KerrinTakesMailbox(PLATFORM_STATE *State) {
  CONST UINT8 *Record = &State->Store[kMailboxOffset];
  UINT32 Length = (static_cast<UINT32>(Record[2]) << 8) | Record[3];
  Put("KERRIN received type=");
  PutHex(Record[0] | (Record[1] << 8), 4);
  Put(" length=");
  PutHex(Length, 4);
  Put(" data=");
  PutBytes(Record + 4, Length <= kMailboxSize - 4 ? Length : kMailboxSize - 4);
  UINT32 ZeroTail = 0;
  for (UINT32 I = 4 + Length; I < kMailboxSize; I++) ZeroTail += Record[I] == 0;
  Put(" zero-tail=");
  Put(ZeroTail == kMailboxSize - 4 - Length ? "yes" : "no");
  PutChar('\n');
}

// The processor model of the simulator's [mp] table: a read may fail once, and the line clears after as
// many reads as the scenario says, or never.
EFI_STATUS EFIAPI GpoRead(SCAN_CHAIN_PPI *This, UINT32 Zero, UINT32 First, UINT32 Second, UINT8 *Data) {
  PLATFORM_STATE *State = FromScanChain(This);
  if (Zero != 0 || First != kCricGpoFirst || Second != kCricGpoSecond || Data == nullptr) return EFI_UNSUPPORTED;
  const RunHeader &Mp = State->Run.Header;
  State->GpoReads++;
  if (Mp.FailReadAt != 0 && State->GpoReads == Mp.FailReadAt) return Mp.FailReadStatus;
  if (State->CricGpo != 0 && Mp.Ack == kAckAfterReads) {
    if (State->ReadsSinceRaise >= Mp.AckAfterReads) {
      State->CricGpo = 0;
      // Which poll saw the line down: the harness holds it against the scenario's [mp] answer.
      Put("KERRIN cleared poll=");
      PutDec(State->ReadsSinceRaise + 1);
      PutChar('\n');
    } else {
      State->ReadsSinceRaise++;
    }
  }
  *Data = State->CricGpo;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GpoWrite(SCAN_CHAIN_PPI *This, UINT32 Zero, UINT32 First, UINT32 Second, UINT8 *Data) {
  PLATFORM_STATE *State = FromScanChain(This);
  if (Zero != 0 || First != kCricGpoFirst || Second != kCricGpoSecond || Data == nullptr) return EFI_UNSUPPORTED;
  BOOLEAN WasRaised = State->CricGpo != 0;
  State->CricGpo = *Data;
  Put("KERRIN gpo=");
  PutHex(*Data, 2);
  PutChar('\n');
  // A raise while the processor is still busy with the last message starts nothing new.
  if (*Data != 0 && !WasRaised) {
    State->ReadsSinceRaise = 0;
    KerrinTakesMailbox(State);
  }
  return EFI_SUCCESS;
}

// When memory comes up the module must long have run: the consumer ends the run before that.
EFI_STATUS EFIAPI OnMemoryDiscovered(EFI_PEI_SERVICES **Services, EFI_PEI_NOTIFY_DESCRIPTOR *, VOID *) {
  VOID *Log = nullptr;
  EFI_STATUS Status = (*Services)->LocatePpi(const_cast<CONST EFI_PEI_SERVICES **>(Services), &kLogKelPpiGuid, 0,
                                             nullptr, &Log);
  Put("LOGKEL memory installed, log PPI ");
  Put(Status == EFI_SUCCESS ? "present\n" : "absent\n");
  if (Status != EFI_SUCCESS) Exit(kExitNotDispatched);
  return EFI_SUCCESS;
}

[[noreturn]] void Fail(const char *What, EFI_STATUS Status) {
  Put("LOGKEL platform: ");
  Put(What);
  Put(" failed, status 0x");
  PutHex(Status, 8);
  PutChar('\n');
  Exit(kExitPlatformFailed);
}

}  // namespace

}  // namespace ovmf

using namespace ovmf;

// The image's entry in the CMake build; EDK II's PeimEntryPoint calls it in the EDK II build.
extern "C" EFI_STATUS EFIAPI LogKelOvmfPlatformEntry(EFI_PEI_FILE_HANDLE, CONST EFI_PEI_SERVICES **Services) {
  VOID *Pool = nullptr;
  EFI_STATUS Status = (*Services)->AllocatePool(Services, sizeof(PLATFORM_STATE), &Pool);
  if (Status != EFI_SUCCESS) Fail("AllocatePool", Status);
  PLATFORM_STATE *State = static_cast<PLATFORM_STATE *>(Pool);
  Fill(State, sizeof(*State), 0);
  Fill(State->Store, sizeof(State->Store), kNvramFill);
  BOOLEAN Loaded = LoadScenario(&State->Run);
  Put("LOGKEL platform scenario=");
  Put(State->Run.Name);
  PutChar('\n');
  if (!Loaded) Fail("reading fw_cfg opt/logkel/run", EFI_NOT_FOUND);
  State->Nvram.Read = NvramRead;
  State->Nvram.WriteRepeat = NvramWriteRepeat;
  State->ScanChain.GpoRead = GpoRead;
  State->ScanChain.GpoWrite = GpoWrite;

  // The display a video BIOS would have left: 80 x 25 colour text.
  SetVgaTextMode();

  State->Ppis[0] = {EFI_PEI_PPI_DESCRIPTOR_PPI, const_cast<EFI_GUID *>(&kNvramAccessPpiGuid), &State->Nvram};
  State->Ppis[1] = {EFI_PEI_PPI_DESCRIPTOR_PPI, const_cast<EFI_GUID *>(&kScanChainPpiGuid), &State->ScanChain};
  State->Ppis[2] = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                    const_cast<EFI_GUID *>(&kPlatformStatePpiGuid), State};
  Status = (*Services)->InstallPpi(Services, State->Ppis);
  if (Status != EFI_SUCCESS) Fail("InstallPpi", Status);

  Status = SetNoticePcd(Services, State);
  if (Status != EFI_SUCCESS) Fail("notice PCD", Status);

  State->Notifies[0] = {EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK, const_cast<EFI_GUID *>(&kRscHandlerPpiGuid),
                        RegisterStatusListener};
  State->Notifies[1] = {EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                        const_cast<EFI_GUID *>(&kMemoryDiscoveredPpiGuid), OnMemoryDiscovered};
  // The router comes first (the apriori list in the packaged firmware, the depex in the EDK II build);
  // when it does not, the listener waits for it.
  VOID *Router = nullptr;
  EFI_PEI_NOTIFY_DESCRIPTOR *Wanted = &State->Notifies[0];
  if ((*Services)->LocatePpi(Services, &kRscHandlerPpiGuid, 0, nullptr, &Router) == EFI_SUCCESS) {
    RegisterStatusListener(const_cast<EFI_PEI_SERVICES **>(Services), nullptr, Router);
    Wanted = &State->Notifies[1];
  }
  Status = (*Services)->NotifyPpi(Services, Wanted);
  if (Status != EFI_SUCCESS) Fail("NotifyPpi", Status);

  Put("LOGKEL platform ready\n");
  return EFI_SUCCESS;
}
