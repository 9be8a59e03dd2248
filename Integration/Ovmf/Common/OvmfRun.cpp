// Shared pieces of the companion PEIMs: the debug port log, fw_cfg scenario lookup, run exit.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "OvmfRun.h"

namespace ovmf {

namespace {

// QEMU's firmware configuration interface: a selector port and a byte-wide data port.
constexpr UINT16 kFwCfgSelector = 0x510;
constexpr UINT16 kFwCfgData = 0x511;
constexpr UINT16 kFwCfgFileDir = 0x19;

UINT32 FwCfgReadBe(UINT32 Bytes) {
  UINT32 Value = 0;
  for (UINT32 I = 0; I < Bytes; I++) Value = (Value << 8) | IoRead8(kFwCfgData);
  return Value;
}

// A (at most Size bytes, NUL-terminated within them) equals the C string B.
BOOLEAN SameText(const char *A, const char *B, UINT32 Size) {
  for (UINT32 I = 0; I < Size; I++) {
    if (A[I] != B[I]) return FALSE;
    if (A[I] == '\0') return TRUE;
  }
  return FALSE;
}

// Finds fw_cfg file `Name`: its selector and size; FALSE when QEMU has no such file.
BOOLEAN FwCfgFind(const char *Name, UINT16 *Select, UINT32 *Size) {
  IoWrite16(kFwCfgSelector, kFwCfgFileDir);
  UINT32 Count = FwCfgReadBe(4);
  for (UINT32 Entry = 0; Entry < Count && Entry < 256; Entry++) {
    *Size = FwCfgReadBe(4);
    *Select = static_cast<UINT16>(FwCfgReadBe(2));
    (void)FwCfgReadBe(2);
    char FileName[56];
    for (char &C : FileName) C = static_cast<char>(IoRead8(kFwCfgData));
    FileName[55] = '\0';
    if (SameText(FileName, Name, 56)) return TRUE;
  }
  return FALSE;
}

// Bytes Offset..Offset+Size of fw_cfg file `Name`. The port interface reads from the start only: the file is
// selected again and the bytes before Offset skipped, so no other user of fw_cfg in between can misplace us.
BOOLEAN FwCfgRead(const char *Name, UINT32 Offset, VOID *Buffer, UINT32 Size) {
  UINT16 Select = 0;
  UINT32 FileSize = 0;
  if (!FwCfgFind(Name, &Select, &FileSize) || Offset > FileSize || Size > FileSize - Offset) return FALSE;
  IoWrite16(kFwCfgSelector, Select);
  for (UINT32 I = 0; I < Offset; I++) (void)IoRead8(kFwCfgData);
  UINT8 *P = static_cast<UINT8 *>(Buffer);
  for (UINT32 I = 0; I < Size; I++) P[I] = IoRead8(kFwCfgData);
  return TRUE;
}

// Reads fw_cfg text file `Name` into Buffer (NUL-terminated, cut to fit); FALSE when QEMU has no such file.
BOOLEAN FwCfgReadText(const char *Name, char *Buffer, UINT32 BufferSize) {
  UINT16 Select = 0;
  UINT32 Size = 0;
  if (!FwCfgFind(Name, &Select, &Size)) return FALSE;
  IoWrite16(kFwCfgSelector, Select);
  UINT32 I = 0;
  for (; I < Size && I + 1 < BufferSize; I++) Buffer[I] = static_cast<char>(IoRead8(kFwCfgData));
  while (I > 0 && (Buffer[I - 1] == '\n' || Buffer[I - 1] == ' ')) I--;
  Buffer[I] = '\0';
  return TRUE;
}

constexpr char kRunFile[] = "opt/logkel/run";

}  // namespace

BOOLEAN SameGuid(CONST EFI_GUID *A, CONST EFI_GUID *B) {
  const UINT8 *X = reinterpret_cast<const UINT8 *>(A);
  const UINT8 *Y = reinterpret_cast<const UINT8 *>(B);
  for (UINT32 I = 0; I < sizeof(EFI_GUID); I++) {
    if (X[I] != Y[I]) return FALSE;
  }
  return TRUE;
}

void Fill(VOID *Buffer, UINTN Size, UINT8 Value) {
  volatile UINT8 *P = static_cast<UINT8 *>(Buffer);
  for (UINTN I = 0; I < Size; I++) P[I] = Value;
}

void Copy(VOID *Destination, CONST VOID *Source, UINTN Size) {
  volatile UINT8 *D = static_cast<UINT8 *>(Destination);
  const UINT8 *S = static_cast<const UINT8 *>(Source);
  for (UINTN I = 0; I < Size; I++) D[I] = S[I];
}

void PutChar(char C) { IoWrite8(kDebugPort, static_cast<UINT8>(C)); }

void Put(const char *Text) {
  while (*Text != '\0') PutChar(*Text++);
}

void PutHex(UINT32 Value, UINT32 Digits) {
  for (UINT32 I = Digits; I > 0; I--) PutChar("0123456789ABCDEF"[(Value >> ((I - 1) * 4)) & 0xF]);
}

void PutDec(UINT32 Value) {
  char Digits[10];
  UINT32 N = 0;
  do {
    Digits[N++] = static_cast<char>('0' + Value % 10);
    Value /= 10;
  } while (Value != 0);
  while (N > 0) PutChar(Digits[--N]);
}

void PutGuid(CONST EFI_GUID *Guid) {
  PutHex(Guid->Data1, 8);
  PutChar('-');
  PutHex(Guid->Data2, 4);
  PutChar('-');
  PutHex(Guid->Data3, 4);
  PutChar('-');
  for (UINT32 I = 0; I < 8; I++) {
    if (I == 2) PutChar('-');
    PutHex(Guid->Data4[I], 2);
  }
}

void PutBytes(CONST UINT8 *Data, UINT32 Size) {
  for (UINT32 I = 0; I < Size; I++) PutHex(Data[I], 2);
}

void Exit(ExitCode Code) {
  Put("LOGKEL exit 0x");
  PutHex(Code, 2);
  PutChar('\n');
  IoWrite8(kExitPort, Code);
  for (;;) __asm__ volatile("cli; hlt");
}

BOOLEAN LoadScenario(Scenario *Out) {
  if (!FwCfgReadText("opt/logkel/scenario", Out->Name, sizeof(Out->Name))) Out->Name[0] = '\0';
  if (!FwCfgRead(kRunFile, 0, &Out->Header, sizeof(Out->Header))) return FALSE;
  for (UINT32 I = 0; I < sizeof(kRunMagic); I++) {
    if (Out->Header.Magic[I] != kRunMagic[I]) return FALSE;
  }
  return Out->Header.Ack == kAckAfterReads || Out->Header.Ack == kAckNever;
}

BOOLEAN LoadSend(const Scenario &Run, UINT32 Index, RunSend *Send, UINT8 *Data, UINT32 Capacity) {
  if (Index >= Run.Header.SendCount) return FALSE;
  UINT32 Offset = sizeof(RunHeader);
  for (UINT32 I = 0;; I++) {
    if (!FwCfgRead(kRunFile, Offset, Send, sizeof(*Send))) return FALSE;
    Offset += sizeof(*Send);
    if (I == Index) break;
    Offset += Send->DataSize;
  }
  return Send->DataSize <= Capacity && FwCfgRead(kRunFile, Offset, Data, Send->DataSize);
}

}  // namespace ovmf

// The compiler may emit calls to these for structure copies and clears.
extern "C" void *memcpy(void *Destination, const void *Source, unsigned int Size) {
  ovmf::Copy(Destination, Source, Size);
  return Destination;
}

extern "C" void *memset(void *Buffer, int Value, unsigned int Size) {
  ovmf::Fill(Buffer, Size, static_cast<UINT8>(Value));
  return Buffer;
}
