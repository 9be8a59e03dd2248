// The CMOS model: both banks with index registers that read back.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Simulator/Devices/Cmos.h"

#include <gtest/gtest.h>

namespace {

using sim::Cmos;

TEST(CmosTest, ExtendedBankIsAddressedByTheWholeIndexAndIndexesReadBack) {
  Cmos cmos;
  cmos.SetExtended(Cmos::kAssertActionIndex, 2);
  cmos.SetIndexes(0x8D, 0x25);
  EXPECT_EQ(cmos.IoRead(Cmos::kExtendedIndex, 1), 0x25);
  EXPECT_EQ(cmos.IoRead(Cmos::kStandardIndex, 1), 0x8D);
  cmos.IoWrite(Cmos::kExtendedIndex, 1, 0x80);
  EXPECT_EQ(cmos.IoRead(Cmos::kExtendedData, 1), 2);
  cmos.IoWrite(Cmos::kExtendedData, 1, 0xFF);
  EXPECT_EQ(cmos.Extended(0x80), 0xFF);
  EXPECT_EQ(cmos.Standard(0x00), 0);  // the banks are separate
}

TEST(CmosTest, StandardBankIgnoresTheNmiMaskBit) {
  Cmos cmos;
  cmos.IoWrite(Cmos::kStandardIndex, 1, 0x8A);
  cmos.IoWrite(Cmos::kStandardData, 1, 0x26);
  EXPECT_EQ(cmos.Standard(0x0A), 0x26);
  EXPECT_EQ(cmos.Extended(0x8A), 0);
}

}  // namespace
