/** @file
  The token space of this package's own build-time settings.

Copyright (c) 2026, the LogKel authors. All rights reserved.<BR>
SPDX-License-Identifier: BSD-2-Clause-Patent

**/

#ifndef LOGKEL_GUID_LOG_KEL_PKG_TOKEN_SPACE_H_
#define LOGKEL_GUID_LOG_KEL_PKG_TOKEN_SPACE_H_

#include <Uefi/UefiBaseType.h>

// A braced macro stays on its line; clang-format 14 would spread it over four.
// clang-format off
#define LOG_KEL_PKG_TOKEN_SPACE_GUID {0xa8dec0a1, 0xbd0b, 0x4bda, {0xa1, 0x0d, 0xd3, 0xd6, 0xde, 0xdf, 0x05, 0x1f}}
// clang-format on

#ifdef __cplusplus
extern "C" {
#endif
extern EFI_GUID gLogKelPkgTokenSpaceGuid;
#ifdef __cplusplus
}
#endif

#endif
