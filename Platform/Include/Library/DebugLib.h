// DebugLib class. The instance linked in decides where messages and assertions go.
#ifndef PLATFORM_LIBRARY_DEBUG_LIB_H_
#define PLATFORM_LIBRARY_DEBUG_LIB_H_

#include <Uefi/UefiBaseType.h>

#define DEBUG_INIT 0x00000001u
#define DEBUG_WARN 0x00000002u
#define DEBUG_LOAD 0x00000004u
#define DEBUG_FS 0x00000008u
#define DEBUG_POOL 0x00000010u
#define DEBUG_PAGE 0x00000020u
#define DEBUG_INFO 0x00000040u
#define DEBUG_DISPATCH 0x00000080u
#define DEBUG_VARIABLE 0x00000100u
#define DEBUG_BM 0x00000400u
#define DEBUG_BLKIO 0x00001000u
#define DEBUG_NET 0x00004000u
#define DEBUG_UNDI 0x00010000u
#define DEBUG_LOADFILE 0x00020000u
#define DEBUG_EVENT 0x00080000u
#define DEBUG_GCD 0x00100000u
#define DEBUG_CACHE 0x00200000u
#define DEBUG_VERBOSE 0x00400000u
#define DEBUG_ERROR 0x80000000u

LOGKEL_EXTERN_C_BEGIN
VOID EFIAPI DebugPrint(UINTN ErrorLevel, CONST CHAR8 *Format, ...);
VOID EFIAPI DebugAssert(CONST CHAR8 *FileName, UINTN LineNumber, CONST CHAR8 *Description);
BOOLEAN EFIAPI DebugAssertEnabled(VOID);
BOOLEAN EFIAPI DebugPrintEnabled(VOID);
UINT32 EFIAPI GetDebugPrintErrorLevel(VOID);
LOGKEL_EXTERN_C_END

// The three call patterns of the firmware's conventions.
#define DEBUG(Expression)       \
  do {                          \
    if (DebugPrintEnabled()) {  \
      DebugPrint Expression;    \
    }                           \
  } while (FALSE)

// Text given explicitly where the firmware's text shows an expanded macro, e.g. "Row <= (25-1)".
#define ASSERT_TEXT(Expression, Text)                 \
  do {                                                \
    if (DebugAssertEnabled()) {                       \
      if (!(Expression)) {                            \
        DebugAssert(__FILE__, __LINE__, Text);        \
      }                                               \
    }                                                 \
  } while (FALSE)

#define ASSERT(Expression) ASSERT_TEXT(Expression, #Expression)

// NULL checks read as the C firmware's expansion of NULL.
#define ASSERT_NOT_NULL(Pointer) ASSERT_TEXT((Pointer) != NULL, #Pointer " != ((void *) 0)")

#define ASSERT_EFI_ERROR(StatusParameter)                                               \
  do {                                                                                  \
    if (DebugAssertEnabled()) {                                                         \
      if (EFI_ERROR(StatusParameter)) {                                                 \
        DEBUG((DEBUG_ERROR, "\nASSERT_EFI_ERROR (Status = %r)\n", (StatusParameter)));  \
        DebugAssert(__FILE__, __LINE__, "!EFI_ERROR (" #StatusParameter ")");           \
      }                                                                                 \
    }                                                                                   \
  } while (FALSE)

#endif
