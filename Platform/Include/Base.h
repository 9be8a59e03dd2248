// Base types and helpers of the platform layer, freestanding (no hosted headers).
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef PLATFORM_BASE_H_
#define PLATFORM_BASE_H_

#if !defined(__i386__)
#error "This code base targets IA32 only (host builds use -m32)."
#endif

// Supplies the integer types, constants and compiler-builtin wrappers that the platform layer is
// written against. The widths hold for IA32, and the assertions below stop a build where pointers
// or UINTN are not 4 bytes.
typedef unsigned char UINT8;
typedef signed char INT8;
typedef unsigned short UINT16;
typedef short INT16;
typedef unsigned int UINT32;
typedef int INT32;
typedef unsigned long long UINT64;
typedef long long INT64;
typedef UINT32 UINTN;
typedef INT32 INTN;
typedef char CHAR8;
typedef unsigned short CHAR16;
typedef unsigned char BOOLEAN;
typedef void VOID;

static_assert(sizeof(UINTN) == 4 && sizeof(void *) == 4, "IA32: 32-bit pointers and UINTN");
static_assert(sizeof(UINT64) == 8 && alignof(UINT64) <= 8, "UINT64 layout");

// BOOLEAN is one byte, so a wider mask must be compared before conversion: (BOOLEAN)0x200 is 0,
// which would lose a set flag.
#define TRUE ((BOOLEAN)1)
#define FALSE ((BOOLEAN)0)
#define CONST const
#define STATIC static
#define IN
#define OUT
#define OPTIONAL
#ifndef NULL
// The GCC and Clang null constant, as wide as a pointer, so it also passes correctly through
// variable arguments.
#define NULL __null
#endif

// IA32 UEFI calling convention is cdecl; spelled out so a different default never leaks in.
#define EFIAPI __attribute__((cdecl))

#define BIT0 0x00000001u
#define BIT1 0x00000002u
#define BIT2 0x00000004u
#define BIT4 0x00000010u
#define BIT5 0x00000020u
#define BIT6 0x00000040u
#define BIT7 0x00000080u
#define BIT31 0x80000000u

#define MAX_UINT8 ((UINT8)0xFF)
#define MAX_UINT16 ((UINT16)0xFFFF)
#define MAX_UINT32 ((UINT32)0xFFFFFFFF)

typedef __builtin_va_list VA_LIST;
#define VA_START(Marker, Parameter) __builtin_va_start(Marker, Parameter)
#define VA_ARG(Marker, TYPE) __builtin_va_arg(Marker, TYPE)
#define VA_END(Marker) __builtin_va_end(Marker)
#define VA_COPY(Dest, Start) __builtin_va_copy(Dest, Start)

// Arguments laid out one after another, each in whole UINTNs (a UINT64 in two on IA32).
typedef UINTN *BASE_LIST;

#define OFFSET_OF(TYPE, Field) __builtin_offsetof(TYPE, Field)
// Works on true arrays only; a pointer, including an array parameter, gives its own size divided
// by the element size.
#define ARRAY_SIZE(Array) (sizeof(Array) / sizeof((Array)[0]))

#define STATIC_ASSERT static_assert
#define GLOBAL_REMOVE_IF_UNREFERENCED

#endif
