// The platform's NVRAM PPI (produced by other firmware); this module uses its first two members.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef LOGKEL_PPI_NVRAM_ACCESS_H_
#define LOGKEL_PPI_NVRAM_ACCESS_H_

#include <Uefi/UefiBaseType.h>

// A braced macro stays on its line; clang-format 14 would spread it over four.
// clang-format off
#define NVRAM_ACCESS_PPI_GUID {0x20ebc5d5, 0x41a9, 0xbe88, {0x9d, 0xc5, 0x0e, 0xae, 0x2d, 0x7f, 0xdd, 0x97}}
// clang-format on

typedef struct _NVRAM_ACCESS_PPI NVRAM_ACCESS_PPI;

typedef EFI_STATUS(EFIAPI *NVRAM_ACCESS_READ)(NVRAM_ACCESS_PPI *This, UINT32 Offset, UINT32 Size, VOID *Buffer);
// Writes the Size bytes at Buffer Count times, back to back, from Offset on.
typedef EFI_STATUS(EFIAPI *NVRAM_ACCESS_WRITE_REPEAT)(NVRAM_ACCESS_PPI *This, UINT32 Offset, UINT32 Size, UINT32 Count,
                                                      VOID *Buffer);

struct _NVRAM_ACCESS_PPI {
  NVRAM_ACCESS_READ Read;
  NVRAM_ACCESS_WRITE_REPEAT WriteRepeat;
};
// The members this module calls, where the producer has them: pointer-sized slots from the start.
STATIC_ASSERT(OFFSET_OF(NVRAM_ACCESS_PPI, WriteRepeat) == sizeof(VOID *), "WriteRepeat follows Read");
#ifdef MDE_CPU_IA32
STATIC_ASSERT(OFFSET_OF(NVRAM_ACCESS_PPI, WriteRepeat) == 4, "WriteRepeat at offset 4 on IA32");
#endif

#ifdef __cplusplus
extern "C" {
#endif
extern EFI_GUID gNvramAccessPpiGuid;
#ifdef __cplusplus
}
#endif

#endif
