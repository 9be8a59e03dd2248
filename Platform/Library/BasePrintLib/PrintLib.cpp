// ASCII formatting with the firmware's conversions. The output never goes past BufferSize: at most
// BufferSize - 1 characters and a NUL are stored, and the rest of the text is dropped, not wrapped.
//
//   %a ASCII string   %s CHAR16 string (low bytes)   %c character   %d %i signed   %u unsigned
//   %x lower-case hex   %X upper-case hex padded with zeros to the width   %p pointer, 8 hex digits
//   %g GUID 8-4-4-4-12 lower case   %r EFI_STATUS by name, or its value as %08X   %% a percent sign
// Flags '-' '+' ' ' '0' ',' (decimal groups), a width and a .precision (either may be '*'), and
// 'l'/'L' for 64-bit integers. An unknown conversion prints its character; a NULL string prints
// "<null string>".
#include <Library/BaseLib.h>
#include <Library/PrintLib.h>
#include <Library/StatusNames.h>

namespace {

constexpr UINTN kLeftJustify = 0x01;
constexpr UINTN kPrefixSign = 0x02;
constexpr UINTN kPrefixBlank = 0x04;
constexpr UINTN kPrefixZero = 0x08;
constexpr UINTN kCommaType = 0x10;
constexpr UINTN kLongType = 0x20;
constexpr UINTN kPrecision = 0x40;

constexpr CHAR8 kNullString[] = "<null string>";
constexpr CHAR8 kNullGuid[] = "<null guid>";

// Characters go through here: it counts what is stored and drops what does not fit.
struct Output {
  CHAR8 *Buffer;
  UINTN Capacity;  // BufferSize - 1
  UINTN Count;

  void Put(CHAR8 Character) {
    if (Count < Capacity) {
      Buffer[Count++] = Character;
    }
  }
  void Repeat(CHAR8 Character, UINTN Times) {
    // A huge '*' width must not spin once the buffer is full.
    for (UINTN Index = 0; Index < Times && Count < Capacity; Index++) {
      Put(Character);
    }
  }
};

// Up to 20 decimal digits, 6 group commas and a sign, or 16 hex digits, or a GUID's 36 characters.
constexpr UINTN kFieldMax = 40;

struct Field {
  CHAR8 Text[kFieldMax];
  UINTN Length;
};

// Digits of Value, most significant first, at least MinDigits of them.
UINTN ToDigits(UINT64 Value, UINT32 Radix, BOOLEAN Upper, BOOLEAN Commas, UINTN MinDigits, CHAR8 *Out) {
  CONST CHAR8 *Digits = Upper ? "0123456789ABCDEF" : "0123456789abcdef";
  CHAR8 Reversed[kFieldMax];
  UINTN Count = 0;
  UINTN InGroup = 0;
  if (MinDigits > 20) {
    MinDigits = 20;
  }
  UINTN Produced = 0;
  do {
    if (Commas && InGroup == 3) {
      Reversed[Count++] = ',';
      InGroup = 0;
    }
    UINT32 Remainder;
    Value = DivU64x32Remainder(Value, Radix, &Remainder);
    Reversed[Count++] = Digits[Remainder];
    InGroup++;
    Produced++;
  } while (Value != 0 || Produced < MinDigits);
  for (UINTN Index = 0; Index < Count; Index++) {
    Out[Index] = Reversed[Count - 1 - Index];
  }
  return Count;
}

UINTN AppendHex(CHAR8 *Out, UINT32 Value, UINTN Digits) {
  return ToDigits(Value, 16, FALSE, FALSE, Digits, Out);
}

VOID FormatGuid(CONST EFI_GUID *Guid, Field *F) {
  CHAR8 *Out = F->Text;
  UINTN N = AppendHex(Out, Guid->Data1, 8);
  Out[N++] = '-';
  N += AppendHex(Out + N, Guid->Data2, 4);
  Out[N++] = '-';
  N += AppendHex(Out + N, Guid->Data3, 4);
  Out[N++] = '-';
  for (UINTN Index = 0; Index < 8; Index++) {
    if (Index == 2) {
      Out[N++] = '-';
    }
    N += AppendHex(Out + N, Guid->Data4[Index], 2);
  }
  F->Length = N;
}

// Writes Count characters taken from Text (CHAR8 or the low bytes of CHAR16) padded to Width.
template <typename CharType>
VOID EmitPadded(Output *Out, CONST CharType *Text, UINTN Count, UINTN Width, UINTN Flags) {
  UINTN Padding = Width > Count ? Width - Count : 0;
  if ((Flags & kLeftJustify) == 0) {
    Out->Repeat(' ', Padding);
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    Out->Put((CHAR8)Text[Index]);
  }
  if ((Flags & kLeftJustify) != 0) {
    Out->Repeat(' ', Padding);
  }
}

// Length of a NUL-terminated string, reading no further than Limit characters.
template <typename CharType>
UINTN BoundedLength(CONST CharType *Text, UINTN Limit) {
  UINTN Length = 0;
  while (Length < Limit && Text[Length] != 0) {
    Length++;
  }
  return Length;
}

template <typename CharType>
VOID EmitString(Output *Out, CONST CharType *Text, UINTN Width, UINTN Precision, UINTN Flags) {
  if (Text == NULL) {
    EmitString(Out, kNullString, Width, Precision, Flags);
    return;
  }
  UINTN Limit = (Flags & kPrecision) != 0 ? Precision : MAX_UINT32;
  EmitPadded(Out, Text, BoundedLength(Text, Limit), Width, Flags);
}

VOID EmitNumber(Output *Out, UINT64 Magnitude, BOOLEAN Negative, BOOLEAN Signed, UINT32 Radix, BOOLEAN Upper,
                UINTN Width, UINTN Precision, UINTN Flags) {
  CHAR8 Sign = 0;
  if (Negative) {
    Sign = '-';
  } else if (Signed && (Flags & kPrefixSign) != 0) {
    Sign = '+';
  } else if (Signed && (Flags & kPrefixBlank) != 0) {
    Sign = ' ';
  }
  BOOLEAN Commas = Radix == 10 && (Flags & kCommaType) != 0;
  UINTN MinDigits = (Flags & kPrecision) != 0 ? Precision : 1;
  Field Digits;
  Digits.Length = ToDigits(Magnitude, Radix, Upper, Commas, MinDigits, Digits.Text);

  UINTN Length = Digits.Length + (Sign != 0 ? 1 : 0);
  UINTN Padding = Width > Length ? Width - Length : 0;
  BOOLEAN ZeroPad = (Flags & (kPrefixZero | kLeftJustify | kPrecision)) == kPrefixZero;
  if ((Flags & kLeftJustify) == 0 && !ZeroPad) {
    Out->Repeat(' ', Padding);
  }
  if (Sign != 0) {
    Out->Put(Sign);
  }
  if (ZeroPad) {
    Out->Repeat('0', Padding);
  }
  EmitPadded(Out, Digits.Text, Digits.Length, 0, 0);
  if ((Flags & kLeftJustify) != 0) {
    Out->Repeat(' ', Padding);
  }
}

}  // namespace

UINTN EFIAPI AsciiVSPrint(CHAR8 *StartOfBuffer, UINTN BufferSize, CONST CHAR8 *FormatString, VA_LIST Marker) {
  if (StartOfBuffer == NULL || BufferSize == 0) {
    return 0;
  }
  Output Out = {StartOfBuffer, BufferSize - 1, 0};
  CONST CHAR8 *Format = FormatString != NULL ? FormatString : "";

  for (; *Format != '\0'; Format++) {
    if (*Format != '%') {
      Out.Put(*Format);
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

    CHAR8 Type = *Format;
    switch (Type) {
      case '\0':
        // A format ending inside a conversion prints nothing for it.
        Format--;
        break;
      case 'a':
        EmitString(&Out, VA_ARG(Marker, CONST CHAR8 *), Width, Precision, Flags);
        break;
      case 's':
      case 'S':
        EmitString(&Out, VA_ARG(Marker, CONST CHAR16 *), Width, Precision, Flags);
        break;
      case 'c': {
        CHAR8 Character = (CHAR8)VA_ARG(Marker, UINT32);
        EmitPadded(&Out, &Character, 1, Width, Flags);
        break;
      }
      case 'd':
      case 'i': {
        INT64 Value = (Flags & kLongType) != 0 ? VA_ARG(Marker, INT64) : (INT64)VA_ARG(Marker, INT32);
        BOOLEAN Negative = Value < 0;
        UINT64 Magnitude = Negative ? 0 - (UINT64)Value : (UINT64)Value;
        EmitNumber(&Out, Magnitude, Negative, TRUE, 10, FALSE, Width, Precision, Flags);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        UINT64 Value = (Flags & kLongType) != 0 ? VA_ARG(Marker, UINT64) : (UINT64)VA_ARG(Marker, UINT32);
        if (Type == 'X') {
          Flags |= kPrefixZero;
        }
        EmitNumber(&Out, Value, FALSE, FALSE, Type == 'u' ? 10 : 16, Type == 'X', Width, Precision, Flags);
        break;
      }
      case 'p': {
        UINTN Value = (UINTN)VA_ARG(Marker, VOID *);
        EmitNumber(&Out, Value, FALSE, FALSE, 16, TRUE, Width, sizeof(VOID *) * 2, (Flags & kLeftJustify) | kPrecision);
        break;
      }
      case 'g': {
        CONST EFI_GUID *Guid = VA_ARG(Marker, CONST EFI_GUID *);
        if (Guid == NULL) {
          EmitString(&Out, kNullGuid, Width, 0, Flags & kLeftJustify);
        } else {
          Field Text;
          FormatGuid(Guid, &Text);
          EmitPadded(&Out, Text.Text, Text.Length, Width, Flags);
        }
        break;
      }
      case 'r': {
        EFI_STATUS Status = VA_ARG(Marker, EFI_STATUS);
        CONST CHAR8 *Name = EfiStatusText(Status);
        if (Name != NULL) {
          EmitString(&Out, Name, Width, Precision, Flags);
        } else {
          EmitNumber(&Out, Status, FALSE, FALSE, 16, TRUE, Width, 8, (Flags & kLeftJustify) | kPrecision);
        }
        break;
      }
      case '%':
        EmitPadded(&Out, "%", 1, Width, Flags);
        break;
      default:
        // Unknown conversions print their character, so a typo shows in the log instead of vanishing.
        EmitPadded(&Out, &Type, 1, Width, Flags);
        break;
    }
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
