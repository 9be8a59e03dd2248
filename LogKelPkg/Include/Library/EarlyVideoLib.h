// Early VGA text console: output before any console driver exists.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef LOGKEL_LIBRARY_EARLY_VIDEO_LIB_H_
#define LOGKEL_LIBRARY_EARLY_VIDEO_LIB_H_

#include <Uefi/UefiBaseType.h>

// The cursor word (PcdVgaCursorWordAddress) holds this when there is no console.
#define EARLY_VIDEO_CURSOR_DISABLED 0xFFFFu

#ifdef __cplusplus
extern "C" {
#endif
VOID EFIAPI EarlyVideoPrint(BOOLEAN EchoToSerial, UINT8 Attribute, CONST CHAR8 *Format, ...);
#ifdef __cplusplus
}
#endif

#endif
