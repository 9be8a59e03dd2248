// Where module code may change platform memory, and a check that it changed nothing else.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef TESTS_RELIABILITY_SUPPORT_INVARIANTS_H_
#define TESTS_RELIABILITY_SUPPORT_INVARIANTS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace rel {

struct Range {
  uint32_t begin;  // first byte
  uint32_t end;    // one past the last
};

// NVRAM: the CRIC region and the memory window's probe dword.
constexpr Range kCricRegion{0x4FE, 0x800};
constexpr Range kProbeDword{0x2D, 0x31};
// Text window: the visible cells and the one cell after them (row 24, column 80), and the cursor word.
constexpr Range kTextCells{0, 2001 * 2};
constexpr Range kCursorWord{0x7FD2, 0x7FD4};

// The first offset below size at which before and after differ outside every allowed range, or -1.
// The ranges must be sorted and apart; the gaps between them are compared whole, which keeps a check
// of the 768 KB NVRAM cheap enough to run after every fuzz input.
inline long FirstChangeOutside(const uint8_t *before, const uint8_t *after, size_t size,
                               std::initializer_list<Range> allowed) {
  size_t from = 0;
  auto gap = [&](size_t end) -> long {
    if (end > size) end = size;
    if (from < end && std::memcmp(before + from, after + from, end - from) != 0) {
      for (size_t i = from; i < end; ++i)
        if (before[i] != after[i]) return static_cast<long>(i);
    }
    return -1;
  };
  for (const Range &r : allowed) {
    if (long at = gap(r.begin); at >= 0) return at;
    from = r.end;
  }
  return gap(size);
}

}  // namespace rel

#endif
