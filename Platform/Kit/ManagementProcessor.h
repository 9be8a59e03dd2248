// The management processor's firmware as the host sees it on the CRIC GPO: it takes the mailbox when the
// line goes up and clears the line after a while, or never, and one read of the line may fail. Driven by
// the platform's GPO calls and, where the platform has a clock, its time; a platform without one passes 0
// and counts reads. Plain data, valid when zeroed, so it lives in a global, a pool or a host object.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef PLATFORM_KIT_MANAGEMENT_PROCESSOR_H_
#define PLATFORM_KIT_MANAGEMENT_PROCESSOR_H_

// EDK II's headers have no C++ guards.
extern "C" {
#include <Uefi/UefiBaseType.h>
}

namespace kit {

enum MpAck : UINT8 {
  kMpAckAfterReads = 0,  // AckAfterReads reads after a raise still see the line up; the next sees it clear
  kMpAckNever = 1,
  kMpAckAfterTime = 2,  // the line clears AckAfterNs of platform time after the raise
};

struct MpBehaviour {
  MpAck Ack;
  UINT32 AckAfterReads;
  UINT64 AckAfterNs;
  UINT32 FailReadAt;  // 1-based read over the processor's life that fails; 0: none
  EFI_STATUS FailReadStatus;
};

struct MpRead {
  EFI_STATUS Status;  // the value is not given on an error
  UINT8 Value;        // 1 raised, 0 clear
  BOOLEAN Cleared;    // this read is the first to see the line down since the raise
  UINT32 Poll;        // when Cleared: which answered read since the raise saw it, from 1
};

class ManagementProcessor {
 public:
  // TRUE on a raise the processor takes: the platform hands it the mailbox now. A raise while the last
  // message is still being handled starts nothing; a write of 0 lowers the line.
  BOOLEAN Write(CONST MpBehaviour &Behaviour, UINT8 Value, UINT64 NowNs);
  MpRead Read(CONST MpBehaviour &Behaviour, UINT64 NowNs);
  // The line now, after a clear that time has brought.
  BOOLEAN Raised(CONST MpBehaviour &Behaviour, UINT64 NowNs);
  // The line as last left, without applying a clear that time has brought since; and, for a line
  // raised with a timed answer, when that clear falls.
  BOOLEAN Line() const { return Raised_; }
  UINT64 ClearAtNs() const { return ClearAtNs_; }
  UINT32 Reads() const { return Reads_; }
  UINT32 Writes() const { return Writes_; }

 private:
  BOOLEAN Raised_ = FALSE;
  UINT64 ClearAtNs_ = 0;
  UINT32 ReadsSinceRaise_ = 0;  // that saw the line still up
  UINT32 Reads_ = 0;
  UINT32 Writes_ = 0;
};

}  // namespace kit

#endif
