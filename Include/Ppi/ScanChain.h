// The platform's scan chain PPI (produced by other firmware); this module uses its first two members.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef LOGKEL_PPI_SCAN_CHAIN_H_
#define LOGKEL_PPI_SCAN_CHAIN_H_

#include <Uefi/UefiBaseType.h>

// A braced macro stays on its line; clang-format 14 would spread it over four.
// clang-format off
#define SCAN_CHAIN_PPI_GUID {0xbe280236, 0x9c89, 0x48fd, {0x8a, 0x0e, 0x63, 0x03, 0xbd, 0x4e, 0xea, 0x8d}}
// clang-format on

typedef struct _SCAN_CHAIN_PPI SCAN_CHAIN_PPI;

// The second argument is always 0; Data points to one byte.
typedef EFI_STATUS(EFIAPI *SCAN_CHAIN_GPO_READ)(SCAN_CHAIN_PPI *This, UINT32 Zero, UINT32 First, UINT32 Second,
                                                UINT8 *Data);
typedef EFI_STATUS(EFIAPI *SCAN_CHAIN_GPO_WRITE)(SCAN_CHAIN_PPI *This, UINT32 Zero, UINT32 First, UINT32 Second,
                                                 UINT8 *Data);

struct _SCAN_CHAIN_PPI {
  SCAN_CHAIN_GPO_READ GpoRead;
  SCAN_CHAIN_GPO_WRITE GpoWrite;
};
// The members this module calls, where the producer has them: pointer-sized slots from the start.
STATIC_ASSERT(OFFSET_OF(SCAN_CHAIN_PPI, GpoWrite) == sizeof(VOID *), "GpoWrite follows GpoRead");
#ifdef MDE_CPU_IA32
STATIC_ASSERT(OFFSET_OF(SCAN_CHAIN_PPI, GpoWrite) == 4, "GpoWrite at offset 4 on IA32");
#endif

#ifdef __cplusplus
extern "C" {
#endif
extern EFI_GUID gScanChainPpiGuid;
#ifdef __cplusplus
}
#endif

#endif
