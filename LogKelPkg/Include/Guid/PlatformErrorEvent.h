/** @file
  Platform error events: the record, its GUID and the event values this module sends.

Copyright (c) 2026, the LogKel authors. All rights reserved.<BR>
SPDX-License-Identifier: BSD-2-Clause-Patent

**/

#ifndef LOGKEL_GUID_PLATFORM_ERROR_EVENT_H_
#define LOGKEL_GUID_PLATFORM_ERROR_EVENT_H_

#include <PiPei.h>

// A braced macro stays on its line; clang-format 14 would spread it over four.
// clang-format off
#define PLATFORM_ERROR_EVENT_GUID {0x85cc8b8f, 0xf2b6, 0x11e1, {0xb1, 0x2e, 0x3c, 0x4a, 0x92, 0xb2, 0x19, 0x13}}
// clang-format on

#define PLATFORM_ERROR_EVENT_TYPE (EFI_ERROR_CODE | EFI_ERROR_MAJOR)  // 0x80000002

#define NVRAM_EVENT_SERVICE_NOT_FOUND 0x8000009Cu
#define NVRAM_EVENT_READ_FAILED 0x8000009Du
#define NVRAM_EVENT_WRITE_FAILED 0x8000009Eu
#define PLATFORM_EVENT_INVALID_PARAMETER 0x80100090u

typedef struct {
  EFI_STATUS_CODE_DATA DataHeader;
  UINT8 EventByte;
  // 3 bytes of padding, not set by the sender
  UINT32 EventData1;
  UINT32 EventData2;
} PLATFORM_ERROR_EVENT_DATA;
STATIC_ASSERT(sizeof(PLATFORM_ERROR_EVENT_DATA) == 32, "PLATFORM_ERROR_EVENT_DATA is 32 bytes");
STATIC_ASSERT(OFFSET_OF(PLATFORM_ERROR_EVENT_DATA, EventByte) == 20, "EventByte follows the header");
STATIC_ASSERT(OFFSET_OF(PLATFORM_ERROR_EVENT_DATA, EventData1) == 24, "EventData1 offset");
STATIC_ASSERT(OFFSET_OF(PLATFORM_ERROR_EVENT_DATA, EventData2) == 28, "EventData2 offset");

#ifdef __cplusplus
extern "C" {
#endif
extern EFI_GUID gPlatformErrorEventGuid;
#ifdef __cplusplus
}
#endif

#endif
