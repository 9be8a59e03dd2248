// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/PciLib.h>

#include <gtest/gtest.h>

#include <functional>

#include "TestCpu.h"

namespace {

using platform_test::PortAccess;
using platform_test::TestCpu;

// Checks PCI configuration access through ports 0xCF8 and 0xCFC to 0xCFF on a simulated CPU. One
// test compares the full list of port accesses for each kind of call, with interrupts on and off,
// and requires CF8 and the interrupt flag to end as they began. The other checks that the data
// reaches the addressed function and no neighbour. The library calls take no CPU argument, so a
// TestCpu must exist before they run.
constexpr UINT32 kPreviousCf8 = 0x8000F840u;  // someone else's address left in CF8

struct Case {
  const char *Name;
  std::function<UINT32()> Call;
  UINT32 Result;
  std::vector<PortAccess> Data;  // the accesses between setting and restoring CF8
};

// Each access: interrupts off, CF8 saved, the address written, the data port(s), CF8 and the flag restored.
TEST(PciLibTest, ExactPortSequence) {
  const UINTN Reg = PCI_LIB_ADDRESS(1, 2, 3, 0x46);  // CF8 0x80011346 & ~3, data at 0xCFE
  // 0x80000000 enables the access, bus 1 adds 0x10000, device 2 adds 0x1000, function 3 adds 0x300
  // and the register 0x44. The low two bits of offset 0x46 choose the data port instead: 0xCFC +
  // 2.
  const UINT32 Address = 0x80011344u;
  // Each configuration byte holds its own offset, so a 16-bit read at 0x46 gives 0x4746, low byte
  // first. Or8 returns the value written, 0x46 | 0x81 = 0xC7, and And8 likewise gives 0x46 & 0x0F
  // = 0x06.
  const Case Cases[] = {
      {"Read8", [&] { return (UINT32)PciRead8(Reg); }, 0x46, {{false, 0xCFE, 1, 0x46, false}}},
      {"Read16", [&] { return (UINT32)PciRead16(Reg); }, 0x4746, {{false, 0xCFE, 2, 0x4746, false}}},
      {"Read32",
       [&] { return PciRead32(PCI_LIB_ADDRESS(1, 2, 3, 0x44)); },
       0x47464544,
       {{false, 0xCFC, 4, 0x47464544, false}}},
      {"Write8", [&] { return (UINT32)PciWrite8(Reg, 0xAB); }, 0xAB, {{true, 0xCFE, 1, 0xAB, false}}},
      {"Write16", [&] { return (UINT32)PciWrite16(Reg, 0xBEEF); }, 0xBEEF, {{true, 0xCFE, 2, 0xBEEF, false}}},
      {"Write32",
       [&] { return PciWrite32(PCI_LIB_ADDRESS(1, 2, 3, 0x44), 0x12345678); },
       0x12345678,
       {{true, 0xCFC, 4, 0x12345678, false}}},
      {"Or8",
       [&] { return (UINT32)PciOr8(Reg, 0x81); },
       0xC7,
       {{false, 0xCFE, 1, 0x46, false}, {true, 0xCFE, 1, 0xC7, false}}},
      {"And8",
       [&] { return (UINT32)PciAnd8(Reg, 0x0F); },
       0x06,
       {{false, 0xCFE, 1, 0x46, false}, {true, 0xCFE, 1, 0x06, false}}},
  };
  for (bool Interrupts : {true, false}) {
    for (const Case &C : Cases) {
      // A new CPU for each case, so neither the access list nor bytes written by an earlier case
      // carry over.
      TestCpu Cpu;
      TestCpu::ConfigSpace &Space = Cpu.AddPciFunction(1, 2, 3);
      for (int Offset = 0; Offset < 256; Offset++) {
        Space[Offset] = (UINT8)Offset;
      }
      Cpu.SetCf8(kPreviousCf8);
      Cpu.SetInterrupts(Interrupts);

      EXPECT_EQ(C.Result, C.Call()) << C.Name;

      // The same list is expected for both values of Interrupts. It opens with the read that saves
      // CF8 and closes with the write that puts it back.
      std::vector<PortAccess> Expected = {{false, 0xCF8, 4, kPreviousCf8, false}, {true, 0xCF8, 4, Address, false}};
      Expected.insert(Expected.end(), C.Data.begin(), C.Data.end());
      Expected.push_back({true, 0xCF8, 4, kPreviousCf8, false});
      EXPECT_EQ(Expected, Cpu.Accesses()) << C.Name << (Interrupts ? " with interrupts on" : " with interrupts off");
      EXPECT_EQ(kPreviousCf8, Cpu.Cf8()) << C.Name;
      EXPECT_EQ(Interrupts, Cpu.Interrupts()) << C.Name;
    }
  }
}

TEST(PciLibTest, WritesLandInTheAddressedFunction) {
  TestCpu Cpu;
  TestCpu::ConfigSpace &Lpc = Cpu.AddPciFunction(0, 31, 0);
  TestCpu::ConfigSpace &Other = Cpu.AddPciFunction(0, 30, 0);
  PciWrite16(PCI_LIB_ADDRESS(0, 31, 0, 0x42), 0x1234);
  // Offset 0xFF is the last byte of the function's 256.
  PciWrite8(PCI_LIB_ADDRESS(0, 31, 0, 0xFF), 0x77);
  // The 16-bit value is stored low byte first: 0x34 at 0x42 and 0x12 at 0x43.
  EXPECT_EQ(0x34, Lpc[0x42]);
  EXPECT_EQ(0x12, Lpc[0x43]);
  EXPECT_EQ(0x77, Lpc[0xFF]);
  // The neighbouring device must still be all zero.
  EXPECT_EQ(TestCpu::ConfigSpace{}, Other);
  EXPECT_EQ(0x1234u, PciRead16(PCI_LIB_ADDRESS(0, 31, 0, 0x42)));
  // An absent function reads all ones.
  EXPECT_EQ(0xFFFFFFFFu, PciRead32(PCI_LIB_ADDRESS(255, 31, 7, 0)));
}

}  // namespace
