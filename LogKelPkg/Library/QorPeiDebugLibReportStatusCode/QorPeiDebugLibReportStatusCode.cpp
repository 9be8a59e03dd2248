/** @file
  DebugLib instance: messages and assertions leave the module as status codes; listeners format them.
  The print mask comes from an NVRAM byte and the assertion action from a CMOS byte, both read at every
  use because the module keeps no state.

Copyright (c) 2026, the LogKel authors. All rights reserved.<BR>
SPDX-License-Identifier: BSD-2-Clause-Patent

**/

// EDK II's headers have no C++ guards.
extern "C" {
#include <Library/DebugLib.h>
#include <Guid/StatusCodeDataTypeDebug.h>
#include <Guid/StatusCodeDataTypeId.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/BrnNvMmioLib.h>
#include <Library/DebugPrintErrorLevelLib.h>
#include <Library/IoLib.h>
#include <Library/PcdLib.h>
#include <Library/ReportStatusCodeLib.h>
}

namespace {

constexpr UINTN kArgumentAreaSize = 96;
constexpr UINTN kMessageHeaderSize = sizeof(EFI_DEBUG_INFO) + kArgumentAreaSize;
constexpr UINTN kMaxFormatSize = 104;
constexpr UINTN kMessageBufferSize = 208;
static_assert(kMessageHeaderSize == 100, "format string follows the argument area at offset 100");
static_assert(kMessageHeaderSize + kMaxFormatSize <= kMessageBufferSize, "largest message record fits");

constexpr UINTN kAssertHeaderSize = sizeof(EFI_DEBUG_ASSERT_DATA);
constexpr UINTN kAssertRecordSize = 200;
static_assert(kAssertHeaderSize == 32, "file name follows the assert header at offset 32");
constexpr UINTN kAssertLineNumberOffset = OFFSET_OF(EFI_DEBUG_ASSERT_DATA, LineNumber);
static_assert(kAssertLineNumberOffset == 20, "line number at offset 20");

constexpr EFI_STATUS_CODE_VALUE kDebugCodeValue = EFI_SOFTWARE_DXE_BS_DRIVER | EFI_DC_UNSPECIFIED;
constexpr EFI_STATUS_CODE_VALUE kAssertCodeValue = EFI_SOFTWARE_DXE_BS_DRIVER | EFI_SW_EC_ILLEGAL_SOFTWARE_STATE;
static_assert(kDebugCodeValue == 0x03050000 && kAssertCodeValue == 0x03050007, "status code values");

// Where the assertion action byte and the print mask selector lie is the board's.
constexpr UINT8 kCmosAssertActionIndex = FixedPcdGet8(PcdCmosAssertActionIndex);
constexpr UINT16 kDebugLevelSelector = FixedPcdGet16(PcdNvramDebugLevelOffset);
constexpr UINT16 kCustomDebugMask = FixedPcdGet16(PcdNvramCustomDebugMaskOffset);
constexpr UINT8 kAssertActionContinue = 0;
constexpr UINT8 kAssertActionBreakpoint = 2;

constexpr UINT8 kCustomMaskSelector = 9;
struct PRINT_MASK_ENTRY {
  UINT8 Selector;
  UINT32 Mask;
};
constexpr PRINT_MASK_ENTRY kPrintMasks[] = {
    {1, DEBUG_ERROR},
    {2, DEBUG_ERROR | DEBUG_INFO | DEBUG_LOAD | DEBUG_WARN},
    {3, DEBUG_ERROR | DEBUG_INFO | DEBUG_LOAD | DEBUG_WARN | DEBUG_NET},
    {10, DEBUG_ERROR | DEBUG_VERBOSE | DEBUG_NET | DEBUG_VARIABLE | DEBUG_DISPATCH | DEBUG_INFO | DEBUG_FS |
             DEBUG_LOAD | DEBUG_WARN},
};
static_assert(kPrintMasks[1].Mask == 0x80000046 && kPrintMasks[2].Mask == 0x80004046 &&
                  kPrintMasks[3].Mask == 0x804041CE,
              "print masks");

constexpr bool IsFlagCharacter(CHAR8 Character) {
  return Character == '.' || Character == '-' || Character == '+' || Character == ' ' ||
         (Character >= '0' && Character <= '9');
}

// Bytes that the conversion takes from the argument list; 0 for one that takes none.
constexpr UINTN ConversionSize(CHAR8 Conversion, bool Long) {
  switch (Conversion) {
    case 'd':
    case 'x':
    case 'X':
    case 'p':
      return Long ? sizeof(UINT64) : sizeof(UINT32);
    case 's':
    case 'S':
    case 'a':
    case 'g':
    case 't':
    case 'c':
    case 'r':
      return sizeof(UINT32);
    default:
      return 0;
  }
}

// Appends one argument of Size bytes, unless the area would overflow: then FALSE and nothing is stored.
bool PackArgument(UINT8 *Area, UINTN *Used, UINTN Size, VA_LIST &Marker) {
  if (*Used + Size > kArgumentAreaSize) {
    return false;
  }
  if (Size == sizeof(UINT64)) {
    CONST UINT64 Value = VA_ARG(Marker, UINT64);
    CopyMem(Area + *Used, &Value, sizeof(Value));
  } else {
    CONST UINT32 Value = VA_ARG(Marker, UINT32);
    CopyMem(Area + *Used, &Value, sizeof(Value));
  }
  *Used += Size;
  return true;
}

// The same from a BASE_LIST, whose arguments already sit in the slots the record gives them.
bool PackArgument(UINT8 *Area, UINTN *Used, UINTN Size, BASE_LIST &Marker) {
  if (*Used + Size > kArgumentAreaSize) {
    return false;
  }
  if (Size == sizeof(UINT64)) {
    CONST UINT64 Value = BASE_ARG(Marker, UINT64);
    CopyMem(Area + *Used, &Value, sizeof(Value));
  } else {
    CONST UINT32 Value = BASE_ARG(Marker, UINT32);
    CopyMem(Area + *Used, &Value, sizeof(Value));
  }
  *Used += Size;
  return true;
}

// Walks the format as the listeners will and packs each argument; FALSE when they need more than the area.
template <typename ARGUMENTS>
bool PackArguments(CONST CHAR8 *Format, UINT8 *Area, ARGUMENTS &Marker) {
  UINTN Used = 0;
  for (CONST CHAR8 *Cursor = Format; *Cursor != '\0'; Cursor++) {
    if (*Cursor != '%') {
      continue;
    }
    bool Long = false;
    for (Cursor++;; Cursor++) {
      CONST CHAR8 Character = *Cursor;
      if (Character == '\0') {
        return true;
      }
      if (IsFlagCharacter(Character)) {
        continue;
      }
      if (Character == 'l' || Character == 'L') {
        Long = true;
        continue;
      }
      if (Character == '*') {
        if (!PackArgument(Area, &Used, sizeof(UINT32), Marker)) {
          return false;
        }
        continue;
      }
      CONST UINTN Size = ConversionSize(Character, Long);
      if (Size != 0 && !PackArgument(Area, &Used, Size, Marker)) {
        return false;
      }
      break;
    }
  }
  return true;
}

}  // namespace

extern "C" {
UINT8 EFIAPI ReadAssertActionByte(VOID);
// Of the class, but declared in DebugPrintErrorLevelLib.h, which the module does not include: declared here
// so that the definition keeps C linkage.
UINT32 EFIAPI GetDebugPrintErrorLevel(VOID);
}  // extern "C"

BOOLEAN EFIAPI DebugAssertEnabled(VOID) { return (PcdGet8(PcdDebugPropertyMask) & BIT0) != 0 ? TRUE : FALSE; }

BOOLEAN EFIAPI DebugPrintEnabled(VOID) { return (PcdGet8(PcdDebugPropertyMask) & BIT1) != 0 ? TRUE : FALSE; }

BOOLEAN EFIAPI DebugCodeEnabled(VOID) { return (PcdGet8(PcdDebugPropertyMask) & BIT2) != 0 ? TRUE : FALSE; }

BOOLEAN EFIAPI DebugClearMemoryEnabled(VOID) {
  return (PcdGet8(PcdDebugPropertyMask) & DEBUG_PROPERTY_CLEAR_MEMORY_ENABLED) != 0 ? TRUE : FALSE;
}

// Marks memory as freed or not yet set, when the build asks for it; the buffer is left alone otherwise.
VOID *EFIAPI DebugClearMemory(VOID *Buffer, UINTN Length) {
  ASSERT(Buffer != NULL);
  if (Buffer != NULL && DebugClearMemoryEnabled()) {
    SetMem(Buffer, Length, PcdGet8(PcdDebugClearMemoryValue));
  }
  return Buffer;
}

// No build-time level filter: DebugPrint tests the level against the run-time mask itself.
BOOLEAN EFIAPI DebugPrintLevelEnabled(CONST UINTN ErrorLevel) {
  (VOID) ErrorLevel;
  return TRUE;
}

UINT32 EFIAPI GetDebugPrintErrorLevel(VOID) {
  CONST UINT8 Selector = NvMmioRead8(kDebugLevelSelector);
  if (Selector == kCustomMaskSelector) {
    return NvMmioRead32(kCustomDebugMask);
  }
  for (CONST PRINT_MASK_ENTRY &Entry : kPrintMasks) {
    if (Entry.Selector == Selector) {
      return Entry.Mask;
    }
  }
  return 0;
}

UINT8 EFIAPI ReadAssertActionByte(VOID) {
  // Code that had selected another CMOS index before the assertion must find it unchanged.
  CONST UINT8 SavedIndex = IoRead8(PcdGet8(PcdCmosIndexPort));
  IoWrite8(PcdGet8(PcdCmosIndexPort), kCmosAssertActionIndex);
  CONST UINT8 Action = IoRead8(PcdGet8(PcdCmosDataPort));
  IoWrite8(PcdGet8(PcdCmosIndexPort), SavedIndex);
  return Action;
}

namespace {

// The record's frame opens only once the message passes the level test and closes before any
// assertion, so neither the selector read nor an assertion ever stands on top of the 208-byte buffer.
// FALSE when the arguments need more than the area: nothing is reported then.
template <typename ARGUMENTS>
__attribute__((noinline)) bool ReportDebugMessage(UINTN ErrorLevel, CONST CHAR8 *Format, UINTN FormatSize,
                                                  ARGUMENTS Marker) {
  alignas(8) UINT8 Record[kMessageBufferSize];
  ZeroMem(Record, sizeof(Record));
  CONST UINT32 Level = (UINT32)ErrorLevel;
  CopyMem(Record, &Level, sizeof(Level));
  CopyMem(Record + kMessageHeaderSize, Format, FormatSize);

  if (!PackArguments(Format, Record + sizeof(EFI_DEBUG_INFO), Marker)) {
    return false;
  }
  if (ReportDebugCodeEnabled()) {
    ReportStatusCodeEx(EFI_DEBUG_CODE, kDebugCodeValue, 0, NULL, &gEfiStatusCodeDataTypeDebugGuid, Record,
                       kMessageHeaderSize + FormatSize);
  }
  return true;
}

}  // namespace

namespace {

// Inlined into both entries, so a message costs no frame more than the record's.
template <typename ARGUMENTS>
__attribute__((always_inline)) inline VOID PrintWorker(UINTN ErrorLevel, CONST CHAR8 *Format, ARGUMENTS Marker) {
  if ((ErrorLevel & GetDebugPrintErrorLevel()) == 0) {
    return;
  }
  if (Format == NULL) {
    if (DebugAssertEnabled()) {
      DebugAssert(__FILE__, __LINE__, "Format != ((void *) 0)");
    }
    // Nothing to report without a format.
    return;
  }
  CONST UINTN FormatSize = AsciiStrSize(Format);
  if (FormatSize > kMaxFormatSize) {
    return;
  }
  if (!ReportDebugMessage(ErrorLevel, Format, FormatSize, Marker)) {
    if (DebugAssertEnabled()) {
      DebugAssert(__FILE__, __LINE__, "(CHAR8 *)BaseListMarker <= FormatString");
    }
  }
}

}  // namespace

VOID EFIAPI DebugPrint(UINTN ErrorLevel, CONST CHAR8 *Format, ...) {
  VA_LIST Marker;
  VA_START(Marker, Format);
  PrintWorker(ErrorLevel, Format, Marker);
  VA_END(Marker);
}

VOID EFIAPI DebugVPrint(UINTN ErrorLevel, CONST CHAR8 *Format, VA_LIST VaListMarker) {
  PrintWorker(ErrorLevel, Format, VaListMarker);
}

VOID EFIAPI DebugBPrint(UINTN ErrorLevel, CONST CHAR8 *Format, BASE_LIST BaseListMarker) {
  PrintWorker(ErrorLevel, Format, BaseListMarker);
}

VOID EFIAPI DebugAssert(CONST CHAR8 *FileName, UINTN LineNumber, CONST CHAR8 *Description) {
  // A missing name or text goes out empty rather than being read through a null pointer.
  if (FileName == NULL) {
    FileName = "";
  }
  if (Description == NULL) {
    Description = "";
  }
  UINTN FileNameSize = AsciiStrSize(FileName);
  UINTN DescriptionSize = AsciiStrSize(Description);
  if (kAssertHeaderSize + FileNameSize + DescriptionSize > kAssertRecordSize) {
    if (kAssertHeaderSize + FileNameSize < kAssertRecordSize) {
      DescriptionSize = kAssertRecordSize - kAssertHeaderSize - FileNameSize;
    } else {
      FileNameSize = kAssertRecordSize - kAssertHeaderSize - 1;
      DescriptionSize = 1;
    }
  }

  alignas(4) UINT8 Record[kAssertRecordSize];
  ZeroMem(Record, sizeof(Record));
  CONST UINT32 Line = (UINT32)LineNumber;
  CopyMem(Record + kAssertLineNumberOffset, &Line, sizeof(Line));
  CHAR8 *Name = (CHAR8 *)(Record + kAssertHeaderSize);
  CopyMem(Name, FileName, FileNameSize);
  Name[FileNameSize - 1] = '\0';
  CHAR8 *Text = Name + FileNameSize;
  CopyMem(Text, Description, DescriptionSize);
  Text[DescriptionSize - 1] = '\0';

  if (ReportErrorCodeEnabled()) {
    ReportStatusCodeEx(EFI_ERROR_CODE | EFI_ERROR_UNRECOVERED, kAssertCodeValue, 0, NULL, NULL, Record,
                       kAssertHeaderSize + FileNameSize + DescriptionSize);
  }

  if (ReadAssertActionByte() == kAssertActionContinue) {
    return;
  }
  if (ReadAssertActionByte() == kAssertActionBreakpoint) {
    CpuBreakpoint();
    return;
  }
  CpuDeadLoop();
}
