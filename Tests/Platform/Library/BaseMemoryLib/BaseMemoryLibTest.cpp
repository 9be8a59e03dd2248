// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/BaseMemoryLib.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <numeric>

namespace {

using Bytes = std::array<UINT8, 16>;

// Checks the copy, fill and compare functions on 16-byte arrays in which each byte starts as its
// own index, so a byte that was moved or overwritten can be recognised by its value. Results are
// compared over the whole array, which also catches writes outside the requested range.
Bytes Counting() {
  Bytes B;
  std::iota(B.begin(), B.end(), 0);
  return B;
}

// Overlap in either direction must read every source byte before it is overwritten.
TEST(BaseMemoryLibTest, CopyMemOverlapBothWays) {
  struct Case {
    UINTN To, From, Length;
  };
  // With {2, 0, 10} a plain forward copy would read bytes 0 and 1 again after writing them to 2
  // and 3. The last two cases touch without overlapping, and {3, 3, 8} copies onto itself.
  const Case Cases[] = {{2, 0, 10}, {0, 2, 10}, {1, 0, 15}, {0, 1, 15}, {3, 3, 8}, {0, 8, 8}, {8, 0, 8}};
  for (const Case &C : Cases) {
    Bytes Actual = Counting();
    Bytes Expected = Counting();
    std::memmove(Expected.data() + C.To, Expected.data() + C.From, C.Length);
    EXPECT_EQ(Actual.data() + C.To, CopyMem(Actual.data() + C.To, Actual.data() + C.From, C.Length));
    EXPECT_EQ(Expected, Actual) << C.To << " <- " << C.From << " x" << C.Length;
  }
}

TEST(BaseMemoryLibTest, ZeroLengthTouchesNothing) {
  Bytes B = Counting();
  // Pointers that must not be dereferenced: a length of 0 reads and writes nothing.
  CopyMem(nullptr, nullptr, 0);
  // The length comes before the fill value, so this fills 0 bytes with 0xFF.
  SetMem(nullptr, 0, 0xFF);
  ZeroMem(nullptr, 0);
  EXPECT_EQ(0, CompareMem(nullptr, nullptr, 0));
  CopyMem(B.data() + 4, B.data(), 0);
  EXPECT_EQ(Counting(), B);
}

TEST(BaseMemoryLibTest, FillAndCompare) {
  Bytes B = Counting();
  ZeroMem(B.data() + 2, 4);
  SetMem(B.data() + 8, 3, 0xA5);
  const Bytes Expected = {0, 1, 0, 0, 0, 0, 6, 7, 0xA5, 0xA5, 0xA5, 11, 12, 13, 14, 15};
  EXPECT_EQ(Expected, B);

  const UINT8 Low[] = {1, 2, 3};
  const UINT8 High[] = {1, 2, 0xF0};
  EXPECT_EQ(0, CompareMem(Low, Low, 3));
  EXPECT_LT(CompareMem(Low, High, 3), 0);  // bytes compare unsigned
  EXPECT_GT(CompareMem(High, Low, 3), 0);
  // The arrays differ only in the third byte, so a length of 2 must find them equal.
  EXPECT_EQ(0, CompareMem(Low, High, 2));

  EFI_GUID A = {0x01f34d25, 0x4de2, 0x23ad, {0x3f, 0xf3, 0x36, 0x35, 0x3f, 0xf3, 0x23, 0xf1}};
  EFI_GUID B2 = A;
  EXPECT_TRUE(CompareGuid(&A, &B2));
  // Flips one bit of the last byte, which a comparison that stops short of 16 bytes would miss.
  B2.Data4[7] ^= 1;
  EXPECT_FALSE(CompareGuid(&A, &B2));
}

}  // namespace
