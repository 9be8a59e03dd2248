// A small CPU for the platform layer's unit tests: a recording port bus with PCI configuration
// through 0xCF8/0xCFC, an ACPI PM timer and a TSC driven by one virtual clock, an IDTR and an
// interrupt flag. Each port access, TSC read and pause costs a little virtual time, as on hardware.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef TESTS_PLATFORM_SUPPORT_TEST_CPU_H_
#define TESTS_PLATFORM_SUPPORT_TEST_CPU_H_

#include <array>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "Platform/Arch/Host/HostCpu.h"

namespace platform_test {

struct PortAccess {
  bool Write;
  uint16_t Port;
  uint8_t Width;
  uint32_t Value;
  bool InterruptsEnabled;  // the flag at the time of the access

  bool operator==(const PortAccess &Other) const {
    return std::tie(Write, Port, Width, Value, InterruptsEnabled) ==
           std::tie(Other.Write, Other.Port, Other.Width, Other.Value, Other.InterruptsEnabled);
  }
};

class TestCpu : public host::HostCpu {
 public:
  static constexpr uint64_t kTscHz = 2000000000;   // 2 GHz
  static constexpr uint64_t kPmTimerHz = 3579545;  // ACPI PM timer
  static constexpr uint64_t kAccessCostNs = 100;   // one port access or TSC read
  static constexpr uint64_t kPauseCostNs = 50;

  TestCpu();
  ~TestCpu();
  TestCpu(const TestCpu &) = delete;
  TestCpu &operator=(const TestCpu &) = delete;

  // PCI functions that exist; any other function reads all ones and ignores writes.
  using ConfigSpace = std::array<uint8_t, 256>;
  ConfigSpace &AddPciFunction(uint8_t Bus, uint8_t Device, uint8_t Function);
  ConfigSpace *PciFunction(uint8_t Bus, uint8_t Device, uint8_t Function);

  // The LPC bridge 0:31.0 with the ACPI base in 0x40 and the enable bit 7 in 0x44.
  void AddLpcBridge(uint16_t PmBase, bool AcpiEnabled);
  // The counter value at time 0, to put a wrap-around where a test wants it.
  void SetPmTimerStart(uint32_t Start) { PmTimerStart_ = Start; }

  uint64_t NowNs() const { return NowNs_; }
  void Advance(uint64_t Ns) { NowNs_ += Ns; }

  std::vector<PortAccess> &Accesses() { return Accesses_; }
  void SetIdtr(uint32_t Base, uint16_t Limit) { IdtBase_ = Base, IdtLimit_ = Limit; }
  bool Interrupts() const { return InterruptFlag_; }
  void SetInterrupts(bool Enabled) { InterruptFlag_ = Enabled; }
  uint32_t Cf8() const { return Cf8_; }
  void SetCf8(uint32_t Value) { Cf8_ = Value; }
  int Breakpoints() const { return Breakpoints_; }

  // host::HostCpu
  UINT32 IoRead(UINT16 Port, UINT8 Width) override;
  void IoWrite(UINT16 Port, UINT8 Width, UINT32 Value) override;
  UINT32 MmioRead(UINTN Address, UINT8 Width) override;
  void MmioWrite(UINTN Address, UINT8 Width, UINT32 Value) override;
  UINT64 ReadTsc() override;
  void ReadIdtr(IA32_DESCRIPTOR *Idtr) override;
  BOOLEAN InterruptsEnabled() override { return InterruptFlag_ ? TRUE : FALSE; }
  void SetInterruptFlag(BOOLEAN Enabled) override { InterruptFlag_ = Enabled != FALSE; }
  void Pause() override { NowNs_ += kPauseCostNs; }
  void Breakpoint() override { Breakpoints_++; }
  [[noreturn]] void DeadLoop() override;

 private:
  uint32_t PmTimer() const;
  bool PmTimerDecoded(uint16_t Port) const;
  uint32_t ConfigRead(uint16_t Port, uint8_t Width);
  void ConfigWrite(uint16_t Port, uint8_t Width, uint32_t Value);
  ConfigSpace *AddressedFunction();

  std::map<std::tuple<uint8_t, uint8_t, uint8_t>, ConfigSpace> Pci_;
  std::vector<PortAccess> Accesses_;
  uint64_t NowNs_ = 0;
  uint32_t PmTimerStart_ = 0;
  uint32_t Cf8_ = 0;
  uint32_t IdtBase_ = 0;
  uint16_t IdtLimit_ = 0;
  bool InterruptFlag_ = true;
  int Breakpoints_ = 0;
};

}  // namespace platform_test

#endif
