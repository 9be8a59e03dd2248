// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Recorder.h"

namespace sim {

void Recorder::Clear() {
  status_codes_.clear();
  debug_log_.clear();
  later_.clear();
  assertions_.clear();
  serial_.clear();
  port_log_.clear();
  mmio_log_.clear();
  dropped_accesses_ = 0;
  pei_calls_.clear();
  dropped_pei_calls_ = 0;
  breakpoints_.clear();
  sends_.clear();
}

void Recorder::RecordStatusCode(StatusCodeRecord record) {
  Disturb();
  status_codes_.push_back(std::move(record));
  // Listeners may add records of their own; hand them a copy that stays put.
  StatusCodeRecord copy = status_codes_.back();
  const size_t outer = telling_;
  telling_ = status_codes_.size() - 1;
  for (auto &listener : listeners_) listener(copy);
  telling_ = outer;
}

void Recorder::DecodeLater() const {
  for (const Later &l : later_) debug_log_[l.message].text = l.decode(status_codes_[l.status_code]);
  later_.clear();
}

void Recorder::RecordPeiCall(const char *name, uint64_t time_ns, EFI_STATUS status) {
  Disturb();
  const PeiCall call{name, time_ns, status};
  if (pei_calls_.size() < kPeiCallLogLimit) {
    pei_calls_.push_back(call);
  } else {
    ++dropped_pei_calls_;
  }
  if (options_.trace != nullptr) options_.trace->Pei(*options_.machine, call);
}

}  // namespace sim
