// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "PpiRecords.h"

#include "Simulator/Core/Clock.h"

namespace sim {

void PpiRecorder::Clear() {
  nvram_calls_.clear();
  scan_calls_.clear();
  mp_received_.clear();
  pcd_queries_.clear();
  dropped_calls_ = 0;
}

void PpiRecorder::RecordNvramCall(const NvramPpiCall &call) {
  clock_.Record();
  if (trace_ != nullptr) trace_->Nvram(machine_, call);
  if (nvram_calls_.size() < kPpiCallLogLimit) {
    nvram_calls_.push_back(call);
  } else {
    ++dropped_calls_;
  }
}

void PpiRecorder::RecordScanCall(const ScanChainCall &call) {
  clock_.Record();
  if (trace_ != nullptr) trace_->ScanChain(machine_, call);
  if (scan_calls_.size() < kPpiCallLogLimit) {
    scan_calls_.push_back(call);
  } else {
    ++dropped_calls_;
  }
}

void PpiRecorder::RecordMpMessage(MpMessage message) {
  clock_.Record();
  mp_received_.push_back(std::move(message));
}

void PpiRecorder::RecordPcdQuery(const PcdQuery &query) {
  clock_.Record();
  pcd_queries_.push_back(query);
}

}  // namespace sim
