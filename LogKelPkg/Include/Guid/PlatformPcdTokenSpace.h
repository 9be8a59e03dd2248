/** @file
  The platform's PCD token space, which holds the dynamic setting the failure notice reads.

Copyright (c) 2026, the LogKel authors. All rights reserved.<BR>
SPDX-License-Identifier: BSD-2-Clause-Patent

**/

#ifndef LOGKEL_GUID_PLATFORM_PCD_TOKEN_SPACE_H_
#define LOGKEL_GUID_PLATFORM_PCD_TOKEN_SPACE_H_

#include <Uefi/UefiBaseType.h>

// A braced macro stays on its line; clang-format 14 would spread it over four.
// clang-format off
#define PLATFORM_PCD_TOKEN_SPACE_GUID {0x90f18f25, 0x4c98, 0x5851, {0xa1, 0x76, 0x6f, 0x8d, 0x7e, 0x1b, 0x36, 0xaa}}
// clang-format on

#ifdef __cplusplus
extern "C" {
#endif
extern EFI_GUID gPlatformPcdTokenSpaceGuid;
#ifdef __cplusplus
}
#endif

#endif
