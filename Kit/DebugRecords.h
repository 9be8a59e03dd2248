// The module's debug message and assertion records as its debug library sends them in a status code's
// extended data, and the rule by which it packs a message's arguments: what every listener we write
// needs to decode them, held against EDK II's structures that the records begin with.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef LOGKEL_KIT_DEBUG_RECORDS_H_
#define LOGKEL_KIT_DEBUG_RECORDS_H_

// EDK II's headers have no C++ guards.
extern "C" {
#include <Guid/StatusCodeDataTypeDebug.h>
#include <Guid/StatusCodeDataTypeId.h>
#include <Pi/PiStatusCode.h>
}

namespace kit {

// Debug message: ErrorLevel, the packed arguments, then the format with its NUL.
constexpr UINT32 kDebugLevelOffset = 0;
constexpr UINT32 kDebugArgumentOffset = 4;
constexpr UINT32 kDebugArgumentAreaSize = 96;
constexpr UINT32 kDebugFormatOffset = kDebugArgumentOffset + kDebugArgumentAreaSize;
constexpr UINT32 kDebugMaxFormatSize = 104;
constexpr UINT32 kDebugMaxRecordSize = kDebugFormatOffset + kDebugMaxFormatSize;

// Assertion: a header left unfilled but for the line number, then the file name and the description.
constexpr UINT32 kAssertLineOffset = 20;
constexpr UINT32 kAssertFileOffset = 32;
constexpr UINT32 kAssertMaxRecordSize = 200;

// How the two records leave as status codes.
constexpr EFI_STATUS_CODE_TYPE kDebugCodeType = EFI_DEBUG_CODE;
constexpr EFI_STATUS_CODE_VALUE kDebugCodeValue = EFI_SOFTWARE_DXE_BS_DRIVER | EFI_DC_UNSPECIFIED;
constexpr EFI_STATUS_CODE_TYPE kAssertCodeType = EFI_ERROR_CODE | EFI_ERROR_UNRECOVERED;
constexpr EFI_STATUS_CODE_VALUE kAssertCodeValue = EFI_SOFTWARE_DXE_BS_DRIVER | EFI_SW_EC_ILLEGAL_SOFTWARE_STATE;

// Characters between '%' and the conversion that take no argument ('*' takes a 4-byte width, 'l' and
// 'L' make d x X p take 8).
constexpr BOOLEAN IsDebugFlagCharacter(CHAR8 Character) {
  return Character == '.' || Character == '-' || Character == '+' || Character == ' ' ||
         (Character >= '0' && Character <= '9');
}
constexpr BOOLEAN IsDebugLongCharacter(CHAR8 Character) { return Character == 'l' || Character == 'L'; }
constexpr UINT32 kDebugWidthArgumentSize = 4;

// Bytes the conversion took from the argument list into the area; 0 for one that packs nothing.
constexpr UINT32 DebugArgumentSize(CHAR8 Conversion, BOOLEAN Long) {
  switch (Conversion) {
    case 'd':
    case 'x':
    case 'X':
    case 'p': return Long ? 8 : 4;
    case 's':
    case 'S':
    case 'a':
    case 'g':
    case 't':
    case 'c':
    case 'r': return 4;
    default: return 0;
  }
}

static_assert(sizeof(EFI_DEBUG_INFO) == kDebugArgumentOffset && OFFSET_OF(EFI_DEBUG_INFO, ErrorLevel) == 0,
              "the argument area follows EFI_DEBUG_INFO");
static_assert(OFFSET_OF(EFI_DEBUG_ASSERT_DATA, LineNumber) == kAssertLineOffset, "assertion line number");
static_assert(sizeof(EFI_DEBUG_ASSERT_DATA) == kAssertFileOffset, "the file name follows EFI_DEBUG_ASSERT_DATA");
static_assert(kDebugFormatOffset == 100 && kDebugMaxRecordSize == 204, "message record");
static_assert(kDebugCodeValue == 0x03050000 && kAssertCodeType == 0x90000002 && kAssertCodeValue == 0x03050007,
              "status codes of the records");

}  // namespace kit

#endif
