/** @file
  The log PPI this module publishes.

Copyright (c) 2026, the LogKel authors. All rights reserved.<BR>
SPDX-License-Identifier: BSD-2-Clause-Patent

**/

#ifndef LOGKEL_PPI_LOG_KEL_H_
#define LOGKEL_PPI_LOG_KEL_H_

#include <Uefi/UefiBaseType.h>

// A braced macro stays on its line; clang-format 14 would spread it over four.
// clang-format off
#define LOG_KEL_PPI_GUID {0x892e8a0f, 0x4170, 0x6550, {0xd3, 0xc1, 0x9b, 0xb0, 0x97, 0x7e, 0x39, 0xc2}}
// clang-format on

/**
  Hands one message to the management processor through the CRIC mailbox in NVRAM and the handshake GPO,
  and waits for the management processor to take it: up to 3000 polls of the GPO 1 ms apart, which block
  the caller for about 6 s when it never answers (the module's timer measures the TSC anew before every
  delay). A wait that times out or whose GPO read fails flags the interface as failed and, for a
  CRIC_MESSAGE_TYPE_LOG message, shows the once-per-boot failure notice. No This and no PEI services
  argument: the interface has exactly this one member.

  @param[in]  MessageType  CRIC_MESSAGE_TYPE_LOG, or CRIC_MESSAGE_TYPE_SILENT (no notice is shown for it).
  @param[in]  Length       Data bytes, at most 512 (CRIC_MAILBOX_MAX_DATA).
  @param[in]  Data         Length bytes of data; must not be NULL, even when Length is 0.

  @retval EFI_SUCCESS      The GPO was raised: the message is handed over, whatever the outcome of the wait.
  @retval EFI_UNSUPPORTED  Length is above 512, Data is NULL, or MessageType is neither type; nothing is
                           read or written.
  @retval EFI_ABORTED      The interface is flagged as failed (by an earlier send of this boot); the mailbox
                           and the GPO are not touched.
  @retval other            The error of the interface status read, the mailbox write or the GPO write.
**/
typedef EFI_STATUS(EFIAPI *LOG_KEL_CRIC_SEND)(UINT16 MessageType, UINT16 Length, CONST VOID *Data);

typedef struct {
  LOG_KEL_CRIC_SEND CricSend;  ///< Hands one message to the management processor.
} LOG_KEL_PPI;
// One pointer on every architecture; the IA32 module and its consumers agree on 4 bytes.
STATIC_ASSERT(sizeof(LOG_KEL_PPI) == sizeof(VOID *), "LOG_KEL_PPI is one pointer, no revision field");
#ifdef MDE_CPU_IA32
STATIC_ASSERT(sizeof(LOG_KEL_PPI) == 4, "LOG_KEL_PPI is 4 bytes on IA32");
#endif

#ifdef __cplusplus
extern "C" {
#endif
extern EFI_GUID gLogKelPpiGuid;
#ifdef __cplusplus
}
#endif

#endif
