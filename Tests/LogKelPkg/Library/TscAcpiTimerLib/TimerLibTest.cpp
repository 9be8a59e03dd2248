// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/TimerLib.h>

#include <gtest/gtest.h>

#include "TestCpu.h"

namespace {

using platform_test::PortAccess;
using platform_test::TestCpu;

constexpr UINT32 kLpcCf8Pm = 0x8000F840u;
constexpr UINT32 kLpcCf8Acpi = 0x8000F844u;

// Config writes the delay made to the LPC bridge, as (CF8 address, data port, width, value).
std::vector<std::tuple<UINT32, UINT16, UINT8, UINT32>> LpcWrites(TestCpu &Cpu) {
  std::vector<std::tuple<UINT32, UINT16, UINT8, UINT32>> Writes;
  UINT32 Cf8 = 0;
  for (const PortAccess &A : Cpu.Accesses()) {
    if (A.Write && A.Port == 0xCF8) {
      Cf8 = A.Value;
    } else if (A.Write && A.Port >= 0xCFC && A.Port <= 0xCFF) {
      Writes.push_back({Cf8, A.Port, A.Width, A.Value});
    }
  }
  return Writes;
}

bool ReadsPort(TestCpu &Cpu, UINT16 Port) {
  for (const PortAccess &A : Cpu.Accesses()) {
    if (!A.Write && A.Port == Port && A.Width == 4) {
      return true;
    }
  }
  return false;
}

double ElapsedUs(TestCpu &Cpu, uint64_t StartNs) { return (double)(Cpu.NowNs() - StartNs) / 1000.0; }

TEST(TimerLibTest, DelayCalibratesThenWaits) {
  struct Case {
    UINTN MicroSeconds;
    double MinUs, MaxUs;
  };
  // Each call spends 1 ms measuring the TSC against the PM timer, then the delay itself.
  const Case Cases[] = {{1000, 1990, 2020}, {0, 995, 1010}, {1, 996, 1012}, {50000, 50990, 51030}};
  for (const Case &C : Cases) {
    TestCpu Cpu;
    Cpu.AddLpcBridge(0x600, true);
    Cpu.Advance(12345678);
    uint64_t Start = Cpu.NowNs();
    EXPECT_EQ(C.MicroSeconds, MicroSecondDelay(C.MicroSeconds));
    double Elapsed = ElapsedUs(Cpu, Start);
    EXPECT_GE(Elapsed, C.MinUs) << C.MicroSeconds;
    EXPECT_LE(Elapsed, C.MaxUs) << C.MicroSeconds;
    EXPECT_TRUE(ReadsPort(Cpu, 0x608));
    EXPECT_TRUE(LpcWrites(Cpu).empty()) << "an enabled ACPI base is left alone";
  }
}

TEST(TimerLibTest, ProgramsTheAcpiBaseWhenDisabled) {
  TestCpu Cpu;
  Cpu.AddLpcBridge(0x1000, false);
  (*Cpu.PciFunction(0, 31, 0))[0x44] = 0x15;  // other bits of the control register survive
  uint64_t Start = Cpu.NowNs();
  EXPECT_EQ(1000u, MicroSecondDelay(1000));
  double Elapsed = ElapsedUs(Cpu, Start);
  EXPECT_GE(Elapsed, 1990);
  EXPECT_LE(Elapsed, 2020);

  std::vector<std::tuple<UINT32, UINT16, UINT8, UINT32>> Expected = {{kLpcCf8Pm, 0xCFC, 2, 0x0400},
                                                                     {kLpcCf8Acpi, 0xCFC, 1, 0x95}};
  EXPECT_EQ(Expected, LpcWrites(Cpu));
  EXPECT_TRUE(ReadsPort(Cpu, 0x408));
  EXPECT_FALSE(ReadsPort(Cpu, 0x1008));

  // Enabled now, so the next call programs nothing.
  Cpu.Accesses().clear();
  MicroSecondDelay(10);
  EXPECT_TRUE(LpcWrites(Cpu).empty());
  EXPECT_TRUE(ReadsPort(Cpu, 0x408));
}

TEST(TimerLibTest, PmTimerWrapAround) {
  // Start just below the 24-bit wrap: an unmasked difference would end the measurement at once.
  for (UINT32 Start : {0xFFFFFFu, 0xFFFF00u, 0xFFF000u}) {
    TestCpu Cpu;
    Cpu.AddLpcBridge(0x600, true);
    Cpu.SetPmTimerStart(Start);
    uint64_t Begin = Cpu.NowNs();
    MicroSecondDelay(1000);
    double Elapsed = ElapsedUs(Cpu, Begin);
    EXPECT_GE(Elapsed, 1990) << std::hex << Start;
    EXPECT_LE(Elapsed, 2020) << std::hex << Start;
  }
}

size_t ReadsOfPort(TestCpu &Cpu, UINT16 Port) {
  size_t Reads = 0;
  for (const PortAccess &A : Cpu.Accesses()) {
    Reads += (!A.Write && A.Port == Port && A.Width == 4);
  }
  return Reads;
}

// No function at 0:31.0 (QEMU's pc): its registers read all ones, and so does the timer port computed from
// them (0xFF80 + 8). The delay ends all the same and spends at least one port read per microsecond, each
// taking about that long on LPC; the give-up costs about what a measurement does.
TEST(TimerLibTest, TimerThatDoesNotCountEndsTheDelayAfterAPortReadPerMicrosecond) {
  struct Case {
    bool Nano;
    UINTN Amount;
    size_t MinReads;
  };
  const Case Cases[] = {{false, 0, 0}, {false, 1, 1},   {false, 1000, 1000}, {false, 50000, 50000},
                        {true, 1, 1},  {true, 1500, 2}, {true, 500000, 500}};
  for (const Case &C : Cases) {
    SCOPED_TRACE(testing::Message() << (C.Nano ? "ns " : "us ") << C.Amount);
    TestCpu Cpu;
    EXPECT_EQ(C.Amount, C.Nano ? NanoSecondDelay(C.Amount) : MicroSecondDelay(C.Amount));
    const size_t Reads = ReadsOfPort(Cpu, 0xFF88);
    EXPECT_GE(Reads, C.MinReads);
    EXPECT_LE(Reads, C.MinReads + 2000);
    EXPECT_TRUE(LpcWrites(Cpu).empty()) << "all ones reads as an enabled decode";
  }
}

TEST(TimerLibTest, NanoSecondDelayAndCounter) {
  TestCpu Cpu;
  Cpu.AddLpcBridge(0x600, true);
  uint64_t Start = Cpu.NowNs();
  EXPECT_EQ(500000u, NanoSecondDelay(500000));
  double Elapsed = ElapsedUs(Cpu, Start);
  EXPECT_GE(Elapsed, 1490);
  EXPECT_LE(Elapsed, 1520);

  UINT64 First = GetPerformanceCounter();
  Cpu.Advance(1000);
  EXPECT_GE(GetPerformanceCounter() - First, 2000u);  // 2 GHz TSC over 1 us
}

TEST(TimerLibTest, CounterPropertiesGiveTheMeasuredTscRate) {
  TestCpu Cpu;
  Cpu.AddLpcBridge(0x600, true);
  UINT64 StartValue = 1, EndValue = 0;
  uint64_t Begin = Cpu.NowNs();
  UINT64 Hz = GetPerformanceCounterProperties(&StartValue, &EndValue);
  EXPECT_NEAR((double)Hz, 2e9, 2e9 * 0.001);  // the test CPU's 2 GHz, over one PM timer millisecond
  EXPECT_GE(ElapsedUs(Cpu, Begin), 995);      // it was measured, not assumed
  EXPECT_EQ(StartValue, 0u);
  EXPECT_EQ(EndValue, ~0ull);
  EXPECT_NE(GetPerformanceCounterProperties(nullptr, nullptr), 0u);
}

TEST(TimerLibTest, TicksBecomeNanosecondsAtTheMeasuredRate) {
  TestCpu Cpu;
  Cpu.AddLpcBridge(0x600, true);
  struct Case {
    UINT64 Ticks;
    double Ns;
  };
  // 2 ticks per ns; the last is past what a plain Ticks * 1e9 could hold in 64 bits.
  for (const Case &C :
       {Case{0, 0}, Case{2, 1}, Case{2000000, 1e6}, Case{2000000001, 1e9}, Case{1ull << 62, 2.3058e18}}) {
    SCOPED_TRACE(C.Ticks);
    EXPECT_NEAR((double)GetTimeInNanoSecond(C.Ticks), C.Ns, C.Ns * 0.001 + 1);
  }
  // Counter readings a microsecond apart are a microsecond, and the time the reads take.
  UINT64 First = GetPerformanceCounter();
  Cpu.Advance(1000);
  UINT64 Ns = GetTimeInNanoSecond(GetPerformanceCounter() - First);
  EXPECT_GE(Ns, 1000u);
  EXPECT_LE(Ns, 1200u);
}

}  // namespace
