// Jumps of a built image's polling loops by probing with rollback: the default clock must end each loop
// at the platform time, with the registers, memory and device accesses, that stepping every round gives,
// whether the loop is jumped (a wait on a counter difference) or must not be (a loop that also counts its
// rounds, a wait for a window of the counter's bits that a search by doubling steps over).
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "Simulator/Board/PlatformBoard.h"
#include "Simulator/Core/Machine.h"
#include "TinyImage.h"

namespace {

// The skip lines' rounds, and the port lines, of a run's trace.
struct Skips : sim::TraceSink {
  void Port(const sim::Machine &, const sim::PortAccess &) override { ++port_lines; }
  void Mmio(const sim::Machine &, const sim::MmioAccess &) override {}
  void Pei(const sim::Machine &, const sim::PeiCall &) override {}
  void Skip(const sim::Machine &, const sim::SkipRecord &skip) override { rounds.push_back(skip.rounds); }
  std::vector<uint64_t> rounds;
  uint64_t port_lines = 0;
};

struct Ending {
  uint64_t result;  // EDX:EAX as the code leaves them
  uint64_t now_ns;
  sim::Outcome::Kind kind;
  std::map<std::string, std::pair<uint64_t, uint64_t>> io;  // reads and writes by device
  Skips trace;
};

Ending RunOn(const std::vector<uint8_t> &code, sim::ClockMode mode) {
  test::TinyRun run(code);
  Ending e{};
  sim::MachineConfig config;
  config.module = run.module.get();
  config.clock_mode = mode;
  config.trace = &e.trace;
  sim::Machine m(config, sim::OnPlatform());
  e.result = m.Boot();
  e.now_ns = m.Clock().NowNs();
  e.kind = m.LastOutcome().kind;
  for (const auto &[name, stats] : m.Buses().IoStatistics()) e.io[name] = {stats.reads, stats.writes};
  return e;
}

std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The LPC bridge's ACPI decode on at 0x400, which puts the PM timer at port 0x408:
// out 0xCF8 <- 0x8000F840, out 0xCFC <- 0x400, out 0xCF8 <- 0x8000F844, out 0xCFC/1 <- 0x80; mov dx, 0x408
const std::vector<uint8_t> kPmTimerOn = {0x66, 0xba, 0xf8, 0x0c, 0xb8, 0x40, 0xf8, 0x00, 0x80, 0xef, 0x66,
                                         0xba, 0xfc, 0x0c, 0xb8, 0x00, 0x04, 0x00, 0x00, 0xef, 0x66, 0xba,
                                         0xf8, 0x0c, 0xb8, 0x44, 0xf8, 0x00, 0x80, 0xef, 0x66, 0xba, 0xfc,
                                         0x0c, 0xb0, 0x80, 0xee, 0x66, 0xba, 0x08, 0x04};

TEST(ProbeJumpTest, LoopsEndWhereSteppingEndsThem) {
  struct Case {
    const char *what;
    std::vector<uint8_t> code;
    bool jumped;            // whether the default clock must have jumped it
    uint64_t traced_reads;  // port lines per round
  } cases[] = {
      // mov dword [esp-12], 0; rdtsc; mov esi, eax; mov edi, edx
      // loop: rdtsc; sub eax, esi; sbb edx, edi; mov [esp-4], eax; jnz done; cmp eax, 1000000; jae done
      //       pause; jmp loop
      // done: inc dword [esp-12]; mov eax, [esp-12]; mov edx, [esp-4]; ret
      // (the count of exits is 1 only if every probe that ran the exit had its store undone)
      {"a wait on the TSC",
       {0xc7, 0x44, 0x24, 0xf4, 0x00, 0x00, 0x00, 0x00, 0x0f, 0x31, 0x89, 0xc6, 0x89, 0xd7, 0x0f, 0x31, 0x29,
        0xf0, 0x19, 0xfa, 0x89, 0x44, 0x24, 0xfc, 0x75, 0x0b, 0x3d, 0x40, 0x42, 0x0f, 0x00, 0x73, 0x04, 0xf3,
        0x90, 0xeb, 0xe9, 0xff, 0x44, 0x24, 0xf4, 0x8b, 0x44, 0x24, 0xf4, 0x8b, 0x54, 0x24, 0xfc, 0xc3},
       true,
       0},
      // in eax, dx; and eax, 0xFFFFFF; mov esi, eax
      // loop: in eax, dx; sub eax, esi; and eax, 0xFFFFFF; mov [esp-8], eax; cmp eax, 3579; jae done
      //       pause; jmp loop
      // done: mov eax, [esp-8]; ret
      {"a wait on the PM timer",
       Cat(kPmTimerOn, {0xed, 0x25, 0xff, 0xff, 0xff, 0x00, 0x89, 0xc6, 0xed, 0x29, 0xf0, 0x25,
                        0xff, 0xff, 0xff, 0x00, 0x89, 0x44, 0x24, 0xf8, 0x3d, 0xfb, 0x0d, 0x00,
                        0x00, 0x73, 0x04, 0xf3, 0x90, 0xeb, 0xe9, 0x8b, 0x44, 0x24, 0xf8, 0xc3}),
       true, 1},
      // the wait on the TSC, also left after 500 rounds: mov ecx, 500 first, dec ecx; jz done before the pause
      {"a wait that also counts its rounds",
       {0xb9, 0xf4, 0x01, 0x00, 0x00, 0x0f, 0x31, 0x89, 0xc6, 0x89, 0xd7, 0x0f, 0x31, 0x29, 0xf0, 0x19, 0xfa, 0x75,
        0x0e, 0x3d, 0x40, 0x42, 0x0f, 0x00, 0x73, 0x07, 0x49, 0x74, 0x04, 0xf3, 0x90, 0xeb, 0xea, 0x0f, 0x31, 0xc3},
       false,
       0},
      // loop: rdtsc; rdtsc; and eax, 0xF0000; cmp eax, 0x80000; je done; pause; jmp loop
      // done: rdtsc; ret. Its first window lies between two doublings of the search, a later one on one.
      {"a wait for a window that a doubling search steps over",
       {0x0f, 0x31, 0x0f, 0x31, 0x25, 0x00, 0x00, 0x0f, 0x00, 0x3d, 0x00, 0x00,
        0x08, 0x00, 0x74, 0x04, 0xf3, 0x90, 0xeb, 0xec, 0x0f, 0x31, 0xc3},
       false,
       0},
      // in eax, dx; mov esi, eax; and esi, 0x800
      // loop: in eax, dx; and eax, 0x800; cmp eax, esi; jne done; pause; jmp loop
      // done: rdtsc; ret. Waits for bit 11 of the PM timer to flip: it may be jumped, never wrongly.
      {"a wait for a bit of the PM timer to flip",
       Cat(kPmTimerOn, {0xed, 0x89, 0xc6, 0x81, 0xe6, 0x00, 0x08, 0x00, 0x00, 0xed, 0x25, 0x00, 0x08,
                        0x00, 0x00, 0x39, 0xf0, 0x75, 0x04, 0xf3, 0x90, 0xeb, 0xf2, 0x0f, 0x31, 0xc3}),
       false, 1},
  };
  for (const Case &c : cases) {
    const Ending step = RunOn(c.code, sim::ClockMode::step);
    const Ending exact = RunOn(c.code, sim::ClockMode::exact);
    ASSERT_EQ(step.kind, sim::Outcome::completed) << c.what;
    ASSERT_EQ(exact.kind, sim::Outcome::completed) << c.what;
    EXPECT_EQ(exact.now_ns, step.now_ns) << c.what;
    EXPECT_EQ(exact.result, step.result) << c.what;
    EXPECT_EQ(exact.io, step.io) << c.what;
    EXPECT_TRUE(step.trace.rounds.empty()) << c.what;
    if (c.jumped) {
      EXPECT_EQ(exact.trace.rounds.size(), 1u) << c.what;
    }
    // The step trace is the default one with each skip line's rounds put back.
    const uint64_t skipped = std::accumulate(exact.trace.rounds.begin(), exact.trace.rounds.end(), uint64_t{0});
    EXPECT_EQ(exact.trace.port_lines + skipped * c.traced_reads, step.trace.port_lines) << c.what;
  }
}

}  // namespace
