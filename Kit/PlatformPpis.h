// The NVRAM and scan chain PPIs of a platform we model, one behaviour for the boot program and the OVMF
// companion: NVRAM over a RAM store, the scan chain with the management processor on the CRIC GPO. Each
// user watches the calls through its own events (its log lines). Plain data, valid when zeroed, so it
// lives in a global or a pool; PlatformPpisInit fills it in.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef LOGKEL_KIT_PLATFORM_PPIS_H_
#define LOGKEL_KIT_PLATFORM_PPIS_H_

// EDK II's headers have no C++ guards.
extern "C" {
#include <Ppi/NvramAccess.h>
#include <Ppi/ScanChain.h>
}

#include "CricMap.h"
#include "ManagementProcessor.h"

namespace kit {

// Each may be NULL.
struct PlatformEvents {
  VOID (*NvramAccess)(VOID *Context, BOOLEAN Write, UINT32 Offset, UINT32 Size, UINT32 Count);  // before the checks
  VOID (*GpoWritten)(VOID *Context, UINT8 Value);                      // a write to the CRIC GPO
  VOID (*MailboxTaken)(VOID *Context, CONST MailboxMessage &Message);  // the processor took the record
  VOID (*GpoCleared)(VOID *Context, UINT32 Poll);                      // the first read to see the line down
  VOID *Context;
};

struct PlatformPpis {
  NVRAM_ACCESS_PPI Nvram;    // This of the NVRAM members
  SCAN_CHAIN_PPI ScanChain;  // This of the scan chain members
  UINT8 *Store;
  UINT32 StoreSize;
  MpBehaviour Behaviour;
  ManagementProcessor Mp;  // counting reads: these platforms keep no clock for it
  PlatformEvents Events;
};

// The status of a call with a bad argument: a NULL buffer or byte pointer, bytes outside the store, a
// Zero that is not 0, or a GPO other than the CRIC GPO (the only one these platforms have). A zero-sized
// NVRAM access inside the store succeeds and touches nothing.
constexpr EFI_STATUS kBadArgumentStatus = EFI_INVALID_PARAMETER;

void PlatformPpisInit(PlatformPpis *Ppis, UINT8 *Store, UINT32 StoreSize, CONST MpBehaviour &Behaviour,
                      CONST PlatformEvents &Events);

}  // namespace kit

#endif
