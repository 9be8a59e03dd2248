// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "TestCpu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform_test {

// Simulates the ports, PCI configuration space, timers and IDTR that the platform code reaches
// through host::HostCpu. The constructor makes this object the current CPU and the destructor
// leaves none, so it must outlive the code under test. Port accesses are logged and routed to the
// address latch, the configuration window or the PM timer. Both timers derive from NowNs_, which
// port accesses and TSC reads advance, so polling loops with a timeout do end.
TestCpu::TestCpu() { host::SetCurrentCpu(this); }

TestCpu::~TestCpu() { host::SetCurrentCpu(nullptr); }

TestCpu::ConfigSpace &TestCpu::AddPciFunction(uint8_t Bus, uint8_t Device, uint8_t Function) {
  ConfigSpace &Space = Pci_[{Bus, Device, Function}];
  // Adding a function that already exists wipes its registers.
  Space.fill(0);
  return Space;
}

TestCpu::ConfigSpace *TestCpu::PciFunction(uint8_t Bus, uint8_t Device, uint8_t Function) {
  auto It = Pci_.find({Bus, Device, Function});
  return It == Pci_.end() ? nullptr : &It->second;
}

void TestCpu::AddLpcBridge(uint16_t PmBase, bool AcpiEnabled) {
  ConfigSpace &Lpc = AddPciFunction(0, 31, 0);
  Lpc[0x40] = (uint8_t)(PmBase | 1);  // bit 0: I/O space indicator, reads as 1
  Lpc[0x41] = (uint8_t)(PmBase >> 8);
  Lpc[0x44] = AcpiEnabled ? 0x80 : 0x00;
}

uint32_t TestCpu::PmTimer() const {
  uint64_t Ticks = NowNs_ * kPmTimerHz / 1000000000u;
  // The counter is 24 bits wide and wraps: from a start of 0xFFFFFF, one tick gives 0. After 1 ms
  // of virtual time 3579 ticks have passed.
  return (uint32_t)((PmTimerStart_ + Ticks) & 0xFFFFFF);
}

bool TestCpu::PmTimerDecoded(uint16_t Port) const {
  auto It = Pci_.find({0, 31, 0});
  if (It == Pci_.end() || (It->second[0x44] & 0x80) == 0) {
    return false;
  }
  // The mask drops the indicator bit and the other low bits: 0x0401 gives base 0x0400, which puts
  // the timer at port 0x0408.
  uint16_t Base = (uint16_t)((It->second[0x40] | It->second[0x41] << 8) & 0xFF80);
  return Port == Base + 8;
}

TestCpu::ConfigSpace *TestCpu::AddressedFunction() {
  // Bit 31 enables configuration access; without it no function is addressed.
  if ((Cf8_ & 0x80000000u) == 0) {
    return nullptr;
  }
  // For example, 0x8000F840 selects bus 0, device 31, function 0, with register 0x40 left to the
  // callers.
  return PciFunction((uint8_t)(Cf8_ >> 16), (uint8_t)((Cf8_ >> 11) & 0x1F), (uint8_t)((Cf8_ >> 8) & 7));
}

uint32_t TestCpu::ConfigRead(uint16_t Port, uint8_t Width) {
  ConfigSpace *Space = AddressedFunction();
  uint32_t Value = 0;
  for (uint8_t Byte = 0; Byte < Width; Byte++) {
    // The latch gives the dword and the port the byte within it: register 0x40 read through 0xCFE
    // starts at 0x42.
    uint32_t Offset = (Cf8_ & 0xFC) + (Port - 0xCFC) + Byte;
    uint8_t Data = (Space != nullptr && Offset < 256) ? (*Space)[Offset] : 0xFF;
    Value |= (uint32_t)Data << (8 * Byte);
  }
  return Value;
}

void TestCpu::ConfigWrite(uint16_t Port, uint8_t Width, uint32_t Value) {
  ConfigSpace *Space = AddressedFunction();
  if (Space == nullptr) {
    return;
  }
  for (uint8_t Byte = 0; Byte < Width; Byte++) {
    uint32_t Offset = (Cf8_ & 0xFC) + (Port - 0xCFC) + Byte;
    if (Offset < 256) {
      (*Space)[Offset] = (uint8_t)(Value >> (8 * Byte));
    }
  }
}

UINT32 TestCpu::IoRead(UINT16 Port, UINT8 Width) {
  NowNs_ += kAccessCostNs;
  // Ports that nothing decodes read as all ones. Width 4 is handled apart because shifting a
  // 32-bit value by 32 is undefined.
  uint32_t Value = Width == 4 ? 0xFFFFFFFFu : (1u << (8 * Width)) - 1;
  if (Port == 0xCF8 && Width == 4) {
    Value = Cf8_;
  } else if (Port >= 0xCFC && Port + Width <= 0xD00) {
    Value = ConfigRead(Port, Width);
  } else if (Width == 4 && PmTimerDecoded(Port)) {
    Value = PmTimer();
  }
  Accesses_.push_back({false, Port, Width, Value, InterruptFlag_});
  return Value;
}

void TestCpu::IoWrite(UINT16 Port, UINT8 Width, UINT32 Value) {
  NowNs_ += kAccessCostNs;
  Accesses_.push_back({true, Port, Width, Value, InterruptFlag_});
  if (Port == 0xCF8 && Width == 4) {
    Cf8_ = Value;
  } else if (Port >= 0xCFC && Port + Width <= 0xD00) {
    ConfigWrite(Port, Width, Value);
  }
}

UINT32 TestCpu::MmioRead(UINTN Address, UINT8 Width) {
  // Zeroed first, so that reads narrower than 4 bytes come back zero-extended. The address is real
  // host memory.
  uint32_t Value = 0;
  std::memcpy(&Value, reinterpret_cast<const void *>(Address), Width);
  return Value;
}

void TestCpu::MmioWrite(UINTN Address, UINT8 Width, UINT32 Value) {
  std::memcpy(reinterpret_cast<void *>(Address), &Value, Width);
}

UINT64 TestCpu::ReadTsc() {
  NowNs_ += kAccessCostNs;
  // The division is exact only while kTscHz is a multiple of 1 GHz; at 2 GHz, 100 ns count as 200
  // ticks.
  return NowNs_ * (kTscHz / 1000000000u);
}

void TestCpu::ReadIdtr(IA32_DESCRIPTOR *Idtr) {
  Idtr->Limit = IdtLimit_;
  Idtr->Base = IdtBase_;
}

void TestCpu::DeadLoop() {
  std::fprintf(stderr, "TestCpu: dead loop reached\n");
  // The function must not return, so the whole test program ends here.
  std::abort();
}

}  // namespace platform_test
