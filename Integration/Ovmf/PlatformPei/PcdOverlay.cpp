// The platform's value of the module's notice-text PCD. A platform built from source lists the PCD in its
// build description, so the firmware's PCD database holds it; the packaged firmware's database cannot be
// rebuilt here, so its PCD PPI is reinstalled behind an overlay that answers the platform's token space and
// hands every other call to the firmware's own instance unchanged. Reinstalling (instead of installing a
// second instance) keeps the one instance that LocatePpi returns first. (The EDK II build of the firmware
// has the PCD in its database: PcdDatabase.cpp stands in for this file there.)
// SPDX-License-Identifier: BSD-2-Clause-Patent
extern "C" {
#include <Ppi/PiPcd.h>
}

#include "PlatformState.h"

namespace ovmf {

namespace {

struct PCD_OVERLAY {
  EFI_PEI_PCD_PPI Ppi;
  CONST EFI_PEI_PCD_PPI *Firmware;  // the firmware's own instance, which answers every other token
  EFI_PEI_PPI_DESCRIPTOR Descriptor;
};

BOOLEAN IsOurToken(CONST EFI_GUID *Guid, UINTN TokenNumber) {
  return Guid != nullptr && SameGuid(Guid, &kPlatformPcdTokenSpaceGuid) && TokenNumber == kPcdUseGenericBmcNotice;
}

CONST EFI_PEI_PCD_PPI *Firmware() {
  PLATFORM_STATE *State = StateFromIdt();
  return State != nullptr ? static_cast<PCD_OVERLAY *>(State->PcdOverlay)->Firmware : nullptr;
}

VOID EFIAPI SetSku(UINTN SkuId) { Firmware()->SetSku(SkuId); }
UINT8 EFIAPI Get8(CONST EFI_GUID *Guid, UINTN Token) { return Firmware()->Get8(Guid, Token); }
UINT16 EFIAPI Get16(CONST EFI_GUID *Guid, UINTN Token) { return Firmware()->Get16(Guid, Token); }
UINT32 EFIAPI Get32(CONST EFI_GUID *Guid, UINTN Token) { return Firmware()->Get32(Guid, Token); }
UINT64 EFIAPI Get64(CONST EFI_GUID *Guid, UINTN Token) { return Firmware()->Get64(Guid, Token); }
VOID *EFIAPI GetPtr(CONST EFI_GUID *Guid, UINTN Token) { return Firmware()->GetPtr(Guid, Token); }

BOOLEAN EFIAPI GetBool(CONST EFI_GUID *Guid, UINTN Token) {
  if (IsOurToken(Guid, Token)) {
    PLATFORM_STATE *State = StateFromIdt();
    BOOLEAN Value = State != nullptr && State->Run.Header.GenericNotice;
    Put("LOGKEL pcd PcdUseGenericBmcNotice read: ");
    Put(Value ? "TRUE\n" : "FALSE\n");
    return Value;
  }
  return Firmware()->GetBool(Guid, Token);
}

UINTN EFIAPI GetSize(CONST EFI_GUID *Guid, UINTN Token) {
  return IsOurToken(Guid, Token) ? sizeof(BOOLEAN) : Firmware()->GetSize(Guid, Token);
}

EFI_STATUS EFIAPI Set8(CONST EFI_GUID *Guid, UINTN Token, UINT8 Value) { return Firmware()->Set8(Guid, Token, Value); }
EFI_STATUS EFIAPI Set16(CONST EFI_GUID *Guid, UINTN Token, UINT16 Value) {
  return Firmware()->Set16(Guid, Token, Value);
}
EFI_STATUS EFIAPI Set32(CONST EFI_GUID *Guid, UINTN Token, UINT32 Value) {
  return Firmware()->Set32(Guid, Token, Value);
}
EFI_STATUS EFIAPI Set64(CONST EFI_GUID *Guid, UINTN Token, UINT64 Value) {
  return Firmware()->Set64(Guid, Token, Value);
}
EFI_STATUS EFIAPI SetPtr(CONST EFI_GUID *Guid, UINTN Token, UINTN *Size, VOID *Buffer) {
  return Firmware()->SetPtr(Guid, Token, Size, Buffer);
}
// The platform's setting is fixed for the boot, as a build-time dynamic default would be.
EFI_STATUS EFIAPI SetBool(CONST EFI_GUID *Guid, UINTN Token, BOOLEAN Value) {
  return IsOurToken(Guid, Token) ? EFI_WRITE_PROTECTED : Firmware()->SetBool(Guid, Token, Value);
}
EFI_STATUS EFIAPI CallbackOnSet(CONST EFI_GUID *Guid, UINTN Token, EFI_PEI_PCD_PPI_CALLBACK Callback) {
  return Firmware()->CallbackOnSet(Guid, Token, Callback);
}
EFI_STATUS EFIAPI CancelCallback(CONST EFI_GUID *Guid, UINTN Token, EFI_PEI_PCD_PPI_CALLBACK Callback) {
  return Firmware()->CancelCallback(Guid, Token, Callback);
}
EFI_STATUS EFIAPI GetNextToken(CONST EFI_GUID *Guid, UINTN *Token) { return Firmware()->GetNextToken(Guid, Token); }
EFI_STATUS EFIAPI GetNextTokenSpace(CONST EFI_GUID **Guid) { return Firmware()->GetNextTokenSpace(Guid); }

}  // namespace

EFI_STATUS SetNoticePcd(CONST EFI_PEI_SERVICES **Services, PLATFORM_STATE *State) {
  EFI_PEI_PPI_DESCRIPTOR *Old = nullptr;
  VOID *Ppi = nullptr;
  EFI_STATUS Status = (*Services)->LocatePpi(Services, &kPeiPcdPpiGuid, 0, &Old, &Ppi);
  if (Status != EFI_SUCCESS) return Status;
  VOID *Pool = nullptr;
  Status = (*Services)->AllocatePool(Services, sizeof(PCD_OVERLAY), &Pool);
  if (Status != EFI_SUCCESS) return Status;
  PCD_OVERLAY *Overlay = static_cast<PCD_OVERLAY *>(Pool);
  Overlay->Firmware = static_cast<CONST EFI_PEI_PCD_PPI *>(Ppi);
  Overlay->Ppi = {SetSku,  Get8,    Get16,         Get32,          Get64,        GetPtr,
                  GetBool, GetSize, Set8,          Set16,          Set32,        Set64,
                  SetPtr,  SetBool, CallbackOnSet, CancelCallback, GetNextToken, GetNextTokenSpace};
  Overlay->Descriptor = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                         const_cast<EFI_GUID *>(&kPeiPcdPpiGuid), &Overlay->Ppi};
  State->PcdOverlay = Overlay;
  return (*Services)->ReInstallPpi(Services, Old, &Overlay->Descriptor);
}

}  // namespace ovmf
