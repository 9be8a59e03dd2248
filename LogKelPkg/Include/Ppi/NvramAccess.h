/** @file
  The platform's NVRAM PPI (produced by other firmware); this module uses its first two members.

Copyright (c) 2026, the LogKel authors. All rights reserved.<BR>
SPDX-License-Identifier: BSD-2-Clause-Patent

**/

#ifndef LOGKEL_PPI_NVRAM_ACCESS_H_
#define LOGKEL_PPI_NVRAM_ACCESS_H_

#include <Uefi/UefiBaseType.h>

// A braced macro stays on its line; clang-format 14 would spread it over four.
// clang-format off
#define NVRAM_ACCESS_PPI_GUID {0x20ebc5d5, 0x41a9, 0xbe88, {0x9d, 0xc5, 0x0e, 0xae, 0x2d, 0x7f, 0xdd, 0x97}}
// clang-format on

typedef struct _NVRAM_ACCESS_PPI NVRAM_ACCESS_PPI;

/**
  Reads platform NVRAM. The module reads the CRIC interface status (2 bytes at 0x4FE) before every send.
  Must work before permanent memory, from any PEIM, for as long as the log PPI may be called.

  @param[in]  This    The PPI instance (the interface located by gNvramAccessPpiGuid).
  @param[in]  Offset  The first NVRAM byte.
  @param[in]  Size    Bytes to read. The module passes a zero Size or a NULL Buffer on unchanged (after an
                      error event): the PPI decides what such a request means.
  @param[out] Buffer  Receives the bytes.

  @retval EFI_SUCCESS  Buffer holds the bytes.
  @retval other        Any error: the module reports it (error event, message, assertion) and the send
                       fails with that status. A warning counts as success.
**/
typedef EFI_STATUS(EFIAPI *NVRAM_ACCESS_READ)(NVRAM_ACCESS_PPI *This, UINT32 Offset, UINT32 Size, VOID *Buffer);

/**
  Writes the Size bytes at Buffer Count times, back to back, from Offset on. The module writes with Count 1
  (the 516-byte mailbox record at 0x500, the interface status at 0x4FE) and, in its entry, one zero byte
  0x302 times over the CRIC region 0x4FE..0x7FF. The management processor must see the record complete
  once the call returns: the module raises the handshake GPO right after it.

  @param[in]  This    The PPI instance.
  @param[in]  Offset  The first NVRAM byte written.
  @param[in]  Size    Bytes in Buffer.
  @param[in]  Count   How many times Buffer is written, back to back.
  @param[in]  Buffer  The bytes.

  @retval EFI_SUCCESS  All Size x Count bytes are written.
  @retval other        Any error: reported as for Read. A failed record write fails the send, a failed
                       clear in the entry leaves the log PPI uninstalled.
**/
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
