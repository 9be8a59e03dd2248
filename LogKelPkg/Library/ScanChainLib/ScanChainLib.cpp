/** @file
  GPO access through the platform's scan chain PPI, and the CRIC handshake GPO on top of it.

Copyright (c) 2026, the LogKel authors. All rights reserved.<BR>
SPDX-License-Identifier: BSD-2-Clause-Patent

**/

// EDK II's headers have no C++ guards.
extern "C" {
#include <Library/ScanChainLib.h>
#include <Library/DebugLib.h>
#include <Library/PeiServicesLib.h>
#include <Ppi/ScanChain.h>
}

namespace {

enum class GpoDirection : UINT8 { Read, Write };

EFI_STATUS AccessGpo(GpoDirection Direction, CONST CHAR8 *Caller, UINT32 First, UINT32 Second, UINT8 *Data) {
  SCAN_CHAIN_PPI *ScanChain = NULL;
  EFI_STATUS Status = PeiServicesLocatePpi(&gScanChainPpiGuid, 0, NULL, reinterpret_cast<VOID **>(&ScanChain));
  if (!EFI_ERROR(Status) && (ScanChain == NULL)) {
    Status = EFI_NOT_FOUND;  // a Foundation that reports success without an interface
  }
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "%a: Unable to locate scan chain protocol, %r\n", Caller, Status));
    return Status;
  }
  if (Direction == GpoDirection::Read) {
    return ScanChain->GpoRead(ScanChain, 0, First, Second, Data);
  }
  return ScanChain->GpoWrite(ScanChain, 0, First, Second, Data);
}

// Only exactly 1 counts as raised, whichever way the value travels.
constexpr UINT8 ReduceGpoValue(UINT8 Value) { return (Value == 1) ? 1 : 0; }
static_assert(ReduceGpoValue(1) == 1 && ReduceGpoValue(2) == 0 && ReduceGpoValue(0xFF) == 0, "1 or 0 only");

}  // namespace

extern "C" {

EFI_STATUS EFIAPI ScanChainLibGpoRead(UINT32 First, UINT32 Second, UINT8 *Data) {
  return AccessGpo(GpoDirection::Read, "ScanChainLibGpoRead", First, Second, Data);
}

EFI_STATUS EFIAPI ScanChainLibGpoWrite(UINT32 First, UINT32 Second, UINT8 *Data) {
  return AccessGpo(GpoDirection::Write, "ScanChainLibGpoWrite", First, Second, Data);
}

EFI_STATUS EFIAPI ScanChainReadCricGpo(UINT8 *Data) {
  EFI_STATUS Status = ScanChainLibGpoRead(CRIC_GPO_FIRST, CRIC_GPO_SECOND, Data);
  // Reduced whatever the status, so the caller never sees a value other than 0 or 1.
  *Data = ReduceGpoValue(*Data);
  return Status;
}

EFI_STATUS EFIAPI ScanChainWriteCricGpo(UINT8 *Data) {
  *Data = ReduceGpoValue(*Data);
  return ScanChainLibGpoWrite(CRIC_GPO_FIRST, CRIC_GPO_SECOND, Data);
}

}  // extern "C"
