// The Super I/O model: page window onto NVRAM and per-logical-device register files.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Simulator/Devices/SuperIo.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using sim::SuperIo;

class SuperIoTest : public ::testing::Test {
 protected:
  // Declared before sio_, which takes its pointer and size when it is constructed.
  std::vector<std::uint8_t> nvram_ = std::vector<std::uint8_t>(0x40000);
  SuperIo sio_{nvram_.data(), nvram_.size()};

  // Each access writes the index port first, because the data port acts on the register last
  // selected there.
  void Set(std::uint8_t reg, std::uint8_t v) {
    sio_.IoWrite(SuperIo::kIndexPort, 1, reg);
    sio_.IoWrite(SuperIo::kDataPort, 1, v);
  }
  std::uint8_t Get(std::uint8_t reg) {
    sio_.IoWrite(SuperIo::kIndexPort, 1, reg);
    return static_cast<std::uint8_t>(sio_.IoRead(SuperIo::kDataPort, 1));
  }
};

TEST_F(SuperIoTest, WindowShowsTheSelectedPageOfNvram) {
  nvram_[0x274] = 0x5A;
  nvram_[0x21 * 32 + 7] = 0x11;
  nvram_[0x1234 * 32 + 31] = 0x77;
  Set(0x07, 0x0B);
  // 0xA6 holds the low and 0xA7 the high byte of a 32-byte page number. Page 0x13 starts at 0x260,
  // so register 0x94, which is 0x14 into the window at 0x80, shows offset 0x274.
  Set(0xA6, 0x13);
  Set(0xA7, 0x00);
  EXPECT_EQ(Get(0x94), 0x5A);
  Set(0xA6, 0x21);
  EXPECT_EQ(Get(0x87), 0x11);
  Set(0xA6, 0x34);
  Set(0xA7, 0x12);
  EXPECT_EQ(Get(0x9F), 0x77);
  EXPECT_EQ(sio_.NvramPage(), 0x1234);
  // The page is now 0xFF34, offset 0x1FE680 in a store of 0x40000 bytes.
  Set(0xA7, 0xFF);  // past the end of the store
  EXPECT_EQ(Get(0x80), 0xFF);
}

TEST_F(SuperIoTest, RegistersAboveGlobalAreaBelongToTheSelectedDevice) {
  sio_.SetRegister(0x05, 0xA6, 0x02);
  Set(0x07, 0x0B);
  Set(0xA6, 0x44);
  EXPECT_EQ(Get(0x80), nvram_[0x44 * 32]);
  Set(0x07, 0x05);
  EXPECT_EQ(Get(0xA6), 0x02);
  EXPECT_EQ(Get(0x85), 0x00);  // no window outside device 0x0B
  EXPECT_EQ(sio_.Register(0x0B, 0xA6), 0x44);
  EXPECT_EQ(sio_.LogicalDevice(), 0x05);
  // The index left by the last Get.
  EXPECT_EQ(sio_.IoRead(SuperIo::kIndexPort, 1), 0x85);
}

}  // namespace
