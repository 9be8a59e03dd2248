// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "DebugExpander.h"

// EDK II's headers have no C++ guards.
extern "C" {
#include <Library/PrintLib.h>
}

#include "DebugRecords.h"
#include "Guid.h"

namespace kit {

namespace {

constexpr UINTN kHeaderSize = sizeof(EFI_STATUS_CODE_DATA);
constexpr EFI_GUID kDebugDataGuid = EFI_STATUS_CODE_DATA_TYPE_DEBUG_GUID;
// The longest directive printed through PrintLib, and the argument bytes one directive may take: '*'
// widths and the value itself. Longer ones are shown as written.
constexpr UINTN kMaxDirective = 48;
constexpr UINTN kMaxDirectiveArguments = 32;

UINT32 Le16(CONST UINT8 *P) { return P[0] | (P[1] << 8); }
UINT32 Le32(CONST UINT8 *P) { return P[0] | (P[1] << 8) | (P[2] << 16) | (static_cast<UINT32>(P[3]) << 24); }

UINT32 TextSize(CONST CHAR8 *Text, UINTN Room) {
  UINT32 Size = 0;
  while (Size < Room && Text[Size] != '\0') {
    Size++;
  }
  return Size;
}

// The record behind the header, cut to the bytes present; FALSE when there is no whole header.
BOOLEAN SplitHeader(CONST UINT8 *Data, UINTN Available, CONST UINT8 **Record, UINTN *RecordSize) {
  if (Data == nullptr || Available < kHeaderSize) {
    return FALSE;
  }
  CONST UINTN Header = Le16(Data);
  CONST UINTN Body = Le16(Data + 2);
  if (Header < kHeaderSize || Header > Available) {
    return FALSE;
  }
  *Record = Data + Header;
  *RecordSize = Body < Available - Header ? Body : Available - Header;
  return TRUE;
}

// Characters go through here: it counts what is stored and drops what does not fit. Without a buffer
// it stores nothing and is never full.
struct Output {
  CHAR8 *Buffer;
  UINTN Capacity;  // BufferSize - 1
  UINTN Count;

  BOOLEAN Full() const { return Buffer != nullptr && Count >= Capacity; }
  void Put(CONST CHAR8 *Text, UINTN Size) {
    for (UINTN Index = 0; Buffer != nullptr && Index < Size && Count < Capacity; Index++) {
      Buffer[Count++] = Text[Index];
    }
  }
  void Put(CONST CHAR8 *Text) { Put(Text, TextSize(Text, MAX_UINT32)); }
  UINTN Finish() {
    if (Buffer != nullptr) {
      Buffer[Count] = '\0';
    }
    return Count;
  }
  // One directive through PrintLib over its own arguments, laid out as the BASE_LIST they came from.
  void Print(CONST CHAR8 *Directive, CONST UINTN *Arguments) {
    if (Buffer != nullptr && Count < Capacity) {
      Count += AsciiBSPrint(Buffer + Count, Capacity - Count + 1, Directive, const_cast<BASE_LIST>(Arguments));
    }
  }
};

BOOLEAN IsPointerConversion(CHAR8 Conversion) {
  return Conversion == 'a' || Conversion == 's' || Conversion == 'S' || Conversion == 'g';
}

}  // namespace

BOOLEAN ExtractDebugMessage(EFI_STATUS_CODE_TYPE Type, CONST UINT8 *Data, UINTN Available, DebugMessage *Message) {
  CONST UINT8 *Record = nullptr;
  UINTN Size = 0;
  if ((Type & EFI_STATUS_CODE_TYPE_MASK) != kDebugCodeType || !SplitHeader(Data, Available, &Record, &Size) ||
      !SameGuid(reinterpret_cast<CONST EFI_GUID *>(Data + OFFSET_OF(EFI_STATUS_CODE_DATA, Type)), &kDebugDataGuid) ||
      Size < kDebugFormatOffset) {
    return FALSE;
  }
  Message->ErrorLevel = Le32(Record + kDebugLevelOffset);
  Message->Arguments = Record + kDebugArgumentOffset;
  Message->ArgumentSize = kDebugArgumentAreaSize;
  Message->Format = reinterpret_cast<CONST CHAR8 *>(Record + kDebugFormatOffset);
  Message->FormatSize = TextSize(Message->Format, Size - kDebugFormatOffset);
  return TRUE;
}

BOOLEAN ExtractDebugAssertion(EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value, CONST UINT8 *Data,
                              UINTN Available, DebugAssertion *Assertion) {
  CONST UINT8 *Record = nullptr;
  UINTN Size = 0;
  if ((Type & EFI_STATUS_CODE_TYPE_MASK) != EFI_ERROR_CODE || Value != kAssertCodeValue ||
      !SplitHeader(Data, Available, &Record, &Size) || Size < kAssertFileOffset) {
    return FALSE;
  }
  CONST CHAR8 *Strings = reinterpret_cast<CONST CHAR8 *>(Record + kAssertFileOffset);
  CONST UINTN Left = Size - kAssertFileOffset;
  Assertion->Line = Le32(Record + kAssertLineOffset);
  Assertion->File = Strings;
  Assertion->FileSize = TextSize(Strings, Left);
  CONST UINTN AfterFile = Assertion->FileSize < Left ? Assertion->FileSize + 1 : Left;
  Assertion->Expression = Strings + AfterFile;
  Assertion->ExpressionSize = TextSize(Assertion->Expression, Left - AfterFile);
  return TRUE;
}

UINTN ExpandDebugMessage(CONST DebugMessage &Message, CHAR8 *Buffer, UINTN BufferSize,
                         CONST DebugPointerResolver *Resolver) {
  if (Buffer != nullptr && BufferSize == 0) {
    return 0;
  }
  Output Out = {Buffer, BufferSize - 1, 0};
  CONST CHAR8 *Format = Message.Format;
  UINT32 Used = 0;
  // The next Size argument bytes into Values at *At; FALSE once the area has run out.
  auto Take = [&](UINT32 Size, UINT8 *Values, UINT32 *At) {
    if (Used + Size > Message.ArgumentSize) {
      return FALSE;
    }
    for (UINT32 Index = 0; Index < Size; Index++) {
      if (*At < kMaxDirectiveArguments) {
        Values[*At] = Message.Arguments[Used + Index];
      }
      (*At)++;
    }
    Used += Size;
    return TRUE;
  };

  for (UINT32 I = 0; I < Message.FormatSize && !Out.Full(); I++) {
    if (Format[I] != '%') {
      Out.Put(&Format[I], 1);
      continue;
    }
    CONST UINT32 Start = I;
    // Zeros behind the arguments: PrintLib may read past what a conversion packed (%lp takes 4 of 8).
    UINTN Values[kMaxDirectiveArguments / sizeof(UINTN) + 2] = {};
    UINT8 *Bytes = reinterpret_cast<UINT8 *>(Values);
    UINT32 At = 0;
    BOOLEAN Long = FALSE;
    for (I++; I < Message.FormatSize; I++) {
      CONST CHAR8 C = Format[I];
      if (IsDebugLongCharacter(C)) {
        Long = TRUE;
      } else if (C == '*') {
        if (!Take(kDebugWidthArgumentSize, Bytes, &At)) {
          Out.Put(kMissingArgumentText);
          return Out.Finish();
        }
      } else if (!IsDebugFlagCharacter(C)) {
        break;
      }
    }
    if (I >= Message.FormatSize) {
      break;  // a directive cut off by the end prints nothing
    }
    CONST CHAR8 Conversion = Format[I];
    CONST UINT32 Size = DebugArgumentSize(Conversion, Long);
    CONST UINT32 DirectiveSize = I - Start + 1;
    CONST UINT32 ValueAt = At;
    if (Size != 0 && !Take(Size, Bytes, &At)) {
      Out.Put(kMissingArgumentText);
      return Out.Finish();
    }
    if (Conversion != '%' && (Size == 0 || Conversion == 't')) {
      Out.Put(&Format[Start], DirectiveSize);  // packs nothing, or nothing we can print: as written
      continue;
    }
    if (IsPointerConversion(Conversion)) {
      CONST UINTN Pointer = Le32(Message.Arguments + Used - Size);
      UINTN Target = Pointer;
      if (Pointer != 0 && Resolver != nullptr) {
        Target = Resolver->Resolve(Resolver->Context, Conversion, Pointer);
      }
      if (Target == 0) {
        Out.Put(kBadPointerText);
        continue;
      }
      if (ValueAt + sizeof(Target) <= kMaxDirectiveArguments) {
        for (UINT32 Index = 0; Index < sizeof(Target); Index++) {
          Bytes[ValueAt + Index] = static_cast<UINT8>(Target >> (8 * Index));
        }
      }
    }
    if (DirectiveSize >= kMaxDirective || At > kMaxDirectiveArguments) {
      Out.Put(&Format[Start], DirectiveSize);
      continue;
    }
    CHAR8 Directive[kMaxDirective];
    for (UINT32 Index = 0; Index < DirectiveSize; Index++) {
      Directive[Index] = Format[Start + Index];
    }
    Directive[DirectiveSize] = '\0';
    Out.Print(Directive, Values);
  }
  return Out.Finish();
}

}  // namespace kit
