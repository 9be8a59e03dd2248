/** @file
  Internal operations of the early VGA text console, visible to its tests.

Copyright (c) 2026, the LogKel authors. All rights reserved.<BR>
SPDX-License-Identifier: BSD-2-Clause-Patent

**/

#ifndef LOGKEL_EARLY_VIDEO_LIB_INTERNAL_H_
#define LOGKEL_EARLY_VIDEO_LIB_INTERNAL_H_

#include <Library/EarlyVideoLib.h>

#define EARLY_VIDEO_COLUMNS 80u
#define EARLY_VIDEO_ROWS 25u
#define EARLY_VIDEO_FIRST_SCROLL_ROW 5u
// Column 80 is the end-of-line position; its cell is the first cell of the next row.
#define EARLY_VIDEO_MAX_COL EARLY_VIDEO_COLUMNS
#define EARLY_VIDEO_MAX_ROW (EARLY_VIDEO_ROWS - 1u)
#define EARLY_VIDEO_BLANK_CELL_PAIR 0x07200720u
#define EARLY_VIDEO_MAX_WORD EARLY_VIDEO_COLUMNS

#ifdef __cplusplus
extern "C" {
#endif
VOID EFIAPI WriteStringAtCursor(CONST CHAR8 *String, UINT8 Attribute);
VOID EFIAPI WriteStringAtLocation(CONST CHAR8 *String, UINT8 Attribute, UINT8 Row, UINT8 Col);
VOID EFIAPI WriteWordAtLocation(CONST CHAR8 *CONST *String, UINT8 Attribute, UINT8 *Row, UINT8 *Col, UINTN *Count);
VOID EFIAPI WriteCharAtLocation(CHAR8 Char, UINT8 Attribute, UINT8 Row, UINT8 Col);
VOID EFIAPI WriteCursorPosition(UINT8 Row, UINT8 Col);
VOID EFIAPI AdvanceRow(UINT8 *Row);
VOID EFIAPI ScrollTextRegion(VOID);
VOID EFIAPI MoveCursorToPreviousRow(VOID);
BOOLEAN EFIAPI IsWordSeparator(CHAR8 Char);
#ifdef __cplusplus
}
#endif

#endif
