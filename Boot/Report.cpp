// What a run ends with, for a harness that compares it with another platform's run of the same scenario:
// the platform time the sends took and the text on the screen.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Boot.h"

namespace boot {
namespace {

constexpr UINT32 kVgaText = 0xB8000;
constexpr UINT32 kCalibrationTicks = kPmTimerHz / 100;  // 10 ms

// TSC ticks per PM timer interval: the TSC's rate is whatever QEMU's clock gives it (the host's, or the
// instruction count under -icount), the PM timer's is fixed.
UINT64 TscPerCalibration() {
  UINT32 t0 = PmTimer();
  while (PmTimer() == t0) {
  }
  t0 = PmTimer();
  const UINT64 tsc0 = ReadTsc();
  while (((PmTimer() - t0) & 0xFFFFFF) < kCalibrationTicks) {
  }
  return ReadTsc() - tsc0;
}

}  // namespace

UINT64 ReadTsc() {
  UINT32 lo, hi;
  __asm__ volatile("rdtsc" : "=a"(lo), "=d"(hi));
  return (static_cast<UINT64>(hi) << 32) | lo;
}

void LogReport(UINT64 SendsTsc) {
  const UINT64 perCalibration = TscPerCalibration();
  const UINT64 us = perCalibration == 0 ? 0 : SendsTsc * 10000 / perCalibration;
  Log("report sends-us %u\n", static_cast<UINT32>(us));
  const auto *cells = reinterpret_cast<const volatile UINT16 *>(kVgaText);
  for (unsigned row = 0; row < 25; ++row) {
    char text[81];
    unsigned end = 0;
    for (unsigned col = 0; col < 80; ++col) {
      const char c = static_cast<char>(cells[row * 80 + col] & 0xFF);
      text[col] = c >= 0x20 && c < 0x7F ? c : ' ';
      if (text[col] != ' ') end = col + 1;
    }
    text[end] = 0;
    if (end != 0) Log("report screen %u \"%a\"\n", row, text);
  }
}

}  // namespace boot
