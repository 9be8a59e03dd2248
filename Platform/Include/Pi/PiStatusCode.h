// Status code types, values and the extended data header of UEFI PI.
#ifndef PLATFORM_PI_STATUS_CODE_H_
#define PLATFORM_PI_STATUS_CODE_H_

#include <Uefi/UefiBaseType.h>

typedef UINT32 EFI_STATUS_CODE_TYPE;
typedef UINT32 EFI_STATUS_CODE_VALUE;

typedef struct {
  UINT16 HeaderSize;
  UINT16 Size;
  EFI_GUID Type;
} EFI_STATUS_CODE_DATA;
static_assert(sizeof(EFI_STATUS_CODE_DATA) == 20, "EFI_STATUS_CODE_DATA is 20 bytes");
static_assert(OFFSET_OF(EFI_STATUS_CODE_DATA, Type) == 4, "Type follows the two sizes");

#define EFI_STATUS_CODE_TYPE_MASK 0x000000FFu
#define EFI_STATUS_CODE_SEVERITY_MASK 0xFF000000u
#define EFI_PROGRESS_CODE 0x00000001u
#define EFI_ERROR_CODE 0x00000002u
#define EFI_DEBUG_CODE 0x00000003u

#define EFI_ERROR_MINOR 0x40000000u
#define EFI_ERROR_MAJOR 0x80000000u
#define EFI_ERROR_UNRECOVERED 0x90000000u
#define EFI_ERROR_UNCONTAINED 0xA0000000u

#define EFI_SOFTWARE 0x03000000u
#define EFI_SOFTWARE_DXE_BS_DRIVER (EFI_SOFTWARE | 0x00050000u)
#define EFI_DC_UNSPECIFIED 0x0u
#define EFI_SW_EC_ILLEGAL_SOFTWARE_STATE 0x00000007u

// Extended data layouts that the debug library sends (offsets are binding for listeners).
typedef struct {
  UINT32 ErrorLevel;
  // Followed by the packed argument area and then the format string.
} EFI_DEBUG_INFO;

typedef struct {
  UINT32 LineNumber;
  UINT32 FileNameSize;
  CHAR8 *FileName;  // a 32-bit pointer on IA32
} EFI_DEBUG_ASSERT_DATA;
static_assert(sizeof(EFI_DEBUG_ASSERT_DATA) == 12, "EFI_DEBUG_ASSERT_DATA layout on IA32");

#endif
