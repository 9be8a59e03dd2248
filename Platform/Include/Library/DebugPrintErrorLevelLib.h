// DebugPrintErrorLevelLib class: the print mask a DebugLib instance tests each message against.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef PLATFORM_LIBRARY_DEBUG_PRINT_ERROR_LEVEL_LIB_H_
#define PLATFORM_LIBRARY_DEBUG_PRINT_ERROR_LEVEL_LIB_H_

#include <Uefi/UefiBaseType.h>

#ifdef __cplusplus
extern "C" {
#endif
UINT32 EFIAPI GetDebugPrintErrorLevel(VOID);
#ifdef __cplusplus
}
#endif

#endif
