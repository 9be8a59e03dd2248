// The UART model's transmit timing and status lines, driven with a hand-held clock.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Simulator/Devices/Uart16550.h"

#include <gtest/gtest.h>

namespace {

using sim::Uart16550;

class UartTest : public ::testing::Test {
 protected:
  std::uint64_t now_ = 0;
  std::vector<std::uint8_t> sunk_;
  Uart16550 uart_{Uart16550::kCom2, [this] { return now_; }, 115200, [this](std::uint8_t b) { sunk_.push_back(b); }};

  std::uint8_t Lsr() { return static_cast<std::uint8_t>(uart_.IoRead(Uart16550::kCom2 + 5, 1)); }
  void Send(std::uint8_t b) { uart_.IoWrite(Uart16550::kCom2, 1, b); }
};

TEST_F(UartTest, ByteTimeFollowsBaudAtTenBitsPerByte) {
  EXPECT_EQ(uart_.ByteTimeNs(), 86806u);
  uart_.SetBaud(9600);
  EXPECT_EQ(uart_.ByteTimeNs(), 1041667u);
}

TEST_F(UartTest, TransmitterEmptyFallsOnWriteAndRisesWhenFifoAndShifterDrain) {
  EXPECT_EQ(Lsr() & 0x60, 0x60);
  for (int i = 0; i < 17; ++i) Send(static_cast<std::uint8_t>('a' + i));  // shifter + 16 in the FIFO
  EXPECT_EQ(Lsr() & 0x60, 0);
  const std::uint64_t bt = uart_.ByteTimeNs();
  now_ = 16 * bt - 1;
  EXPECT_EQ(Lsr() & 0x60, 0);  // one byte still in the FIFO
  now_ = 16 * bt;
  EXPECT_EQ(Lsr() & 0x60, 0x20);  // FIFO empty, last byte on the wire
  now_ = 17 * bt - 1;
  EXPECT_EQ(Lsr() & 0x40, 0);
  now_ = 17 * bt;
  EXPECT_EQ(Lsr() & 0x60, 0x60);
  EXPECT_EQ(uart_.Sent().size(), 17u);
  EXPECT_EQ(sunk_, uart_.Sent());
  EXPECT_EQ(uart_.Overruns(), 0u);
}

TEST_F(UartTest, ByteIntoFullFifoIsLostAndCounted) {
  for (int i = 0; i < 18; ++i) Send(static_cast<std::uint8_t>(i));
  ASSERT_EQ(uart_.Sent().size(), 17u);
  EXPECT_EQ(uart_.Sent().back(), 16);
  EXPECT_EQ(uart_.Overruns(), 1u);
}

TEST_F(UartTest, ModemStatusShowsConfiguredLinesAndDivisorLatchHidesTransmit) {
  EXPECT_EQ(uart_.IoRead(Uart16550::kCom2 + 6, 1) & 0x30, 0x30);
  uart_.SetModemLines(false, true);
  EXPECT_EQ(uart_.IoRead(Uart16550::kCom2 + 6, 1) & 0x30, 0x20);
  uart_.IoWrite(Uart16550::kCom2 + 3, 1, 0x83);
  Send(0x01);  // divisor latch low, not a byte to send
  uart_.IoWrite(Uart16550::kCom2 + 3, 1, 0x03);
  EXPECT_TRUE(uart_.Sent().empty());
  EXPECT_EQ(Lsr() & 0x40, 0x40);
}

}  // namespace
