// The companion platform PEIM of the OVMF run: the kit's NVRAM PPI over a RAM store and scan chain PPI with
// the management processor on the CRIC GPO, the notice PCD, a status code listener, text mode.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "PlatformState.h"

namespace ovmf {

namespace {

// What the management processor does, on the run's log: the harness holds it against the scenario.
void KerrinGpo(VOID *, UINT8 Value) {
  Put("KERRIN gpo=");
  PutHex(Value, 2);
  PutChar('\n');
}

// The processor takes the record from the mailbox when the GPO goes up.
void KerrinTakesMailbox(VOID *, CONST kit::MailboxMessage &Message) {
  Put("KERRIN received type=");
  PutHex(Message.Type, 4);
  Put(" length=");
  PutHex(Message.Length, 4);
  Put(" data=");
  PutBytes(Message.Data, Message.DataSize);
  Put(" zero-tail=");
  Put(Message.Malformed ? "no" : "yes");
  PutChar('\n');
}

// Which poll saw the line down, against the scenario's [mp] answer.
void KerrinCleared(VOID *, UINT32 Poll) {
  Put("KERRIN cleared poll=");
  PutDec(Poll);
  PutChar('\n');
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
  // The processor answers as the scenario's [mp] table says: a read may fail once, and the line clears
  // after as many reads as the scenario says, or never.
  CONST RunHeader &Mp = State->Run.Header;
  kit::MpBehaviour Behaviour = {};
  Behaviour.Ack = Mp.Ack == kAckNever ? kit::kMpAckNever : kit::kMpAckAfterReads;
  Behaviour.AckAfterReads = Mp.AckAfterReads;
  Behaviour.FailReadAt = Mp.FailReadAt;
  Behaviour.FailReadStatus = Mp.FailReadStatus;
  kit::PlatformEvents Events = {};
  Events.GpoWritten = KerrinGpo;
  Events.MailboxTaken = KerrinTakesMailbox;
  Events.GpoCleared = KerrinCleared;
  kit::PlatformPpisInit(&State->Platform, State->Store, sizeof(State->Store), Behaviour, Events);

  // The display a video BIOS would have left: 80 x 25 colour text.
  SetVgaTextMode();

  State->Ppis[0] = {EFI_PEI_PPI_DESCRIPTOR_PPI, const_cast<EFI_GUID *>(&kNvramAccessPpiGuid), &State->Platform.Nvram};
  State->Ppis[1] = {EFI_PEI_PPI_DESCRIPTOR_PPI, const_cast<EFI_GUID *>(&kScanChainPpiGuid), &State->Platform.ScanChain};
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
