// A 16550 UART as the module sees it: transmit through a 16-byte FIFO and a shift register that drain
// in platform time (the frame that the divisor and line control set: 10 bits per byte as firmware leaves
// it), line status and modem status; received bytes wait in order until read.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_DEVICES_UART16550_H_
#define SIMULATOR_DEVICES_UART16550_H_

#include <cstdint>
#include <functional>
#include <vector>

#include "Simulator/Core/Device.h"

namespace sim {

class Machine;
class Uart16550;

// The frame one byte goes out in, as the line control register and the divisor latch set it.
struct UartFrame {
  std::uint8_t data_bits;    // 5..8, least significant first
  bool parity;               // a parity bit follows the data
  bool even;                 // even parity, else odd
  bool stick;                // the parity bit is fixed: 0 with even, 1 with odd
  std::uint8_t stop_halves;  // 2, 3 (1.5 stop bits, with 5 data bits) or 4
  std::uint32_t divisor;     // 1..65536 (a latch of 0 divides by 65536)
  std::uint32_t baud;        // the line's speed at divisor 1

  unsigned Halves() const { return 2u * (1u + data_bits + (parity ? 1u : 0u)) + stop_halves; }
  // From the start bit's leading edge to the edge of half bit `half`, rounded to the nanosecond.
  std::uint64_t HalfBitNs(unsigned half) const { return (half * divisor * 1000000000ull + baud) / (2ull * baud); }
  // The whole frame, rounded up: 8N1 at divisor 1 is 10 bits at the baud.
  std::uint64_t ByteNs() const { return (Halves() * divisor * 1000000000ull + 2ull * baud - 1) / (2ull * baud); }
  // The line's level in bit `bit` of this byte's frame: the start bit 0, the data, the parity, then the
  // stop bits (1) from bit 1 + data_bits + parity on; bit b starts HalfBitNs(2 * b) after the frame.
  bool Level(std::uint8_t byte, unsigned bit) const;
};

// Told of each byte the UART takes, with the time its start bit goes on the line: now for an idle
// transmitter, else when the bytes ahead of it have left.
class UartWatch {
 public:
  virtual ~UartWatch() = default;
  virtual void Transmit(const Uart16550 &uart, std::uint8_t byte, std::uint64_t start_ns) = 0;
};

class Uart16550 : public Device {
 public:
  static constexpr std::uint16_t kCom1 = 0x3F8;
  static constexpr std::uint16_t kCom2 = 0x2F8;
  static constexpr std::uint32_t kDefaultBaud = 115200;
  static constexpr std::size_t kFifoDepth = 16;
  static constexpr std::size_t kSentRoom = 256;  // taken at the first byte sent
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
  // The line's speed at divisor 1; the divisor latch divides it.
  void SetBaud(std::uint32_t baud);
  std::uint64_t ByteTimeNs() const { return byte_time_ns_; }
  UartFrame Frame() const;
  void Watch(UartWatch *watch) { watch_ = watch; }  // not owned; null: nobody
  void SetModemLines(bool cts, bool dsr) { cts_ = cts, dsr_ = dsr; }
  // Bytes that arrive on the line, read from the receive buffer in order (no receive timing is modelled).
  void Receive(const std::vector<std::uint8_t> &bytes) {
    received_.insert(received_.end(), bytes.begin(), bytes.end());
  }
  std::size_t Unread() const { return received_.size() - read_; }
  std::uint8_t LineControl() const { return lcr_; }
  std::uint8_t ModemControl() const { return mcr_; }
  std::uint16_t Divisor() const { return static_cast<std::uint16_t>(dlm_ << 8 | dll_); }

  // Every byte the UART took for transmission, in order; a byte written into a full FIFO is lost.
  const std::vector<std::uint8_t> &Sent() const { return sent_; }
  std::size_t Overruns() const { return overruns_; }

 private:
  void Advance(std::uint64_t now_ns);
  void Retime();

  std::uint16_t base_;
  Clock clock_;
  Sink sink_;
  UartWatch *watch_ = nullptr;
  std::uint32_t baud_ = kDefaultBaud;
  std::uint64_t byte_time_ns_ = 0;
  // Bytes waiting behind the shift register: only their number shows (Sent() keeps every byte). A count
  // and a vector with a read position, not deques, which allocate as they are built, for every machine.
  std::size_t fifo_ = 0;
  std::vector<std::uint8_t> received_;
  std::size_t read_ = 0;  // in received_
  bool shifting_ = false;
  std::uint64_t shift_done_ns_ = 0;
  std::vector<std::uint8_t> sent_;
  std::size_t overruns_ = 0;
  bool cts_ = true;
  bool dsr_ = true;
  std::uint8_t ier_ = 0, lcr_ = 0x03, mcr_ = 0, scr_ = 0, dll_ = 1, dlm_ = 0, fcr_ = 0x07;
};

}  // namespace sim

#endif
