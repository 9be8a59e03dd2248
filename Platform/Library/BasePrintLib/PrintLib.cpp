// ASCII formatting with the firmware's conversions. The output never goes past BufferSize: at most
// BufferSize - 1 characters and a NUL are stored, and the rest of the text is dropped, not wrapped.
//
//   %a ASCII string   %s CHAR16 string (low bytes)   %c character   %d %i signed   %u unsigned
//   %x lower-case hex   %X upper-case hex padded with zeros to the width   %p pointer, 8 hex digits
//   %g GUID 8-4-4-4-12 lower case   %r EFI_STATUS by name, or its value as %08X   %% a percent sign
// Flags '-' '+' ' ' '0' ',' (decimal groups), a width and a .precision (either may be '*'), and
// 'l'/'L' for 64-bit integers. An unknown conversion prints its character; a NULL string prints
// "<null string>".
//
// Every conversion first becomes one field (a run of characters, an optional sign, a padding rule),
// and one tail pads and stores it: the image carries a single copy of the padding and bounds logic.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/BaseLib.h>
#include <Library/PrintLib.h>
#include <LogKel/StatusNames.h>

namespace {

constexpr UINTN kLeftJustify = 0x01;
constexpr UINTN kPrefixSign = 0x02;
constexpr UINTN kPrefixBlank = 0x04;
constexpr UINTN kPrefixZero = 0x08;
constexpr UINTN kCommaType = 0x10;
constexpr UINTN kLongType = 0x20;
constexpr UINTN kPrecision = 0x40;

// Up to 20 decimal digits and 6 group commas, or 16 hex digits, or a GUID's 36 characters.
constexpr UINTN kFieldMax = 40;
constexpr UINTN kMaxDigits = 20;

// Where a GUID's bytes come from, in printing order: Data1, Data2 and Data3 are little-endian numbers.
constexpr UINT8 kGuidByteOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
static_assert(sizeof(EFI_GUID) == 16, "GUID layout");

constexpr CHAR8 HexDigit(UINT32 Value, BOOLEAN Upper) {
  return (CHAR8)(Value < 10 ? '0' + Value : (Upper ? 'A' : 'a') + (Value - 10));
}

// Digits of Value stored backwards from End, at least MinDigits of them; returns the first.
__attribute__((noinline)) CHAR8 *ToDigits(UINT64 Value, UINT32 Radix, BOOLEAN Upper, BOOLEAN Commas, UINTN MinDigits,
                                          CHAR8 *End) {
  if (MinDigits > kMaxDigits) {
    MinDigits = kMaxDigits;
  }
  CHAR8 *Out = End;
  UINTN Produced = 0;
  do {
    if (Commas && Produced != 0 && Produced % 3 == 0) {
      *--Out = ',';
    }
    UINT32 Remainder;
    Value = DivU64x32Remainder(Value, Radix, &Remainder);
    *--Out = HexDigit(Remainder, Upper);
    Produced++;
  } while (Value != 0 || Produced < MinDigits);
  return Out;
}

__attribute__((noinline)) UINTN FormatGuid(CONST EFI_GUID *Guid, CHAR8 *Out) {
  CONST UINT8 *Bytes = (CONST UINT8 *)Guid;
  UINTN Length = 0;
  for (UINTN Index = 0; Index < sizeof(kGuidByteOrder); Index++) {
    if (Index >= 4 && Index <= 10 && (Index & 1) == 0) {
      Out[Length++] = '-';
    }
    CONST UINT8 Byte = Bytes[kGuidByteOrder[Index]];
    Out[Length++] = HexDigit(Byte >> 4, FALSE);
    Out[Length++] = HexDigit(Byte & 0xF, FALSE);
  }
  return Length;
}

// Characters go through here: it counts what is stored and drops what does not fit.
struct OUTPUT {
  CHAR8 *Buffer;
  UINTN Capacity;  // BufferSize - 1
  UINTN Count;
};

__attribute__((noinline)) VOID Put(OUTPUT *Out, CHAR8 Character) {
  if (Out->Count < Out->Capacity) {
    Out->Buffer[Out->Count++] = Character;
  }
}

// A huge '*' width must not spin once the buffer is full.
VOID Repeat(OUTPUT *Out, CHAR8 Character, UINTN Times) {
  for (; Times > 0 && Out->Count < Out->Capacity; Times--) {
    Put(Out, Character);
  }
}

// Pads and stores one field: Length characters at Text, Step bytes apart (2 for CHAR16, low byte first).
// Zeros go between the sign and the digits.
__attribute__((noinline)) VOID EmitField(OUTPUT *Out, CONST CHAR8 *Text, UINTN Step, UINTN Length, CHAR8 Sign,
                                         UINTN Width, BOOLEAN LeftJustify, BOOLEAN ZeroPad) {
  CONST UINTN Used = Length + (Sign != 0 ? 1 : 0);
  CONST UINTN Padding = Width > Used ? Width - Used : 0;
  if (!LeftJustify && !ZeroPad) {
    Repeat(Out, ' ', Padding);
  }
  if (Sign != 0) {
    Put(Out, Sign);
  }
  if (ZeroPad) {
    Repeat(Out, '0', Padding);
  }
  for (UINTN Index = 0; Index < Length; Index++) {
    Put(Out, Text[Index * Step]);
  }
  if (LeftJustify) {
    Repeat(Out, ' ', Padding);
  }
}

}  // namespace

UINTN EFIAPI AsciiVSPrint(CHAR8 *StartOfBuffer, UINTN BufferSize, CONST CHAR8 *FormatString, VA_LIST Marker) {
  if (StartOfBuffer == NULL || BufferSize == 0) {
    return 0;
  }
  OUTPUT Out = {StartOfBuffer, BufferSize - 1, 0};

  CONST CHAR8 *Format = FormatString != NULL ? FormatString : "";
  for (; *Format != '\0'; Format++) {
    if (*Format != '%') {
      // As EDK II's PrintLib: a line feed of the format goes out as CR LF, and LF CR or CR LF as one CR LF.
      CONST BOOLEAN Pair = (Format[0] == '\n' && Format[1] == '\r') || (Format[0] == '\r' && Format[1] == '\n');
      if (Pair || *Format == '\n') {
        Put(&Out, '\r');
        Put(&Out, '\n');
        Format += Pair ? 1 : 0;
        continue;
      }
      Put(&Out, *Format);
      continue;
    }

    // Flags, width, precision and size may come in any order, as the firmware's format strings use them.
    UINTN Flags = 0;
    UINTN Width = 0;
    UINTN Precision = 0;
    BOOLEAN InPrecision = FALSE;
    for (;;) {
      CHAR8 C = *++Format;
      if (C == '.') {
        InPrecision = TRUE;
        Flags |= kPrecision;
        Precision = 0;
      } else if (C == '-') {
        Flags |= kLeftJustify;
      } else if (C == '+') {
        Flags |= kPrefixSign;
      } else if (C == ' ') {
        Flags |= kPrefixBlank;
      } else if (C == ',') {
        Flags |= kCommaType;
      } else if (C == 'l' || C == 'L') {
        Flags |= kLongType;
      } else if (C == '*') {
        INT32 Value = VA_ARG(Marker, INT32);
        if (InPrecision) {
          if (Value < 0) {
            Flags &= ~kPrecision;  // a negative precision counts as none
          } else {
            Precision = (UINTN)Value;
          }
        } else if (Value < 0) {
          Flags |= kLeftJustify;
          Width = (UINTN)(-(Value + 1)) + 1;
        } else {
          Width = (UINTN)Value;
        }
      } else if (C == '0' && !InPrecision && Width == 0) {
        Flags |= kPrefixZero;
      } else if (C >= '0' && C <= '9') {
        UINTN *Target = InPrecision ? &Precision : &Width;
        *Target = *Target * 10 + (UINTN)(C - '0');
      } else {
        break;
      }
    }

    // The field: Length characters at Text, Step bytes apart.
    CHAR8 Field[kFieldMax];
    CONST CHAR8 *Text = Field;
    UINTN Step = 1;
    UINTN Length = 1;
    BOOLEAN String = FALSE;
    BOOLEAN Number = FALSE;
    BOOLEAN Signed = FALSE;
    UINT64 Value = 0;
    UINT32 Radix = 16;
    BOOLEAN Upper = FALSE;
    CHAR8 Type = *Format;
    switch (Type) {
      case '\0':
        // A format ending inside a conversion prints nothing for it.
        Format--;
        continue;
      case 's':
      case 'S':
        Step = 2;
        [[fallthrough]];
      case 'a':
        Text = VA_ARG(Marker, CONST CHAR8 *);
        String = TRUE;
        break;
      case 'c':
        Field[0] = (CHAR8)VA_ARG(Marker, UINT32);
        break;
      case 'd':
      case 'i':
        Signed = TRUE;
        Radix = 10;
        [[fallthrough]];
      case 'u':
      case 'x':
      case 'X':
        Value = (Flags & kLongType) != 0 ? VA_ARG(Marker, UINT64) : (UINT64)VA_ARG(Marker, UINT32);
        if (Signed && (Flags & kLongType) == 0) {
          Value = (UINT64)(INT64)(INT32)(UINT32)Value;
        }
        if (Type == 'u') {
          Radix = 10;
        } else if (Type == 'X') {
          Flags |= kPrefixZero;
          Upper = TRUE;
        }
        Number = TRUE;
        break;
      case 'p':
        Value = (UINTN)VA_ARG(Marker, VOID *);
        Upper = TRUE;
        Number = TRUE;
        Precision = sizeof(VOID *) * 2;
        Flags = (Flags & kLeftJustify) | kPrecision;
        break;
      case 'g': {
        CONST EFI_GUID *Guid = VA_ARG(Marker, CONST EFI_GUID *);
        if (Guid == NULL) {
          Text = "<null guid>";
          String = TRUE;
          Flags &= kLeftJustify;
        } else {
          Length = FormatGuid(Guid, Field);
        }
        break;
      }
      case 'r': {
        EFI_STATUS Status = VA_ARG(Marker, EFI_STATUS);
        Text = EfiStatusText(Status);
        if (Text != NULL) {
          String = TRUE;
        } else {
          Text = Field;
          Value = Status;
          Upper = TRUE;
          Number = TRUE;
          Precision = 8;
          Flags = (Flags & kLeftJustify) | kPrecision;
        }
        break;
      }
      default:
        // Unknown conversions print their character, so a typo shows in the log instead of vanishing;
        // %% is the same rule for '%'.
        Field[0] = Type;
        break;
    }

    CHAR8 Sign = 0;
    if (String) {
      if (Text == NULL) {
        Text = "<null string>";
        Step = 1;
      }
      CONST UINTN Limit = (Flags & kPrecision) != 0 ? Precision : MAX_UINT32;
      Length = 0;
      // A CHAR16 ends only where both its bytes are zero, though only its low byte is shown.
      while (Length < Limit && (Text[Length * Step] != '\0' || (Step == 2 && Text[Length * 2 + 1] != '\0'))) {
        Length++;
      }
    } else if (Number) {
      if (Signed && (INT64)Value < 0) {
        Sign = '-';
        Value = 0 - Value;
      } else if (Signed && (Flags & kPrefixSign) != 0) {
        Sign = '+';
      } else if (Signed && (Flags & kPrefixBlank) != 0) {
        Sign = ' ';
      }
      CONST BOOLEAN Commas = Radix == 10 && (Flags & kCommaType) != 0;
      Text = ToDigits(Value, Radix, Upper, Commas, (Flags & kPrecision) != 0 ? Precision : 1, Field + kFieldMax);
      Length = (UINTN)(Field + kFieldMax - Text);
    }

    // Zeros only where neither '-' nor a precision rules them out.
    EmitField(&Out, Text, Step, Length, Sign, Width, (Flags & kLeftJustify) != 0,
              Number && (Flags & (kPrefixZero | kLeftJustify | kPrecision)) == kPrefixZero);
  }

  StartOfBuffer[Out.Count] = '\0';
  return Out.Count;
}

UINTN EFIAPI AsciiSPrint(CHAR8 *StartOfBuffer, UINTN BufferSize, CONST CHAR8 *FormatString, ...) {
  VA_LIST Marker;
  VA_START(Marker, FormatString);
  UINTN Count = AsciiVSPrint(StartOfBuffer, BufferSize, FormatString, Marker);
  VA_END(Marker);
  return Count;
}

// On IA32 a BASE_LIST is the stack's own layout, which is what VA_LIST walks.
static_assert(sizeof(UINTN) == 4 && sizeof(VA_LIST) == sizeof(BASE_LIST), "IA32 argument layout");

UINTN EFIAPI AsciiBSPrint(CHAR8 *StartOfBuffer, UINTN BufferSize, CONST CHAR8 *FormatString, BASE_LIST Marker) {
  return AsciiVSPrint(StartOfBuffer, BufferSize, FormatString, reinterpret_cast<VA_LIST>(Marker));
}
