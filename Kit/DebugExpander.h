// One expander of the module's debug records for every listener we write (the simulator's decoder, the
// boot program's listener, the OVMF companion's): the record is taken apart by the kit's layout rules and
// each directive printed by PrintLib over its packed arguments, so all three show the same text.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef LOGKEL_KIT_DEBUG_EXPANDER_H_
#define LOGKEL_KIT_DEBUG_EXPANDER_H_

// EDK II's headers have no C++ guards.
extern "C" {
#include <Pi/PiStatusCode.h>
}

namespace kit {

// A debug message record: its level, its packed argument area and its format (FormatSize characters,
// without the NUL).
struct DebugMessage {
  UINT32 ErrorLevel;
  CONST UINT8 *Arguments;
  UINT32 ArgumentSize;
  CONST CHAR8 *Format;
  UINT32 FormatSize;
};

// An assertion record: its line, and the file and expression (each Size characters, without the NUL).
struct DebugAssertion {
  UINT32 Line;
  CONST CHAR8 *File;
  UINT32 FileSize;
  CONST CHAR8 *Expression;
  UINT32 ExpressionSize;
};

// Data: a status code's EFI_STATUS_CODE_DATA header and what follows it, Available bytes in all. FALSE for
// a status code that does not carry such a record, or whose bytes cannot hold one; the record is read
// only within Available and the header's own size.
BOOLEAN ExtractDebugMessage(EFI_STATUS_CODE_TYPE Type, CONST UINT8 *Data, UINTN Available, DebugMessage *Message);
BOOLEAN ExtractDebugAssertion(EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value, CONST UINT8 *Data,
                              UINTN Available, DebugAssertion *Assertion);

// Where PrintLib reads what a pointer argument points to: for the conversion ('a', 's', 'S' or 'g') and
// the pointer the record holds, the address of those bytes (the pointer itself, or a copy of what it
// points to), or 0 when they cannot be read. Without one, a pointer is read where it points.
struct DebugPointerResolver {
  UINTN (*Resolve)(VOID *Context, CHAR8 Conversion, UINTN Pointer);
  VOID *Context;
};

// What a directive prints when its argument cannot be shown.
constexpr CHAR8 kBadPointerText[] = "<bad pointer>";            // NULL, or not readable
constexpr CHAR8 kMissingArgumentText[] = "<missing argument>";  // past the area: the expansion ends there

// Expands the message into Buffer (at most BufferSize - 1 characters and a NUL; the rest is dropped) and
// returns the characters stored. Text between directives is copied as written (its line feeds stay
// single); a directive the debug library packs nothing for, and %t, show as written. With a NULL Buffer
// nothing is printed: the walk only asks Resolver for every pointer it would follow.
UINTN ExpandDebugMessage(CONST DebugMessage &Message, CHAR8 *Buffer, UINTN BufferSize,
                         CONST DebugPointerResolver *Resolver);

}  // namespace kit

#endif
