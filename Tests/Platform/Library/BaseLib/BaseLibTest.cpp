// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/BaseLib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "TestCpu.h"

namespace {

// The host compiler's 64-bit division is the reference the image cannot use.
TEST(BaseLibTest, DivU64x32MatchesReference) {
  // Fixed cases at the edges: divisor 1, the largest operands, and a dividend smaller than its
  // divisor. The last has the largest possible remainder: 0xFFFFFFFEFFFFFFFF / 0xFFFFFFFF is
  // 0xFFFFFFFF, remainder 0xFFFFFFFE.
  std::vector<std::pair<UINT64, UINT32>> Cases = {{0, 1},
                                                  {1, 1},
                                                  {~0ull, 1},
                                                  {~0ull, 0xFFFFFFFFu},
                                                  {~0ull, 2},
                                                  {0xFFFFFFFF00000000ull, 0xFFFFFFFFu},
                                                  {0x100000000ull, 0x80000000u},
                                                  {0x7FFFFFFFFFFFFFFFull, 3},
                                                  {3579545ull * 1000000, 1000},
                                                  {999, 1000},
                                                  {0x8000000000000000ull, 0x80000001u},
                                                  {0xFFFFFFFEFFFFFFFFull, 0xFFFFFFFFu}};
  // The fixed seed gives the same cases on each run, so a failure can be repeated.
  std::mt19937_64 Random(12345);
  for (int Index = 0; Index < 2000; Index++) {
    // The random shift of 0 to 63 spreads the dividends over all magnitudes; unshifted values
    // would nearly all be huge.
    UINT64 Dividend = Random() >> (Random() % 64);
    UINT32 Divisor = (UINT32)(Random() >> (32 + Random() % 32));
    // A shift of up to 63 can leave 0, which would be a division by zero, so 1 takes its place.
    Cases.push_back({Dividend, Divisor == 0 ? 1 : Divisor});
  }
  for (auto [Dividend, Divisor] : Cases) {
    // A preset pattern, so that a remainder which is never written shows up.
    UINT32 Remainder = 0xA5A5A5A5;
    EXPECT_EQ(Dividend / Divisor, DivU64x32Remainder(Dividend, Divisor, &Remainder)) << Dividend << " / " << Divisor;
    EXPECT_EQ(Dividend % Divisor, Remainder) << Dividend << " % " << Divisor;
    EXPECT_EQ(Dividend / Divisor, DivU64x32(Dividend, Divisor));
  }
  // The remainder pointer may be null: 11 / 2 still gives 5.
  EXPECT_EQ(5u, DivU64x32Remainder(11, 2, nullptr));
}

TEST(BaseLibTest, MultU64x32KeepsTheLow64Bits) {
  const std::pair<UINT64, UINT32> Cases[] = {
      {0, 0xFFFFFFFFu}, {0xFFFFFFFFu, 0xFFFFFFFFu}, {0x123456789ull, 1000}, {~0ull, 2}, {0x8000000000000001ull, 3}};
  for (auto [A, B] : Cases) {
    // Unsigned 64-bit multiplication wraps in the same way: 0x8000000000000001 * 3 loses its carry
    // and leaves 0x8000000000000003.
    EXPECT_EQ(A * B, MultU64x32(A, B));
  }
}

TEST(BaseLibTest, AsciiStrings) {
  EXPECT_EQ(0u, AsciiStrLen(""));
  // The size counts the terminating NUL, so even an empty string has size 1.
  EXPECT_EQ(1u, AsciiStrSize(""));
  EXPECT_EQ(5u, AsciiStrLen("hello"));
  EXPECT_EQ(6u, AsciiStrSize("hello"));
}

TEST(BaseLibTest, SaveAndDisableInterruptsRestores) {
  platform_test::TestCpu Cpu;
  for (bool Initially : {true, false}) {
    Cpu.SetInterrupts(Initially);
    BOOLEAN Saved = SaveAndDisableInterrupts();
    EXPECT_EQ(Initially, Saved != FALSE);
    EXPECT_FALSE(Cpu.Interrupts());
    // SetInterruptState returns the state it was given, and the flag must then be as it was before
    // the save. Starting with interrupts off shows that the restore does not simply turn them on.
    EXPECT_EQ(Saved, SetInterruptState(Saved));
    EXPECT_EQ(Initially, Cpu.Interrupts());
  }
}

}  // namespace
