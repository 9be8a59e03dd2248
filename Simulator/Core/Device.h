// Device models on the simulated platform. A device answers the port and MMIO ranges it is mapped
// to on a Machine; every access reaches it with its absolute port or address.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_CORE_DEVICE_H_
#define SIMULATOR_CORE_DEVICE_H_

#include <cstdint>
#include <string>

namespace sim {

class Device {
 public:
  explicit Device(std::string name) : name_(std::move(name)) {}
  virtual ~Device() = default;
  Device(const Device &) = delete;
  Device &operator=(const Device &) = delete;

  const std::string &Name() const { return name_; }

  // Width is 1, 2 or 4. Defaults behave like a floating bus.
  virtual uint32_t IoRead(uint16_t port, uint8_t width);
  virtual void IoWrite(uint16_t port, uint8_t width, uint32_t value);
  virtual uint32_t MmioRead(uint32_t address, uint8_t width);
  virtual void MmioWrite(uint32_t address, uint8_t width, uint32_t value);

  // Until when (platform time) a read just made keeps giving the same value, or a write just made
  // changes nothing when repeated with the same value; 0, the default, promises nothing. The clock
  // uses the promise to skip whole rounds of a polling loop (Clock::Note).
  virtual uint64_t IoSteadyUntil(uint16_t port, uint8_t width, bool write);
  virtual uint64_t MmioSteadyUntil(uint32_t address, uint8_t width, bool write);

  // A read whose answer depends on platform time alone (a free-running counter): what a read at at_ns,
  // no earlier than the last access, will answer, and the counter's rate. False, the default: not such a
  // read. The machine computes from it where a wait on the counter ends.
  virtual bool IoCounterAt(uint16_t port, uint8_t width, uint64_t at_ns, uint32_t *value, uint64_t *hz) const;

  // Whether a load or store of the range is plain memory that firmware copies with ordinary instructions
  // (which the host build's seam never sees), rather than a register access (an MMIO primitive). Only an
  // emulated CPU, which sees every access, needs to tell them apart; by default all of it is registers.
  virtual bool MmioIsMemory(uint32_t address, uint8_t width) const;

 private:
  std::string name_;
};

// All ones of the access width, what an unclaimed read returns.
constexpr uint32_t FloatingValue(uint8_t width) { return width >= 4 ? 0xFFFFFFFFu : ((1u << (8u * width)) - 1u); }

}  // namespace sim

#endif
