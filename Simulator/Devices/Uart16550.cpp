// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Uart16550.h"

#include <cstdio>
#include <string>

#include "Simulator/Core/Machine.h"

namespace sim {

namespace {
// Simulates a serial port without timers or events: IoRead and IoWrite first call Advance, which
// brings the transmitter up to the clock's present time, and then act on the registers. A written
// byte enters the shift register or is counted in fifo_, while sent_, sink_ and watch_ learn of it
// at once rather than when it leaves. Changes to the baud, divisor or line control pass through
// Retime, which caches the frame length that later timing uses.
constexpr std::uint8_t kLcrDlab = 0x80;

std::string UartName(std::uint16_t base) {
  char name[16];
  std::snprintf(name, sizeof(name), "UART 0x%03X", base);
  return name;
}
}  // namespace

Uart16550::Uart16550(std::uint16_t base, Clock clock, std::uint32_t baud, Sink sink)
    : Device(UartName(base)), base_(base), clock_(std::move(clock)), sink_(std::move(sink)) {
  // Sets byte_time_ns_, which is 0 until now: 115200 baud, divisor 1 and 8N1 give 20 half bits, or
  // 86806 ns rounded up.
  SetBaud(baud);
}

Uart16550 *Uart16550::Attach(Machine &machine, std::uint16_t base, std::uint32_t baud) {
  Machine *m = &machine;
  // Both callbacks keep a pointer to the machine, so it must outlive their use.
  auto *uart = machine.Buses().Add<Uart16550>(
      base, [m] { return m->Clock().NowNs(); }, baud, [m](std::uint8_t byte) { m->Recorder().AppendSerial(&byte, 1); });
  machine.Buses().MapIo(uart, base, 8);
  return uart;
}

void Uart16550::SetBaud(std::uint32_t baud) {
  baud_ = baud == 0 ? kDefaultBaud : baud;
  Retime();
}

bool UartFrame::Level(std::uint8_t byte, unsigned bit) const {
  if (bit == 0) return false;
  if (bit <= data_bits) return ((byte >> (bit - 1)) & 1) != 0;
  if (parity && bit == data_bits + 1u) {
    if (stick) return !even;
    // Only the data bits sent are counted: 0x07 has three ones, so even parity sends 1 and odd
    // sends 0.
    const bool odd_ones = (__builtin_popcount(byte & ((1u << data_bits) - 1)) & 1) != 0;
    return even ? odd_ones : !odd_ones;
  }
  return true;
}

UartFrame Uart16550::Frame() const {
  UartFrame f{};
  f.data_bits = static_cast<std::uint8_t>(5 + (lcr_ & 0x03));
  f.parity = (lcr_ & 0x08) != 0;
  f.even = (lcr_ & 0x10) != 0;
  f.stick = (lcr_ & 0x20) != 0;
  f.stop_halves = (lcr_ & 0x04) == 0 ? 2 : (f.data_bits == 5 ? 3 : 4);
  const std::uint32_t latch = std::uint32_t{dlm_} << 8 | dll_;
  f.divisor = latch == 0 ? 0x10000u : latch;
  f.baud = baud_;
  return f;
}

void Uart16550::Retime() { byte_time_ns_ = Frame().ByteNs(); }

// Moves the line forward to now lazily: each finished byte frees the shift register for the next one.
void Uart16550::Advance(std::uint64_t now_ns) {
  // One call may cover several frames. With 86806 ns frames, two bytes queued and the current one
  // done at 86806, a call at 200000 takes both from the FIFO and leaves the end at 260418.
  while (shifting_ && shift_done_ns_ <= now_ns) {
    if (fifo_ == 0) {
      shifting_ = false;
      break;
    }
    --fifo_;
    // Counted from the previous end, not from now, so queued bytes follow without gaps however
    // late the call comes.
    shift_done_ns_ += byte_time_ns_;
  }
}

std::uint32_t Uart16550::IoRead(std::uint16_t port, std::uint8_t /*width*/) {
  Advance(clock_());
  const bool dlab = (lcr_ & kLcrDlab) != 0;
  switch (port - base_) {
    case 0: {
      if (dlab) return dll_;
      if (read_ == received_.size()) return 0;
      const std::uint8_t byte = received_[read_++];
      if (read_ == received_.size()) {
        received_.clear();
        read_ = 0;
      }
      return byte;
    }
    case 1: return dlab ? dlm_ : ier_;
    case 2: return (fcr_ & 1) ? 0xC1 : 0x01;  // FIFOs on, no interrupt pending
    case 3: return lcr_;
    case 4: return mcr_;
    case 5: {
      std::uint8_t lsr = read_ == received_.size() ? 0 : kLsrDataReady;
      if (fifo_ == 0) lsr |= kLsrThrEmpty;
      // While the last byte is still shifting, the FIFO already reads empty but the transmitter
      // does not.
      if (fifo_ == 0 && !shifting_) lsr |= kLsrTransmitterEmpty;
      return lsr;
    }
    case 6: return static_cast<std::uint8_t>((cts_ ? kMsrCts : 0) | (dsr_ ? kMsrDsr : 0));
    case 7: return scr_;
    default: return 0xFF;
  }
}

// Gives the time until which repeating this access changes nothing: 0 means not even once, all
// ones means that time alone changes nothing.
std::uint64_t Uart16550::IoSteadyUntil(std::uint16_t port, std::uint8_t, bool write) {
  if (write) return 0;  // a byte sent, a divisor latched: never the same as not writing
  if (port - base_ == 0 && read_ != received_.size()) return 0;  // each read takes a byte
  if (port - base_ != 5) return ~0ull;
  Advance(clock_());
  // The FIFO empties when its last byte starts shifting, so three queued bytes need two frames
  // after the current one.
  if (fifo_ != 0) return shift_done_ns_ + (fifo_ - 1) * byte_time_ns_;
  return shifting_ ? shift_done_ns_ : ~0ull;
}

void Uart16550::IoWrite(std::uint16_t port, std::uint8_t /*width*/, std::uint32_t value32) {
  const std::uint64_t now = clock_();
  Advance(now);
  const auto value = static_cast<std::uint8_t>(value32);
  const bool dlab = (lcr_ & kLcrDlab) != 0;
  switch (port - base_) {
    case 0:
      if (dlab) {
        dll_ = value;
        Retime();
        return;
      }
      std::uint64_t start;
      if (!shifting_) {
        // An idle transmitter moves the byte straight into the shift register.
        shifting_ = true;
        start = now;
        shift_done_ns_ = now + byte_time_ns_;
      } else if (fifo_ < kFifoDepth) {
        start = shift_done_ns_ + fifo_ * byte_time_ns_;
        ++fifo_;
      } else {
        ++overruns_;
        return;
      }
      if (sent_.capacity() == 0) sent_.reserve(kSentRoom);  // once, not a doubling per few bytes
      sent_.push_back(value);
      if (sink_) sink_(value);
      if (watch_ != nullptr) watch_->Transmit(*this, value, start);
      return;
    case 1:
      if (dlab) {
        dlm_ = value;
        Retime();
      } else {
        ier_ = value;
      }
      return;
    case 2: fcr_ = value; return;
    case 3:
      // One write sets both the frame and the latch bit that decides what offsets 0 and 1 reach
      // next.
      lcr_ = value;
      Retime();
      return;
    case 4: mcr_ = value; return;
    case 7: scr_ = value; return;
    default: return;  // line and modem status are read-only
  }
}

}  // namespace sim
