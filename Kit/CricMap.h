// The platform's side of the CRIC mailbox: where the region, the interface status and the record sit in
// NVRAM, the flag bits, the GPO's address, and the record as the management processor reads it. One copy
// for every platform we model (simulator, QEMU boot program, OVMF companion), held against the module's
// own headers so that the two sides cannot drift apart.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef LOGKEL_KIT_CRIC_MAP_H_
#define LOGKEL_KIT_CRIC_MAP_H_

// EDK II's headers have no C++ guards.
extern "C" {
#include <CricMailbox.h>
#include <Library/ScanChainLib.h>
}

namespace kit {

// NVRAM map of the region shared with the management processor.
constexpr UINT32 kCricRegionOffset = 0x4FE;
constexpr UINT32 kCricRegionSize = 0x302;  // to 0x7FF inclusive
constexpr UINT32 kCricRegionEnd = kCricRegionOffset + kCricRegionSize;
constexpr UINT32 kInterfaceStatusOffset = 0x4FE;
constexpr UINT32 kInterfaceStatusSize = 2;
constexpr UINT32 kMailboxOffset = 0x500;
constexpr UINT32 kMailboxSize = 0x204;
constexpr UINT32 kMailboxHeaderSize = 4;  // type (little-endian), then length (big-endian)
constexpr UINT32 kMailboxMaxData = 512;

// The interface status bytes: each flag is bit 1 of its byte.
constexpr UINT8 kStatusFailed = 0x02;       // byte 0
constexpr UINT8 kStatusNoticeShown = 0x02;  // byte 1

// The handshake line behind the scan chain: raised by the host, cleared by the processor.
constexpr UINT32 kCricGpoFirst = 15;
constexpr UINT32 kCricGpoSecond = 15;

constexpr BOOLEAN IsCricGpo(UINT32 First, UINT32 Second) { return First == kCricGpoFirst && Second == kCricGpoSecond; }

// One message as the processor finds it in the mailbox. Data points into the record; DataSize is the
// length, cut to the record. Malformed: a length beyond the record, or bytes after the data that are not 0.
struct MailboxMessage {
  UINT16 Type;
  UINT16 Length;
  CONST UINT8 *Data;
  UINT32 DataSize;
  BOOLEAN Malformed;
};

// Record: the kMailboxSize bytes at kMailboxOffset.
constexpr MailboxMessage ReadMailboxMessage(CONST UINT8 *Record) {
  MailboxMessage Message{};
  Message.Type = static_cast<UINT16>(Record[0] | (Record[1] << 8));
  Message.Length = static_cast<UINT16>((Record[2] << 8) | Record[3]);
  Message.Data = Record + kMailboxHeaderSize;
  Message.DataSize = Message.Length > kMailboxMaxData ? kMailboxMaxData : Message.Length;
  Message.Malformed = Message.Length > kMailboxMaxData;
  for (UINT32 Index = kMailboxHeaderSize + Message.DataSize; Index < kMailboxSize; Index++) {
    if (Record[Index] != 0) {
      Message.Malformed = TRUE;
    }
  }
  return Message;
}

static_assert(kCricRegionOffset == CRIC_REGION_OFFSET && kCricRegionSize == CRIC_REGION_SIZE, "CRIC region");
static_assert(kInterfaceStatusOffset == CRIC_INTERFACE_STATUS_OFFSET &&
                  kInterfaceStatusSize == sizeof(CRIC_INTERFACE_STATUS),
              "interface status");
static_assert(OFFSET_OF(CRIC_INTERFACE_STATUS, Byte1) == 1, "status byte 1 follows byte 0");
static_assert(kMailboxOffset == CRIC_MAILBOX_OFFSET && kMailboxSize == sizeof(CRIC_MAILBOX_MESSAGE), "mailbox");
static_assert(kMailboxHeaderSize == OFFSET_OF(CRIC_MAILBOX_MESSAGE, Data) &&
                  OFFSET_OF(CRIC_MAILBOX_MESSAGE, DataLength) == 2,
              "mailbox header: type, then length");
static_assert(kMailboxMaxData == CRIC_MAILBOX_MAX_DATA, "mailbox data");
static_assert(kStatusFailed == CRIC_STATUS_FAILED && kStatusNoticeShown == CRIC_STATUS_NOTICE_SHOWN, "flags");
static_assert(kCricGpoFirst == CRIC_GPO_FIRST && kCricGpoSecond == CRIC_GPO_SECOND, "CRIC GPO");
static_assert(kMailboxOffset + kMailboxSize <= kCricRegionEnd, "the record lies inside the region");

}  // namespace kit

#endif
