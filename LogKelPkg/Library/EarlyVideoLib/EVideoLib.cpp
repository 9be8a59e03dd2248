/** @file
  Early VGA text console: word-wrapped text straight into colour text memory, with the cursor kept in
  video memory so every firmware user of the screen continues where the last one stopped.

Copyright (c) 2026, the LogKel authors. All rights reserved.<BR>
SPDX-License-Identifier: BSD-2-Clause-Patent

**/

// EDK II's headers have no C++ guards.
extern "C" {
#include "EVideoLibInternal.h"
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/PcdLib.h>
#include <Library/PrintLib.h>
#include <Library/SerialPortLib.h>
}

namespace {

constexpr UINTN kRowBytes = EARLY_VIDEO_COLUMNS * 2u;
constexpr UINTN kFormatBufferSize = 256u;

// Both addresses are the board's; what the console needs of them is checked when it is built.
constexpr UINTN kTextBase = FixedPcdGet32(PcdVgaTextBase);
constexpr UINTN kCursorWordAddress = FixedPcdGet32(PcdVgaCursorWordAddress);
constexpr UINTN kTextWindowBytes = 0x8000u;
static_assert(kCursorWordAddress - kTextBase >= EARLY_VIDEO_ROWS * kRowBytes &&
                  kCursorWordAddress - kTextBase + 2u <= kTextWindowBytes,
              "cursor word sits in the text window, past the visible page");
static_assert(kCursorWordAddress % 2u == 0u, "cursor word is naturally aligned");
static_assert((kTextBase + EARLY_VIDEO_MAX_ROW * kRowBytes) % 4u == 0u,
              "the blank fill of the last row uses aligned 32-bit stores");
// Rows past 255 (cursor words up to 0xFFFE) must not wrap a UINT8 back onto the screen.
static_assert(0xFFFEu / EARLY_VIDEO_COLUMNS > MAX_UINT8, "row of a stray cursor word needs clamping");

// Volatile so that every store reaches video memory, which other firmware also reads and writes.
inline volatile UINT8 *TextBytes() { return reinterpret_cast<volatile UINT8 *>(kTextBase); }

inline volatile UINT16 *CursorCell() { return reinterpret_cast<volatile UINT16 *>(kCursorWordAddress); }

inline VOID *RowAddress(UINTN Row) { return reinterpret_cast<VOID *>(kTextBase + Row * kRowBytes); }

}  // namespace

BOOLEAN EFIAPI IsWordSeparator(CHAR8 Char) {
  return (Char == ' ' || Char == '\n' || Char == '\r' || Char == '\0') ? TRUE : FALSE;
}

VOID EFIAPI ScrollTextRegion(VOID) {
  // Row by row, top down: each copy reads a row that has not yet been overwritten.
  for (UINTN Row = EARLY_VIDEO_FIRST_SCROLL_ROW; Row < EARLY_VIDEO_MAX_ROW; Row++) {
    CopyMem(RowAddress(Row), RowAddress(Row + 1u), kRowBytes);
  }
  volatile UINT32 *LastRow = static_cast<volatile UINT32 *>(RowAddress(EARLY_VIDEO_MAX_ROW));
  for (UINTN Index = 0; Index < kRowBytes / sizeof(UINT32); Index++) {
    LastRow[Index] = EARLY_VIDEO_BLANK_CELL_PAIR;
  }
}

VOID EFIAPI AdvanceRow(UINT8 *Row) {
  if (static_cast<UINTN>(*Row) + 1u <= EARLY_VIDEO_MAX_ROW) {
    *Row = static_cast<UINT8>(*Row + 1u);
  } else {
    ScrollTextRegion();
  }
}

VOID EFIAPI MoveCursorToPreviousRow(VOID) {
  UINT16 Cursor = *CursorCell();
  *CursorCell() = static_cast<UINT16>(Cursor - Cursor % EARLY_VIDEO_COLUMNS - EARLY_VIDEO_COLUMNS);
}

VOID EFIAPI WriteCharAtLocation(CHAR8 Char, UINT8 Attribute, UINT8 Row, UINT8 Col) {
  if (Col > EARLY_VIDEO_MAX_COL || Row > EARLY_VIDEO_MAX_ROW) {
    // The texts are those of the expanded limits, as an assertion on them in C would show.
    if (DebugAssertEnabled()) {
      if (Col > EARLY_VIDEO_MAX_COL) {
        DebugAssert(__FILE__, __LINE__, "Col <= 80");
      }
      if (Row > EARLY_VIDEO_MAX_ROW) {
        DebugAssert(__FILE__, __LINE__, "Row <= (25-1)");
      }
    }
    DEBUG((DEBUG_ERROR, "%a: Invalid cursor setting\n", "WriteCharAtLocation"));
    return;
  }
  volatile UINT8 *Cell = TextBytes() + 2u * (static_cast<UINTN>(Row) * EARLY_VIDEO_COLUMNS + Col);
  Cell[0] = static_cast<UINT8>(Char);
  // Attribute 0 keeps whatever colour the cell already has.
  if (Attribute != 0) {
    Cell[1] = Attribute;
  }
}

VOID EFIAPI WriteCursorPosition(UINT8 Row, UINT8 Col) {
  if (Col > EARLY_VIDEO_MAX_COL || Row > EARLY_VIDEO_MAX_ROW) {
    // The texts are those of the expanded limits, as an assertion on them in C would show.
    if (DebugAssertEnabled()) {
      if (Col > EARLY_VIDEO_MAX_COL) {
        DebugAssert(__FILE__, __LINE__, "col <= 80");
      }
      if (Row > EARLY_VIDEO_MAX_ROW) {
        DebugAssert(__FILE__, __LINE__, "row <= (25-1)");
      }
    }
    DEBUG((DEBUG_ERROR, "%a: Invalid cursor setting\n", "WriteCursorPosition"));
    return;
  }
  *CursorCell() = static_cast<UINT16>(static_cast<UINTN>(Row) * EARLY_VIDEO_COLUMNS + Col);
}

VOID EFIAPI WriteWordAtLocation(CONST CHAR8 *CONST *String, UINT8 Attribute, UINT8 *Row, UINT8 *Col, UINTN *Count) {
  CONST CHAR8 *Word = *String;
  UINT8 LocalRow = *Row;
  UINT8 LocalCol = *Col;

  // Longer words go out in pieces of a full row each.
  UINTN Length = 0;
  while (Length < EARLY_VIDEO_MAX_WORD && !IsWordSeparator(Word[Length])) {
    Length++;
  }

  if (static_cast<UINTN>(LocalCol) + Length > EARLY_VIDEO_MAX_COL) {
    LocalCol = 0;
    AdvanceRow(&LocalRow);
  }
  for (UINTN Index = 0; Index < Length; Index++) {
    WriteCharAtLocation(Word[Index], Attribute, LocalRow, LocalCol);
    LocalCol = static_cast<UINT8>(LocalCol + 1u);
  }

  *Row = LocalRow;
  *Col = LocalCol;
  *Count = Length;
}

VOID EFIAPI WriteStringAtLocation(CONST CHAR8 *String, UINT8 Attribute, UINT8 Row, UINT8 Col) {
  while (*String != '\0') {
    switch (*String) {
      case '\n':
        // Line feed only: the column stays where it is.
        AdvanceRow(&Row);
        String++;
        break;
      case '\r':
        Col = 0;
        String++;
        break;
      case ' ':
        // Written even at the end-of-line position, then wrapped.
        WriteCharAtLocation(' ', Attribute, Row, Col);
        Col = static_cast<UINT8>(Col + 1u);
        if (Col > EARLY_VIDEO_MAX_COL) {
          Col = 0;
          AdvanceRow(&Row);
        }
        String++;
        break;
      default: {
        UINTN Count = 0;
        WriteWordAtLocation(&String, Attribute, &Row, &Col, &Count);
        String += Count;
        break;
      }
    }
  }
  WriteCursorPosition(Row, Col);
}

VOID EFIAPI WriteStringAtCursor(CONST CHAR8 *String, UINT8 Attribute) {
  if (*CursorCell() == EARLY_VIDEO_CURSOR_DISABLED) {
    return;
  }
  if (*CursorCell() >= EARLY_VIDEO_ROWS * EARLY_VIDEO_COLUMNS) {
    MoveCursorToPreviousRow();
    ScrollTextRegion();
  }
  UINTN Cursor = *CursorCell();
  // A stray cursor word far off the screen stays off it: clamp its row rather than let it wrap.
  UINTN Row = Cursor / EARLY_VIDEO_COLUMNS;
  if (Row > MAX_UINT8) {
    Row = MAX_UINT8;
  }
  WriteStringAtLocation(String, Attribute, static_cast<UINT8>(Row), static_cast<UINT8>(Cursor % EARLY_VIDEO_COLUMNS));
}

VOID EFIAPI EarlyVideoPrint(BOOLEAN EchoToSerial, UINT8 Attribute, CONST CHAR8 *Format, ...) {
  CHAR8 Buffer[kFormatBufferSize];
  Buffer[0] = '\0';

  VA_LIST Marker;
  VA_START(Marker, Format);
  AsciiVSPrint(Buffer, sizeof(Buffer), Format, Marker);
  VA_END(Marker);

  WriteStringAtCursor(Buffer, Attribute);

  if (EchoToSerial) {
    SerialPortWrite(reinterpret_cast<UINT8 *>(Buffer), AsciiStrLen(Buffer));
  }
}
