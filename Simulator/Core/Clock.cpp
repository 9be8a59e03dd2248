// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Clock.h"

#include <algorithm>
#include <cstdio>

namespace sim {

Clock::Clock(uint64_t tsc_hz, uint64_t spin_limit_ns, const std::vector<SpinHint> &hints)
    : tsc_(tsc_hz), spin_limit_ns_(spin_limit_ns) {
  for (size_t i = 0; i < hints.size() && i < 4; ++i) {
    const SpinHint &h = hints[i];
    spin_memory_[i] = {static_cast<Prim>(h.kind), h.key, h.length_ns};
  }
}

void Clock::DescribeHang(char *what, size_t size) const {
  if (now_ns_ > hang_deadline_ns_) {
    std::snprintf(what, size, "hung: platform time limit passed");
  } else if (spin_prim_ == Prim::io_read) {
    std::snprintf(what, size, "hung: polling port 0x%X", static_cast<unsigned>(spin_key_ & 0xFFFF));
  } else if (spin_prim_ == Prim::mmio_read) {
    std::snprintf(what, size, "hung: polling MMIO 0x%08X", static_cast<unsigned>(spin_key_));
  } else {
    std::snprintf(what, size, "hung: spinning on the TSC");
  }
}

std::vector<SpinHint> Clock::SpinHints() const {
  std::vector<SpinHint> hints;
  for (const SpinMemory &m : spin_memory_) {
    if (m.prim != Prim::none) hints.push_back({static_cast<uint32_t>(m.prim), m.key, m.length_ns});
  }
  return hints;
}

__attribute__((noinline)) void Clock::StartSpin(Prim prim, uint32_t key, uint64_t base_cost_ns) {
  if (spin_count_ > 1 && spin_prim_ != Prim::none) {
    SpinMemory *slot = nullptr;
    for (SpinMemory &m : spin_memory_) slot = (m.prim == spin_prim_ && m.key == spin_key_) ? &m : slot;
    if (slot == nullptr) slot = &spin_memory_[spin_memory_next_++ % 4];
    *slot = {spin_prim_, spin_key_, now_ns_ - spin_start_ns_};
  }
  uint64_t expect = 0;
  // Only reads and the TSC are ever polled.
  if (prim == Prim::tsc || prim == Prim::io_read || prim == Prim::mmio_read) {
    for (const SpinMemory &m : spin_memory_) {
      if (m.prim == prim && m.key == key) expect = m.length_ns;
    }
  }
  spin_prim_ = prim;
  spin_key_ = key;
  spin_start_ns_ = now_ns_;
  spin_cost_ns_ = base_cost_ns;
  spin_count_ = 1;
  if (expect == 0) {
    spin_fine_from_ns_ = 0;
    spin_fine_until_ns_ = UINT64_MAX;
    spin_floor_ns_ = 0;
  } else {
    spin_fine_from_ns_ = now_ns_ + expect - expect / 64;
    spin_fine_until_ns_ = now_ns_ + expect + expect / 16;
    spin_floor_ns_ = expect / 128;
  }
  spin_deadline_ns_ = std::min(hang_deadline_ns_, now_ns_ + spin_limit_ns_);
}

}  // namespace sim
