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

// The frame that the line control register and the divisor latch set: its length, and each bit's level.
TEST_F(UartTest, FrameFollowsLineControlAndDivisor) {
  struct Row {
    std::uint8_t lcr;
    std::uint16_t divisor;
    std::uint8_t byte;
    const char *levels;  // start, data LSB first, parity, stop
    std::uint64_t byte_ns;
  } rows[] = {
      {0x03, 1, 0x41, "0100000101", 86806},     // 8N1 as firmware leaves it
      {0x03, 12, 0x41, "0100000101", 1041667},  // 9600 baud
      {0x1A, 1, 0x41, "0100000101", 86806},     // 7E1: two ones in 7 bits, even parity 0
      {0x0A, 1, 0x07, "0111000001", 86806},     // 7O1: three ones, odd parity 0
      {0x0B, 1, 0x00, "00000000011", 95487},    // 8O1: no ones, odd parity 1
      {0x3B, 1, 0xFF, "01111111101", 95487},    // 8, stick parity with even: always 0
      {0x07, 1, 0x80, "00000000111", 95487},    // 8N2: two stop bits
      {0x04, 1, 0x15, "01010111", 65105},       // 5N1.5: one and a half stop bits
  };
  for (const Row &r : rows) {
    uart_.IoWrite(Uart16550::kCom2 + 3, 1, 0x80);
    Send(static_cast<std::uint8_t>(r.divisor));
    uart_.IoWrite(Uart16550::kCom2 + 1, 1, r.divisor >> 8);
    uart_.IoWrite(Uart16550::kCom2 + 3, 1, r.lcr);
    const sim::UartFrame f = uart_.Frame();
    EXPECT_EQ(uart_.ByteTimeNs(), r.byte_ns) << int{r.lcr};
    std::string levels;
    for (unsigned bit = 0; 2 * bit < f.Halves(); ++bit) levels += f.Level(r.byte, bit) ? '1' : '0';
    EXPECT_EQ(levels, r.levels) << int{r.lcr};
  }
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

// A byte starts on the line at once on an idle transmitter, else when the bytes ahead of it have left;
// a byte lost to a full FIFO never starts.
TEST_F(UartTest, WatcherSeesEachByteWhenItsStartBitLeaves) {
  struct Starts : sim::UartWatch {
    std::vector<std::pair<std::uint8_t, std::uint64_t>> seen;
    void Transmit(const Uart16550 &, std::uint8_t byte, std::uint64_t start_ns) override {
      seen.push_back({byte, start_ns});
    }
  } starts;
  uart_.Watch(&starts);
  const std::uint64_t bt = uart_.ByteTimeNs();
  now_ = 1000;
  for (int i = 0; i < 18; ++i) Send(static_cast<std::uint8_t>(i));
  now_ = 1000 + 40 * bt;
  Send(0xAA);
  ASSERT_EQ(starts.seen.size(), 18u);
  for (std::uint64_t i = 0; i < 17; ++i)
    EXPECT_EQ(starts.seen[i], (std::pair<std::uint8_t, std::uint64_t>(i, 1000 + i * bt)));
  EXPECT_EQ(starts.seen[17], (std::pair<std::uint8_t, std::uint64_t>(0xAA, 1000 + 40 * bt)));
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
