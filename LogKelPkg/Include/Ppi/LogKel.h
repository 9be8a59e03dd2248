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

// No This and no PEI services argument: the interface has exactly this one member.
typedef EFI_STATUS(EFIAPI *LOG_KEL_CRIC_SEND)(UINT16 MessageType, UINT16 Length, CONST VOID *Data);

typedef struct {
  LOG_KEL_CRIC_SEND CricSend;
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
