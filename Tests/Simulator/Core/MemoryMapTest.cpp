// The memory map on its own: the VGA page a machine starts with, and an NVRAM store that a new map
// finds cleared even when it reuses a finished one's.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <gtest/gtest.h>

#include <stdexcept>

#include "Simulator/Core/MemoryMap.h"

namespace {

TEST(MemoryMap, VgaPageStartsBlankWithTheGivenRowsAndCursor) {
  sim::MemoryMap memory(0x0192, {"first", "", "third row"});
  const sim::MemoryMap::VgaView vga = memory.Vga();
  EXPECT_EQ(vga.cursor, 0x0192);
  EXPECT_EQ(memory.ScreenRow(0), "first" + std::string(75, ' '));
  EXPECT_EQ(memory.ScreenRow(2).substr(0, 9), "third row");
  EXPECT_EQ(memory.ScreenRow(25), std::string(80, ' '));
  EXPECT_EQ(vga.page[0], 'f');
  EXPECT_EQ(vga.page[1], 0x07);
  EXPECT_EQ(vga.page[2 * 80 * 25 - 2], ' ');
  EXPECT_EQ(vga.page[2 * 80 * 25 - 1], 0x07);
}

TEST(MemoryMap, NvramAccessStopsAtTheStoresEnd) {
  sim::MemoryMap memory(0, {});
  memory.WriteNvram(sim::kNvramSize - 2, {0xAA, 0xBB});
  EXPECT_EQ(memory.NvramBytes(sim::kNvramSize - 2, 10), (std::vector<uint8_t>{0xAA, 0xBB}));
  EXPECT_TRUE(memory.NvramBytes(sim::kNvramSize, 1).empty());
  EXPECT_THROW(memory.WriteNvram(sim::kNvramSize - 1, {1, 2}), std::out_of_range);
  EXPECT_THROW(memory.WriteNvram(sim::kNvramSize + 1, {}), std::out_of_range);
  EXPECT_EQ(memory.Nvram()[sim::kNvramSize - 1], 0xBB);
  EXPECT_EQ(memory.NvramAddress(), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(memory.Nvram())));
}

// Stores are kept for the next machine; what one left behind must not show through in the next.
TEST(MemoryMap, ANewMapReadsZerosWhereTheLastOneWrote) {
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    sim::MemoryMap memory(0, {});
    EXPECT_EQ(memory.NvramBytes(0x500, 4), std::vector<uint8_t>(4, 0));
    EXPECT_EQ(memory.NvramBytes(sim::kNvramSize - 4, 4), std::vector<uint8_t>(4, 0));
    memory.WriteNvram(0x500, {1, 2, 3, 4});
    memory.WriteNvram(sim::kNvramSize - 4, {5, 6, 7, 8});
  }
}

}  // namespace
