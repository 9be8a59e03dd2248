// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "RoundWatch.h"

#include <cstring>

namespace sim {

bool RoundWatch::Add(const RoundEvent &event) {
  if (count_ == kHistory) {
    std::memmove(history_, history_ + kLongestRound, sizeof(RoundEvent) * (kHistory - kLongestRound));
    count_ -= kLongestRound;
  }
  history_[count_++] = event;
  if (event.kind != RoundEvent::Kind::pause) return false;
  // The round: everything since the pause before this one, which must be this same pause.
  uint32_t previous = count_ - 1;
  while (previous > 0 && history_[previous - 1].kind != RoundEvent::Kind::pause) --previous;
  if (previous == 0) return false;
  const uint32_t length = count_ - previous;
  if (length < 2 || 2 * length > count_ || history_[previous - 1].where != event.where) return false;
  // The round before, primitive for primitive and in cost; this pause's cost is not known yet.
  for (uint32_t i = 0; i + 1 < length; ++i) {
    if (!(history_[previous + i] == history_[previous - length + i])) return false;
  }
  length_ = length;
  return true;
}

void RoundWatch::PauseCharged(uint64_t cost_ns) {
  if (count_ != 0 && history_[count_ - 1].kind == RoundEvent::Kind::pause) history_[count_ - 1].cost_ns = cost_ns;
}

uint64_t RoundWatch::RoundNs() const {
  uint64_t ns = history_[count_ - length_ - 1].cost_ns;
  for (uint32_t i = 0; i + 1 < length_; ++i) ns += Round()[i].cost_ns;
  return ns;
}

}  // namespace sim
