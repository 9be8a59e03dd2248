/** @file
  Early VGA text console: output before any console driver exists.

Copyright (c) 2026, the LogKel authors. All rights reserved.<BR>
SPDX-License-Identifier: BSD-2-Clause-Patent

**/

#ifndef LOGKEL_LIBRARY_EARLY_VIDEO_LIB_H_
#define LOGKEL_LIBRARY_EARLY_VIDEO_LIB_H_

#include <Uefi/UefiBaseType.h>

// The cursor word (PcdVgaCursorWordAddress) holds this when there is no console.
#define EARLY_VIDEO_CURSOR_DISABLED 0xFFFFu

#ifdef __cplusplus
extern "C" {
#endif
/**
  Formats a message (PrintLib's format, at most 255 characters) and writes it word-wrapped into VGA text
  memory at the cursor kept in video memory, then moves that cursor on; a cursor of
  EARLY_VIDEO_CURSOR_DISABLED leaves the screen alone.

  @param[in]  EchoToSerial  TRUE: the text also goes to SerialPortWrite.
  @param[in]  Attribute     The VGA colour attribute of every character written.
  @param[in]  Format        The format, with its arguments after it.
**/
VOID EFIAPI EarlyVideoPrint(BOOLEAN EchoToSerial, UINT8 Attribute, CONST CHAR8 *Format, ...);
#ifdef __cplusplus
}
#endif

#endif
