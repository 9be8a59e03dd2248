// Counts of a fixed-rate clock (the TSC, the PM timer) after a platform time: polling loops read clocks
// hundreds of times per delay, and on IA32 a 64-bit division or a double conversion costs more than the
// rest of the read.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_CORE_RATE_H_
#define SIMULATOR_CORE_RATE_H_

#include <cstdint>

namespace sim {

// The same clock read again and again as time moves forward in small steps: each read adds the
// step's counts (integer and 32-bit fraction of the rate, two 32x32 multiplies) instead of converting
// the whole time anew. Exact to 2^-32 of the rate, monotonic, no wrap for any run length.
class IncrementalClock {
 public:
  explicit IncrementalClock(uint64_t hz) : hz_(hz) {
    long double rate = static_cast<long double>(hz) / 1e9L;  // counts per ns
    whole_ = static_cast<uint32_t>(rate);
    fraction_ = static_cast<uint32_t>((rate - whole_) * 4294967296.0L + 0.5L);
  }

  uint64_t Counts(uint64_t time_ns) {
    const uint64_t delta = time_ns - synced_ns_;
    synced_ns_ = time_ns;
    // A step that fits 32 bits is two 32x32 multiplies; the compiler cannot tell that from the loop.
    if (__builtin_expect(delta > 0xFFFFFFFFu, 0)) return CountsLong(delta);
    Step(static_cast<uint32_t>(delta));
    return counts_;
  }

  // The counts a read at time_ns (not before the last read) will give, without reading.
  uint64_t At(uint64_t time_ns) const {
    const uint64_t delta = time_ns - synced_ns_;
    if (__builtin_expect(delta > 0xFFFFFFFFu, 0)) {
      IncrementalClock ahead = *this;
      return ahead.Counts(time_ns);
    }
    const uint32_t ns = static_cast<uint32_t>(delta);
    const uint64_t part = uint64_t{ns} * fraction_ + carry_;
    return counts_ + uint64_t{ns} * whole_ + static_cast<uint32_t>(part >> 32);
  }
  uint64_t Hz() const { return hz_; }

 private:
  void Step(uint32_t ns) {
    const uint64_t part = uint64_t{ns} * fraction_ + carry_;
    carry_ = static_cast<uint32_t>(part);
    counts_ += uint64_t{ns} * whole_ + static_cast<uint32_t>(part >> 32);
  }
  // Long jumps only.
  __attribute__((noinline)) uint64_t CountsLong(uint64_t delta) {
    while (delta > 0xFFFFFFFFu) {
      Step(0xFFFFFFFFu);
      delta -= 0xFFFFFFFFu;
    }
    Step(static_cast<uint32_t>(delta));
    return counts_;
  }

  uint64_t hz_;
  uint32_t whole_;
  uint32_t fraction_;
  uint32_t carry_ = 0;
  uint64_t synced_ns_ = 0;
  uint64_t counts_ = 0;
};

}  // namespace sim

#endif
