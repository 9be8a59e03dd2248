// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "PlatformPpis.h"

namespace kit {

namespace {

PlatformPpis *FromNvram(NVRAM_ACCESS_PPI *This) {
  return reinterpret_cast<PlatformPpis *>(reinterpret_cast<UINT8 *>(This) - OFFSET_OF(PlatformPpis, Nvram));
}

PlatformPpis *FromScanChain(SCAN_CHAIN_PPI *This) {
  return reinterpret_cast<PlatformPpis *>(reinterpret_cast<UINT8 *>(This) - OFFSET_OF(PlatformPpis, ScanChain));
}

BOOLEAN InStore(CONST PlatformPpis *Ppis, UINT32 Offset, UINT64 Size) {
  return Offset <= Ppis->StoreSize && Size <= Ppis->StoreSize - Offset;
}

void CopyBytes(UINT8 *To, CONST UINT8 *From, UINT32 Size) {
  for (UINT32 Index = 0; Index < Size; Index++) {
    To[Index] = From[Index];
  }
}

EFI_STATUS EFIAPI NvramRead(NVRAM_ACCESS_PPI *This, UINT32 Offset, UINT32 Size, VOID *Buffer) {
  PlatformPpis *Ppis = FromNvram(This);
  if (Ppis->Events.NvramAccess != nullptr) {
    Ppis->Events.NvramAccess(Ppis->Events.Context, FALSE, Offset, Size, 1);
  }
  if (Buffer == nullptr || !InStore(Ppis, Offset, Size)) {
    return kBadArgumentStatus;
  }
  CopyBytes(static_cast<UINT8 *>(Buffer), Ppis->Store + Offset, Size);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI NvramWriteRepeat(NVRAM_ACCESS_PPI *This, UINT32 Offset, UINT32 Size, UINT32 Count, VOID *Buffer) {
  PlatformPpis *Ppis = FromNvram(This);
  if (Ppis->Events.NvramAccess != nullptr) {
    Ppis->Events.NvramAccess(Ppis->Events.Context, TRUE, Offset, Size, Count);
  }
  if (Buffer == nullptr || !InStore(Ppis, Offset, static_cast<UINT64>(Size) * Count)) {
    return kBadArgumentStatus;
  }
  for (UINT32 Index = 0; Index < Count; Index++) {
    CopyBytes(Ppis->Store + Offset + Index * Size, static_cast<CONST UINT8 *>(Buffer), Size);
  }
  return EFI_SUCCESS;
}

BOOLEAN GoodGpoArguments(UINT32 Zero, UINT32 First, UINT32 Second, CONST UINT8 *Data) {
  return Zero == 0 && IsCricGpo(First, Second) && Data != nullptr;
}

EFI_STATUS EFIAPI GpoRead(SCAN_CHAIN_PPI *This, UINT32 Zero, UINT32 First, UINT32 Second, UINT8 *Data) {
  PlatformPpis *Ppis = FromScanChain(This);
  if (!GoodGpoArguments(Zero, First, Second, Data)) {
    return kBadArgumentStatus;
  }
  CONST MpRead Read = Ppis->Mp.Read(Ppis->Behaviour, 0);
  if (Read.Status != EFI_SUCCESS) {
    return Read.Status;
  }
  if (Read.Cleared && Ppis->Events.GpoCleared != nullptr) {
    Ppis->Events.GpoCleared(Ppis->Events.Context, Read.Poll);
  }
  *Data = Read.Value;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GpoWrite(SCAN_CHAIN_PPI *This, UINT32 Zero, UINT32 First, UINT32 Second, UINT8 *Data) {
  PlatformPpis *Ppis = FromScanChain(This);
  if (!GoodGpoArguments(Zero, First, Second, Data)) {
    return kBadArgumentStatus;
  }
  if (Ppis->Events.GpoWritten != nullptr) {
    Ppis->Events.GpoWritten(Ppis->Events.Context, *Data);
  }
  CONST BOOLEAN Taken = Ppis->Mp.Write(Ppis->Behaviour, *Data, 0);
  if (Taken && Ppis->Events.MailboxTaken != nullptr && InStore(Ppis, kMailboxOffset, kMailboxSize)) {
    Ppis->Events.MailboxTaken(Ppis->Events.Context, ReadMailboxMessage(Ppis->Store + kMailboxOffset));
  }
  return EFI_SUCCESS;
}

}  // namespace

void PlatformPpisInit(PlatformPpis *Ppis, UINT8 *Store, UINT32 StoreSize, CONST MpBehaviour &Behaviour,
                      CONST PlatformEvents &Events) {
  Ppis->Nvram.Read = NvramRead;
  Ppis->Nvram.WriteRepeat = NvramWriteRepeat;
  Ppis->ScanChain.GpoRead = GpoRead;
  Ppis->ScanChain.GpoWrite = GpoWrite;
  Ppis->Store = Store;
  Ppis->StoreSize = StoreSize;
  Ppis->Behaviour = Behaviour;
  Ppis->Mp = ManagementProcessor();
  Ppis->Events = Events;
}

}  // namespace kit
