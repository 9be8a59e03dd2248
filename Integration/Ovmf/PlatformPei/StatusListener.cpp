// A status code listener on the firmware's router: the module's debug messages, assertions and error
// events written to the debug port, one line each. The packaged firmware's own handler keeps no extended
// data, so without this nothing of the records would be visible there.
// The %r texts of the platform layer and the kit's record layouts, from the package root: EDK II's build
// has Platform/Include itself on no include path.
// SPDX-License-Identifier: BSD-2-Clause-Patent
extern "C" {
#include <Platform/Include/LogKel/StatusNames.h>
}

#include <Kit/DebugRecords.h>

#include "PlatformState.h"

namespace ovmf {

namespace {

typedef EFI_STATUS(EFIAPI *RSC_HANDLER_CALLBACK)(CONST EFI_PEI_SERVICES **PeiServices, EFI_STATUS_CODE_TYPE Type,
                                                 EFI_STATUS_CODE_VALUE Value, UINT32 Instance, CONST EFI_GUID *CallerId,
                                                 CONST EFI_STATUS_CODE_DATA *Data);
struct RSC_HANDLER_PPI {
  EFI_STATUS(EFIAPI *Register)(RSC_HANDLER_CALLBACK Callback);
  EFI_STATUS(EFIAPI *Unregister)(RSC_HANDLER_CALLBACK Callback);
};

using kit::kAssertFileOffset;
using kit::kAssertLineOffset;
constexpr UINT32 kArgumentArea = kit::kDebugArgumentAreaSize;
constexpr UINT32 kFormatOffset = kit::kDebugFormatOffset;
constexpr UINT32 kMaxText = 512;

UINT32 Le32(CONST UINT8 *P) { return P[0] | (P[1] << 8) | (P[2] << 16) | (static_cast<UINT32>(P[3]) << 24); }

// Keeps a decoded line on one log line: control characters as escapes.
void PutEscaped(char C) {
  if (C == '\n') {
    Put("\\n");
  } else if (C == '\r') {
    Put("\\r");
  } else if (C == '\\') {
    Put("\\\\");
  } else if (static_cast<UINT8>(C) < 0x20 || static_cast<UINT8>(C) >= 0x7F) {
    Put("\\x");
    PutHex(static_cast<UINT8>(C), 2);
  } else {
    PutChar(C);
  }
}

void PutEscapedText(const char *Text, UINT32 Max) {
  if (Text == nullptr) {
    Put("<null>");
    return;
  }
  for (UINT32 I = 0; I < Max && Text[I] != '\0'; I++) PutEscaped(Text[I]);
}

void PutPadded(const char *Digits, UINT32 Count, UINT32 Width, BOOLEAN Zero) {
  for (UINT32 I = Count; I < Width; I++) PutChar(Zero ? '0' : ' ');
  for (UINT32 I = 0; I < Count; I++) PutChar(Digits[I]);
}

// 64-bit value divided by 10 in place with 32-bit operations only (no 64-bit divide helper here).
UINT32 DivMod10(UINT64 &Value) {
  UINT32 High = static_cast<UINT32>(Value >> 32), Low = static_cast<UINT32>(Value);
  UINT32 QHigh = High / 10, Rest = High % 10;
  UINT32 Part = (Rest << 16) | (Low >> 16);
  UINT32 QMid = Part / 10;
  Part = ((Part % 10) << 16) | (Low & 0xFFFF);
  Value = (static_cast<UINT64>(QHigh) << 32) | (QMid << 16) | (Part / 10);
  return Part % 10;
}

void PutNumber(UINT64 Value, UINT32 Base, BOOLEAN Upper, BOOLEAN Signed, UINT32 Width, BOOLEAN Zero) {
  char Digits[24];
  UINT32 N = 0;
  BOOLEAN Negative = Signed && static_cast<INT64>(Value) < 0;
  if (Negative) Value = 0 - Value;
  do {
    UINT32 Digit;
    if (Base == 16) {
      Digit = static_cast<UINT32>(Value) & 0xF;
      Value >>= 4;
    } else {
      Digit = DivMod10(Value);
    }
    Digits[N++] = (Upper ? "0123456789ABCDEF" : "0123456789abcdef")[Digit];
  } while (Value != 0);
  char Ordered[25];
  UINT32 M = 0;
  if (Negative) Ordered[M++] = '-';
  while (N > 0) Ordered[M++] = Digits[--N];
  PutPadded(Ordered, M, Width, Zero);
}

// Expands the format against the packed argument area, taking arguments by the packing rule the
// module's debug library uses (the kit's DebugArgumentSize).
void PutExpanded(const char *Format, UINT32 FormatMax, CONST UINT8 *Args) {
  UINT32 Used = 0;
  auto Take = [&](UINT32 Bytes) -> UINT64 {
    if (Used + Bytes > kArgumentArea) return 0;
    UINT64 Value = Le32(Args + Used);
    if (Bytes == 8) Value |= static_cast<UINT64>(Le32(Args + Used + 4)) << 32;
    Used += Bytes;
    return Value;
  };
  for (UINT32 I = 0; I < FormatMax && Format[I] != '\0'; I++) {
    if (Format[I] != '%') {
      PutEscaped(Format[I]);
      continue;
    }
    BOOLEAN Long = FALSE, Zero = FALSE;
    UINT32 Width = 0;
    UINT32 Start = I++;
    for (; I < FormatMax && Format[I] != '\0'; I++) {
      char C = Format[I];
      if (C == '0' && Width == 0) {
        Zero = TRUE;
      } else if (C >= '0' && C <= '9') {
        Width = Width * 10 + (C - '0');
      } else if (kit::IsDebugFlagCharacter(C)) {
      } else if (kit::IsDebugLongCharacter(C)) {
        Long = TRUE;
      } else if (C == '*') {
        Width = static_cast<UINT32>(Take(kit::kDebugWidthArgumentSize));
      } else {
        break;
      }
    }
    if (I >= FormatMax || Format[I] == '\0') return;
    switch (Format[I]) {
      case 'd':
        PutNumber(Long ? Take(8) : static_cast<UINT64>(static_cast<INT64>(static_cast<INT32>(Take(4)))), 10, FALSE,
                  TRUE, Width, Zero);
        break;
      case 'x':
      case 'X':
        PutNumber(Take(kit::DebugArgumentSize(Format[I], Long)), 16, Format[I] == 'X', FALSE, Width, Zero);
        break;
      case 'p': PutNumber(Take(kit::DebugArgumentSize(Format[I], Long)), 16, TRUE, FALSE, 8, TRUE); break;
      case 'a': PutEscapedText(reinterpret_cast<const char *>(static_cast<UINTN>(Take(4))), kMaxText); break;
      case 'c': PutEscaped(static_cast<char>(Take(4))); break;
      case 'r': {
        EFI_STATUS Status = static_cast<EFI_STATUS>(Take(4));
        const char *Text = EfiStatusText(Status);
        if (Text != nullptr) {
          Put(Text);
        } else {
          PutNumber(Status, 16, TRUE, FALSE, 8, TRUE);
        }
        break;
      }
      case 'g': {
        CONST EFI_GUID *Guid = reinterpret_cast<CONST EFI_GUID *>(static_cast<UINTN>(Take(4)));
        if (Guid != nullptr) PutGuid(Guid);
        break;
      }
      case 's':
      case 'S':
      case 't': {
        (void)Take(4);
        Put("<unsupported>");
        break;
      }
      case '%': PutChar('%'); break;
      default:
        // Packs nothing in the module: shown as written.
        for (UINT32 J = Start; J <= I; J++) PutEscaped(Format[J]);
        break;
    }
  }
}

// The PEI core's progress code as it starts a PEIM; its extended data is the PEIM's file handle.
constexpr EFI_STATUS_CODE_VALUE kPeimStartCode = 0x03020002;  // EFI_SOFTWARE_PEI_CORE | EFI_SW_PC_INIT_BEGIN

BOOLEAN IsOurs(CONST EFI_GUID *CallerId) {
  return CallerId != nullptr && (SameGuid(CallerId, &kModuleFileGuid) || SameGuid(CallerId, &kPlatformErrorEventGuid));
}

EFI_STATUS EFIAPI Listener(CONST EFI_PEI_SERVICES **, EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value,
                           UINT32 Instance, CONST EFI_GUID *CallerId, CONST EFI_STATUS_CODE_DATA *Data) {
  CONST UINT8 *Record = Data != nullptr ? reinterpret_cast<CONST UINT8 *>(Data) + Data->HeaderSize : nullptr;
  UINT32 Size = Data != nullptr ? Data->Size : 0;
  // Which PEIMs start after this listener, in order: the run checks the dispatch order with it.
  if ((Type & EFI_STATUS_CODE_TYPE_MASK) == EFI_PROGRESS_CODE && Value == kPeimStartCode && Record != nullptr &&
      Size >= sizeof(UINTN)) {
    UINTN Handle = 0;
    Copy(&Handle, Record, sizeof(Handle));
    if (Handle != 0) {
      Put("PEIM started ");
      PutGuid(reinterpret_cast<CONST EFI_GUID *>(Handle));  // the FFS file header opens with the file name
      PutChar('\n');
    }
    return EFI_SUCCESS;
  }
  if (!IsOurs(CallerId)) return EFI_SUCCESS;
  if (Record != nullptr && SameGuid(&Data->Type, &kDebugDataGuid) && Size > kFormatOffset) {
    Put("DEBUG ");
    PutHex(Le32(Record + kit::kDebugLevelOffset), 8);
    PutChar(' ');
    PutExpanded(reinterpret_cast<const char *>(Record + kFormatOffset), Size - kFormatOffset,
                Record + kit::kDebugArgumentOffset);
    PutChar('\n');
    return EFI_SUCCESS;
  }
  if (Record != nullptr && (Type & EFI_STATUS_CODE_TYPE_MASK) == EFI_ERROR_CODE && Value == kit::kAssertCodeValue &&
      Size > kAssertFileOffset) {
    const char *File = reinterpret_cast<const char *>(Record + kAssertFileOffset);
    UINT32 Room = Size - kAssertFileOffset, FileSize = 0;
    while (FileSize < Room && File[FileSize] != '\0') FileSize++;
    Put("ASSERT ");
    PutEscapedText(File, Room);
    PutChar('(');
    PutDec(Le32(Record + kAssertLineOffset));
    Put("): ");
    if (FileSize + 1 < Room) PutEscapedText(File + FileSize + 1, Room - FileSize - 1);
    PutChar('\n');
    return EFI_SUCCESS;
  }
  Put("STATUS type=");
  PutHex(Type, 8);
  Put(" value=");
  PutHex(Value, 8);
  Put(" instance=");
  PutDec(Instance);
  Put(" caller=");
  PutGuid(CallerId);
  if (Data != nullptr) {
    Put(" data-type=");
    PutGuid(&Data->Type);
    Put(" header-size=");
    PutDec(Data->HeaderSize);
    Put(" size=");
    PutDec(Data->Size);
  }
  PutChar('\n');
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS EFIAPI RegisterStatusListener(EFI_PEI_SERVICES **, EFI_PEI_NOTIFY_DESCRIPTOR *, VOID *Ppi) {
  EFI_STATUS Status = static_cast<RSC_HANDLER_PPI *>(Ppi)->Register(Listener);
  Put("LOGKEL status listener registered, status 0x");
  PutHex(Status, 8);
  PutChar('\n');
  return Status;
}

}  // namespace ovmf
