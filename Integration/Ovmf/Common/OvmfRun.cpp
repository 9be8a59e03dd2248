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
  for (UINT32 I = 0; I < Bytes; I++) Value = (Value << 8) | In8(kFwCfgData);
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
  Out16(kFwCfgSelector, kFwCfgFileDir);
  UINT32 Count = FwCfgReadBe(4);
  for (UINT32 Entry = 0; Entry < Count && Entry < 256; Entry++) {
    *Size = FwCfgReadBe(4);
    *Select = static_cast<UINT16>(FwCfgReadBe(2));
    (void)FwCfgReadBe(2);
    char FileName[56];
    for (char &C : FileName) C = static_cast<char>(In8(kFwCfgData));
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
  Out16(kFwCfgSelector, Select);
  for (UINT32 I = 0; I < Offset; I++) (void)In8(kFwCfgData);
  UINT8 *P = static_cast<UINT8 *>(Buffer);
  for (UINT32 I = 0; I < Size; I++) P[I] = In8(kFwCfgData);
  return TRUE;
}

// Reads fw_cfg text file `Name` into Buffer (NUL-terminated, cut to fit); FALSE when QEMU has no such file.
BOOLEAN FwCfgReadText(const char *Name, char *Buffer, UINT32 BufferSize) {
  UINT16 Select = 0;
  UINT32 Size = 0;
  if (!FwCfgFind(Name, &Select, &Size)) return FALSE;
  Out16(kFwCfgSelector, Select);
  UINT32 I = 0;
  for (; I < Size && I + 1 < BufferSize; I++) Buffer[I] = static_cast<char>(In8(kFwCfgData));
  while (I > 0 && (Buffer[I - 1] == '\n' || Buffer[I - 1] == ' ')) I--;
  Buffer[I] = '\0';
  return TRUE;
}

constexpr char kRunFile[] = "opt/logkel/run";

}  // namespace

void Fill(VOID *Buffer, UINTN Size, UINT8 Value) {
  volatile UINT8 *P = static_cast<UINT8 *>(Buffer);
  for (UINTN I = 0; I < Size; I++) P[I] = Value;
}

void Copy(VOID *Destination, CONST VOID *Source, UINTN Size) {
  volatile UINT8 *D = static_cast<UINT8 *>(Destination);
  const UINT8 *S = static_cast<const UINT8 *>(Source);
  for (UINTN I = 0; I < Size; I++) D[I] = S[I];
}

void PutBytes(CONST UINT8 *Data, UINT32 Size) {
  for (UINT32 I = 0; I < Size; I++) PutHex(Data[I], 2);
}

void Exit(ExitCode Code) {
  Put("LOGKEL exit 0x");
  PutHex(Code, 2);
  PutChar('\n');
  Out8(kExitPort, Code);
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
