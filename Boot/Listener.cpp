// The status code listener: decodes debug records, assertion records and error events into log lines.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Boot.h"

#include <Guid/StatusCodeDataTypeDebug.h>
#include <Guid/StatusCodeDataTypeId.h>
#include <LogKel/StatusNames.h>

#include <Kit/DebugRecords.h>

namespace boot {
namespace {

constexpr EFI_GUID kDebugDataGuid = EFI_STATUS_CODE_DATA_TYPE_DEBUG_GUID;

void LogEscaped(const char *s) {
  for (; *s; ++s) {
    if (*s == '\n') Log("\\n");
    else if (*s == '\r') Log("\\r");
    else Log("%c", *s);
  }
}

// Walks the format as the debug library packed it, taking each conversion's argument by the kit's rule.
void LogDebugMessage(const UINT8 *Args, const char *Format) {
  UINT32 at = 0;
  auto take32 = [&]() {
    UINT32 v;
    memcpy(&v, Args + at, 4);
    at += 4;
    return v;
  };
  for (const char *p = Format; *p; ++p) {
    if (*p != '%') {
      char c[2] = {*p, 0};
      LogEscaped(c);
      continue;
    }
    bool isLong = false;
    for (++p; kit::IsDebugFlagCharacter(*p) || kit::IsDebugLongCharacter(*p) || *p == '*'; ++p) {
      if (kit::IsDebugLongCharacter(*p)) isLong = true;
      if (*p == '*') take32();
    }
    if (*p == '\0') break;
    switch (*p) {
      case 'a':
      case 's': LogEscaped(reinterpret_cast<const char *>(take32())); break;
      case 'r': {
        UINT32 s = take32();
        const char *name = EfiStatusText(s);
        if (name) Log("%s", name);
        else Log("0x%x", s);
        break;
      }
      case 'd':
      case 'x':
      case 'X':
      case 'p': {
        UINT32 low = take32();
        UINT32 high = isLong ? take32() : 0;
        if (high) Log("0x%x%08x", high, low);
        else Log(*p == 'd' ? "%u" : "0x%x", low);
        break;
      }
      case 'c': Log("%c", static_cast<char>(take32())); break;
      case 'g':
      case 't': Log("<0x%x>", take32()); break;
      default:
        // Shown as written, past whatever argument the library packed for it.
        for (UINT32 n = kit::DebugArgumentSize(*p, isLong); n > 0; n -= 4) take32();
        Log("%c", *p);
        break;
    }
  }
}

}  // namespace

EFI_STATUS EFIAPI ListenStatusCode(const EFI_PEI_SERVICES **, EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value,
                                   UINT32 Instance, const EFI_GUID *CallerId, const EFI_STATUS_CODE_DATA *Data) {
  // How deep the module's stack is when it reaches the Foundation, for the harness's stack figures.
  Log("listener esp 0x%08x\n", reinterpret_cast<UINT32>(__builtin_frame_address(0)) + 8);
  const UINT8 *ext = Data ? reinterpret_cast<const UINT8 *>(Data) + Data->HeaderSize : nullptr;
  UINT32 code = Type & EFI_STATUS_CODE_TYPE_MASK;
  if (code == kit::kDebugCodeType && Data && GuidEqual(&Data->Type, &kDebugDataGuid)) {
    UINT32 level;
    memcpy(&level, ext + kit::kDebugLevelOffset, 4);
    Log("status debug level 0x%08x size %u message \"", level, Data->Size);
    LogDebugMessage(ext + kit::kDebugArgumentOffset, reinterpret_cast<const char *>(ext + kit::kDebugFormatOffset));
    Log("\"\n");
  } else if (code == EFI_ERROR_CODE && Value == kit::kAssertCodeValue && Data) {
    UINT32 line;
    memcpy(&line, ext + kit::kAssertLineOffset, 4);
    const char *file = reinterpret_cast<const char *>(ext + kit::kAssertFileOffset);
    const char *expr = file;
    while (*expr) ++expr;
    ++expr;
    Log("status assert type 0x%08x size %u line %u file \"%s\" expression \"", Type, Data->Size, line, file);
    LogEscaped(expr);
    Log("\"\n");
  } else {
    Log("status code type 0x%08x value 0x%08x instance %u caller ", Type, Value, Instance);
    if (CallerId) LogGuid(CallerId);
    if (Data) Log(" header %u size %u", Data->HeaderSize, Data->Size);
    Log("\n");
  }
  if (CallerId && code != EFI_ERROR_CODE) {
    Log("status caller ");
    LogGuid(CallerId);
    Log("\n");
  }
  return EFI_SUCCESS;
}

}  // namespace boot
