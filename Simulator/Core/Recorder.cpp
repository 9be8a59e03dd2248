// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Recorder.h"

#include <algorithm>
#include <cstring>

#include "SpareVectors.h"

namespace sim {

// Room for what a boot and a few sends record, taken at once: a fresh machine per fuzz input grew each
// list from nothing, one allocation per doubling.
Recorder::Recorder(Options options) : options_(options), pei_calls_(SpareVectors<PeiCall>::Take(64)) {
  status_codes_.reserve(16);
  debug_log_.reserve(16);
  later_.reserve(16);
  sends_.reserve(4);
}

Recorder::~Recorder() { SpareVectors<PeiCall>::GiveBack(std::move(pei_calls_)); }

void Recorder::Clear() {
  // The buffers of the cleared records are kept for the next run, never more than the most records any
  // run had: records that never draw from them (made by their caller) cannot make them grow without end,
  // and a clear after a clear, or a short run after a long one, keeps what the long run will need again.
  most_status_codes_ = std::max(most_status_codes_, status_codes_.size());
  most_assertions_ = std::max(most_assertions_, assertions_.size());
  for (StatusCodeRecord &record : status_codes_) {
    if (record.data.capacity() == 0) continue;
    record.data.clear();
    spare_data_.push_back(std::move(record.data));
  }
  if (spare_data_.size() > most_status_codes_) spare_data_.resize(most_status_codes_);
  status_codes_.clear();
  debug_log_.clear();
  later_.clear();
  for (AssertionRecord &a : assertions_) {
    spare_text_.push_back(std::move(a.file));
    spare_text_.push_back(std::move(a.expression));
  }
  if (spare_text_.size() > 2 * most_assertions_) spare_text_.resize(2 * most_assertions_);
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

StatusCodeRecord Recorder::BlankStatusCode() {
  // Room for the debug library's largest record and its header, so that any kept buffer takes any of
  // them, whichever order they come in.
  constexpr size_t kKeptDataSize = 256;
  StatusCodeRecord record{};
  if (!spare_data_.empty()) {
    record.data = std::move(spare_data_.back());
    spare_data_.pop_back();
  } else {
    record.data.reserve(kKeptDataSize);
  }
  return record;
}

void Recorder::RecordAssertionCopy(std::string_view file, uint32_t line, std::string_view expression) {
  auto text = [this](std::string_view from) {
    std::string kept;
    if (!spare_text_.empty()) {
      kept = std::move(spare_text_.back());
      spare_text_.pop_back();
    }
    kept.assign(from.data(), from.size());
    return kept;
  };
  std::string kept_file = text(file);
  RecordAssertion(std::move(kept_file), line, text(expression));
}

// A copy of the record into a slot whose buffer stays: every field as the record's own assignment copies
// it, the data by memcpy. A vector's copy is a memmove, and under the sanitizers every memmove in the
// process is theirs, which moves byte by byte.
void Recorder::CopyInto(StatusCodeRecord &slot, StatusCodeRecord &record) {
  std::vector<uint8_t> data = std::move(record.data);
  slot = record;  // the data empty: the slot's buffer is kept
  record.data = std::move(data);
  slot.data.resize(record.data.size());
  if (!record.data.empty()) std::memcpy(slot.data.data(), record.data.data(), record.data.size());
}

void Recorder::RecordStatusCode(StatusCodeRecord record) {
  Disturb();
  status_codes_.push_back(std::move(record));
  if (listeners_.empty()) return;
  // Listeners may add records of their own; hand them a copy that stays put (assigned into the slot of
  // this depth, whose buffer is reused).
  if (told_.size() <= telling_depth_) told_.emplace_back();
  CopyInto(told_[telling_depth_], status_codes_.back());
  const size_t outer = telling_;
  telling_ = status_codes_.size() - 1;
  ++telling_depth_;
  for (auto &listener : listeners_) listener(told_[telling_depth_ - 1]);
  --telling_depth_;
  telling_ = outer;
}

void Recorder::DecodeLater() const {
  // Indexes stay valid while both vectors grow; emptying the list afterwards makes each text
  // decoded once.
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
