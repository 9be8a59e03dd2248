/** @file
  The CRIC region in platform NVRAM, shared with the management processor: binding layouts.

Copyright (c) 2026, the LogKel authors. All rights reserved.<BR>
SPDX-License-Identifier: BSD-2-Clause-Patent

**/

#ifndef LOGKEL_CRIC_MAILBOX_H_
#define LOGKEL_CRIC_MAILBOX_H_

#include <Uefi/UefiBaseType.h>

// The region on the default board (PcdCricRegionOffset, PcdCricRegionSize); the places inside it are fixed.
#define CRIC_REGION_OFFSET 0x4FEu
#define CRIC_REGION_SIZE 0x302u  // 0x4FE to 0x7FF inclusive
#define CRIC_INTERFACE_STATUS_OFFSET 0x4FEu
#define CRIC_MAILBOX_OFFSET 0x500u

#define CRIC_MAILBOX_MAX_DATA 512u

#define CRIC_MESSAGE_TYPE_LOG 1u
#define CRIC_MESSAGE_TYPE_SILENT 2u

// Both flags sit in bit 1 of their byte; no other bit means anything to this module.
#define CRIC_STATUS_FAILED 0x02u        // in Byte0
#define CRIC_STATUS_NOTICE_SHOWN 0x02u  // in Byte1

typedef struct {
  UINT8 Byte0;  // NVRAM 0x4FE
  UINT8 Byte1;  // NVRAM 0x4FF
} CRIC_INTERFACE_STATUS;
STATIC_ASSERT(sizeof(CRIC_INTERFACE_STATUS) == 2, "the interface status is two bytes");

// Header words have opposite byte orders, so they are kept as bytes to make each order explicit.
typedef struct {
  UINT8 MessageType[2];  // little-endian
  UINT8 DataLength[2];   // big-endian
  UINT8 Data[CRIC_MAILBOX_MAX_DATA];
} CRIC_MAILBOX_MESSAGE;
STATIC_ASSERT(sizeof(CRIC_MAILBOX_MESSAGE) == 0x204, "the mailbox record is 516 bytes");
STATIC_ASSERT(OFFSET_OF(CRIC_MAILBOX_MESSAGE, DataLength) == 2, "DataLength at offset 2");
STATIC_ASSERT(OFFSET_OF(CRIC_MAILBOX_MESSAGE, Data) == 4, "Data at offset 4");
STATIC_ASSERT(CRIC_MAILBOX_OFFSET + sizeof(CRIC_MAILBOX_MESSAGE) <= CRIC_REGION_OFFSET + CRIC_REGION_SIZE,
              "the record lies inside the CRIC region");

#endif
