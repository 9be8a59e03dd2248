/** @file
  The CRIC mailbox library: region, interface status, send and failure notice.

Copyright (c) 2026, the LogKel authors. All rights reserved.<BR>
SPDX-License-Identifier: BSD-2-Clause-Patent

**/

#ifndef LOGKEL_LIBRARY_CRIC_PEI_LIB_H_
#define LOGKEL_LIBRARY_CRIC_PEI_LIB_H_

#include <CricMailbox.h>

#ifdef __cplusplus
extern "C" {
#endif
EFI_STATUS EFIAPI InitializeCricMailBox(VOID);
EFI_STATUS EFIAPI ReadCricInterfaceStatus(CRIC_INTERFACE_STATUS *Status);
EFI_STATUS EFIAPI WriteCricInterfaceStatus(CRIC_INTERFACE_STATUS *Status);
EFI_STATUS EFIAPI CricSend(UINT16 MessageType, UINT16 Length, CONST VOID *Data);
EFI_STATUS EFIAPI DisplayCricFailureMessage(VOID);
#ifdef __cplusplus
}
#endif

#endif
