// A 16550 UART as the module sees it: transmit through a 16-byte FIFO and a shift register that drain
// in platform time (10 bits per byte), line status and modem status; received bytes wait in order until read.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "../Core/Device.h"

namespace sim {

class Machine;

class Uart16550 : public Device {
 public:
  static constexpr std::uint16_t kCom1 = 0x3F8;
  static constexpr std::uint16_t kCom2 = 0x2F8;
  static constexpr std::uint32_t kDefaultBaud = 115200;
  static constexpr std::size_t kFifoDepth = 16;
  static constexpr std::uint8_t kLsrDataReady = 0x01;
  static constexpr std::uint8_t kLsrThrEmpty = 0x20;
  static constexpr std::uint8_t kLsrTransmitterEmpty = 0x40;
  static constexpr std::uint8_t kMsrCts = 0x10;
  static constexpr std::uint8_t kMsrDsr = 0x20;

  using Clock = std::function<std::uint64_t()>;
  using Sink = std::function<void(std::uint8_t)>;

  // clock gives platform time in ns; sink (optional) sees every byte the UART takes for transmission.
  Uart16550(std::uint16_t base, Clock clock, std::uint32_t baud = kDefaultBaud, Sink sink = {});

  // Adds the UART to the machine at its base; its bytes also go to the machine's serial capture.
  static Uart16550 *Attach(Machine &machine, std::uint16_t base, std::uint32_t baud = kDefaultBaud);

  std::uint32_t IoRead(std::uint16_t port, std::uint8_t width) override;
  void IoWrite(std::uint16_t port, std::uint8_t width, std::uint32_t value) override;
  // Line status changes when the FIFO runs empty and when the last byte has left; the other registers
  // change only by writes.
  std::uint64_t IoSteadyUntil(std::uint16_t port, std::uint8_t width, bool write) override;

  std::uint16_t Base() const { return base_; }
  void SetBaud(std::uint32_t baud);
  std::uint64_t ByteTimeNs() const { return byte_time_ns_; }
  void SetModemLines(bool cts, bool dsr) { cts_ = cts, dsr_ = dsr; }
  // Bytes that arrive on the line, read from the receive buffer in order (no receive timing is modelled).
  void Receive(const std::vector<std::uint8_t> &bytes) {
    received_.insert(received_.end(), bytes.begin(), bytes.end());
  }
  std::size_t Unread() const { return received_.size(); }
  std::uint8_t LineControl() const { return lcr_; }
  std::uint8_t ModemControl() const { return mcr_; }
  std::uint16_t Divisor() const { return static_cast<std::uint16_t>(dlm_ << 8 | dll_); }

  // Every byte the UART took for transmission, in order; a byte written into a full FIFO is lost.
  const std::vector<std::uint8_t> &Sent() const { return sent_; }
  std::size_t Overruns() const { return overruns_; }

 private:
  void Advance(std::uint64_t now_ns);

  std::uint16_t base_;
  Clock clock_;
  Sink sink_;
  std::uint64_t byte_time_ns_ = 0;
  std::deque<std::uint8_t> fifo_;
  std::deque<std::uint8_t> received_;
  bool shifting_ = false;
  std::uint64_t shift_done_ns_ = 0;
  std::vector<std::uint8_t> sent_;
  std::size_t overruns_ = 0;
  bool cts_ = true;
  bool dsr_ = true;
  std::uint8_t ier_ = 0, lcr_ = 0x03, mcr_ = 0, scr_ = 0, dll_ = 1, dlm_ = 0, fcr_ = 0x07;
};

}  // namespace sim
