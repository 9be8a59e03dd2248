// The debug message record that a DebugLib instance sends as a status code's extended data.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef PLATFORM_GUID_STATUS_CODE_DATA_TYPE_DEBUG_H_
#define PLATFORM_GUID_STATUS_CODE_DATA_TYPE_DEBUG_H_

#include <Pi/PiStatusCode.h>

// A braced macro stays on its line; clang-format 14 would spread it over four.
// clang-format off
#define EFI_STATUS_CODE_DATA_TYPE_DEBUG_GUID {0x9a4e9246, 0xd553, 0x11d5, {0x87, 0xe2, 0x00, 0x06, 0x29, 0x45, 0xc3, 0xb9}}
// clang-format on

typedef struct {
  UINT32 ErrorLevel;
  // Followed by the packed argument area and then the format string.
} EFI_DEBUG_INFO;

#ifdef __cplusplus
extern "C" {
#endif
extern EFI_GUID gEfiStatusCodeDataTypeDebugGuid;
#ifdef __cplusplus
}
#endif

#endif
