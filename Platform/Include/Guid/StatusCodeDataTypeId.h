// The status code specific data GUID and the assertion record's layout.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef PLATFORM_GUID_STATUS_CODE_DATA_TYPE_ID_H_
#define PLATFORM_GUID_STATUS_CODE_DATA_TYPE_ID_H_

#include <Pi/PiStatusCode.h>

// A braced macro stays on its line; clang-format 14 would spread it over four.
// clang-format off
#define EFI_STATUS_CODE_SPECIFIC_DATA_GUID {0x335984bd, 0xe805, 0x409a, {0xb8, 0xf8, 0xd2, 0x7e, 0xce, 0x5f, 0xf7, 0xa6}}
// clang-format on

// The file name and the description follow the structure; the header and the name fields are the
// place a listener skips over.
typedef struct {
  EFI_STATUS_CODE_DATA DataHeader;
  UINT32 LineNumber;
  UINT32 FileNameSize;
  VOID *FileName;  // EFI_STATUS_CODE_STRING_DATA *
} EFI_DEBUG_ASSERT_DATA;
STATIC_ASSERT(sizeof(EFI_DEBUG_ASSERT_DATA) == 32, "EFI_DEBUG_ASSERT_DATA layout on IA32");
STATIC_ASSERT(OFFSET_OF(EFI_DEBUG_ASSERT_DATA, LineNumber) == 20, "LineNumber follows the data header");

#ifdef __cplusplus
extern "C" {
#endif
extern EFI_GUID gEfiStatusCodeSpecificDataGuid;
#ifdef __cplusplus
}
#endif

#endif
