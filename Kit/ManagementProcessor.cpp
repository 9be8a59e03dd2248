// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "ManagementProcessor.h"

namespace kit {

BOOLEAN ManagementProcessor::Raised(CONST MpBehaviour &Behaviour, UINT64 NowNs) {
  if (Raised_ && Behaviour.Ack == kMpAckAfterTime && NowNs >= ClearAtNs_) {
    Raised_ = FALSE;
  }
  return Raised_;
}

BOOLEAN ManagementProcessor::Write(CONST MpBehaviour &Behaviour, UINT8 Value, UINT64 NowNs) {
  Writes_++;
  CONST BOOLEAN Busy = Raised(Behaviour, NowNs);
  if (Value == 0) {
    Raised_ = FALSE;
    return FALSE;
  }
  if (Busy) {
    return FALSE;
  }
  Raised_ = TRUE;
  ReadsSinceRaise_ = 0;
  ClearAtNs_ = NowNs + Behaviour.AckAfterNs;
  return TRUE;
}

MpRead ManagementProcessor::Read(CONST MpBehaviour &Behaviour, UINT64 NowNs) {
  MpRead Result{};
  Reads_++;
  if (Behaviour.FailReadAt != 0 && Reads_ == Behaviour.FailReadAt) {
    Result.Status = Behaviour.FailReadStatus;
    return Result;
  }
  CONST BOOLEAN WasRaised = Raised_;
  if (Raised(Behaviour, NowNs)) {
    if (Behaviour.Ack == kMpAckAfterReads && ReadsSinceRaise_ >= Behaviour.AckAfterReads) {
      Raised_ = FALSE;
    } else {
      ReadsSinceRaise_++;
    }
  }
  Result.Status = EFI_SUCCESS;
  Result.Value = Raised_ ? 1 : 0;
  Result.Cleared = WasRaised && !Raised_;
  Result.Poll = Result.Cleared ? ReadsSinceRaise_ + 1 : 0;
  return Result;
}

}  // namespace kit
