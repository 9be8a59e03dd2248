// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "PpiRecords.h"

#include "Simulator/Core/Clock.h"
#include "Simulator/Core/SpareVectors.h"

namespace sim {

// Room for what a boot and a few sends record, taken at once (see Recorder's constructor).
PpiRecorder::PpiRecorder(const Machine &machine, Clock &clock, PpiTraceSink *trace)
    : machine_(machine), clock_(clock), trace_(trace), scan_calls_(SpareVectors<ScanChainCall>::Take(8)) {
  nvram_calls_.reserve(16);
  mp_received_.reserve(4);
}

// Pairs with Take(8) in the constructor: the vector is moved out, so scan_calls_ holds nothing
// usable afterwards.
PpiRecorder::~PpiRecorder() { SpareVectors<ScanChainCall>::GiveBack(std::move(scan_calls_)); }

void PpiRecorder::Clear() {
  nvram_calls_.clear();
  scan_calls_.clear();
  for (MpMessage &message : mp_received_) {
    // A buffer without capacity would reach BlankMpMessage as a spare and skip its 512-byte
    // reserve.
    if (message.data.capacity() == 0) continue;
    message.data.clear();
    spare_data_.push_back(std::move(message.data));
  }
  // Needs mp_received_ still filled, since its size is the bound: 3 old spares plus 2 cleared
  // messages make 5, cut to 2. Clearing with no messages drops every spare.
  if (spare_data_.size() > mp_received_.size()) spare_data_.resize(mp_received_.size());  // as Recorder::Clear
  mp_received_.clear();
  pcd_queries_.clear();
  dropped_calls_ = 0;
}

void PpiRecorder::RecordNvramCall(const NvramPpiCall &call) {
  clock_.Record();
  if (trace_ != nullptr) trace_->Nvram(machine_, call);
  // Each log has its own limit, but both add to dropped_calls_. With 100,000 calls kept, the next
  // one is only counted.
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

// Spares were emptied by Clear(), so either branch returns a zeroed message with no data bytes.
MpMessage PpiRecorder::BlankMpMessage() {
  constexpr size_t kMailboxDataSize = 512;  // what a message can hold: any kept buffer takes any message
  MpMessage message{};
  if (!spare_data_.empty()) {
    message.data = std::move(spare_data_.back());
    spare_data_.pop_back();
  } else {
    message.data.reserve(kMailboxDataSize);
  }
  return message;
}

// Taken by value so that a caller can move its buffer in. No limit applies here.
void PpiRecorder::RecordMpMessage(MpMessage message) {
  clock_.Record();
  mp_received_.push_back(std::move(message));
}

void PpiRecorder::RecordPcdQuery(const PcdQuery &query) {
  clock_.Record();
  pcd_queries_.push_back(query);
}

}  // namespace sim
