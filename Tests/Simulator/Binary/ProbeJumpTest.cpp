// Jumps of a built image's polling loops by probing with rollback: the default clock must end each loop
// at the platform time, with the registers and memory, that stepping every round gives, whether the loop
// is jumped (a wait on a counter difference) or must not be (a loop that also counts its rounds, a wait
// for a window of the counter's bits that a search by doubling steps over).
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "Simulator/Board/PlatformBoard.h"
#include "Simulator/Core/Machine.h"
#include "TinyImage.h"

namespace {

// The rounds each skip line names, and the reads that reached a device.
struct Skips : sim::TraceSink {
  void Port(const sim::Machine &, const sim::PortAccess &) override { ++ports; }
  void Mmio(const sim::Machine &, const sim::MmioAccess &) override {}
  void Pei(const sim::Machine &, const sim::PeiCall &) override {}
  void Skip(const sim::Machine &, const sim::SkipRecord &skip) override { rounds.push_back(skip.rounds); }
  std::vector<uint64_t> rounds;
  uint64_t ports = 0;
};

struct Ending {
  uint64_t result;  // EDX:EAX: the TSC read after the loop, or what the code computed
  uint64_t now_ns;
  sim::Outcome::Kind kind;
  std::vector<uint64_t> skipped;
};

Ending RunOn(const std::vector<uint8_t> &code, sim::ClockMode mode) {
  test::TinyRun run(code);
  Skips skips;
  sim::MachineConfig config;
  config.module = run.module.get();
  config.clock_mode = mode;
  config.trace = &skips;
  sim::Machine m(config, sim::OnPlatform());
  const uint64_t result = m.Boot();
  return {result, m.Clock().NowNs(), m.LastOutcome().kind, skips.rounds};
}

TEST(ProbeJumpTest, LoopsEndWhereSteppingEndsThem) {
  struct Case {
    const char *what;
    std::vector<uint8_t> code;
  } cases[] = {
      // rdtsc; mov esi, eax; mov edi, edx
      // loop: rdtsc; sub eax, esi; sbb edx, edi; mov [esp-4], eax; jnz done; cmp eax, 1000000; jae done
      //       pause; jmp loop
      // done: rdtsc; ret
      {"a wait on the TSC, a store each round",
       {0x0f, 0x31, 0x89, 0xc6, 0x89, 0xd7, 0x0f, 0x31, 0x29, 0xf0, 0x19, 0xfa, 0x89, 0x44, 0x24, 0xfc,
        0x75, 0x0b, 0x3d, 0x40, 0x42, 0x0f, 0x00, 0x73, 0x04, 0xf3, 0x90, 0xeb, 0xe9, 0x0f, 0x31, 0xc3}},
      // the same wait, also left after 500 rounds: mov ecx, 500 first, dec ecx; jz done before the pause
      {"a wait that also counts its rounds",
       {0xb9, 0xf4, 0x01, 0x00, 0x00, 0x0f, 0x31, 0x89, 0xc6, 0x89, 0xd7, 0x0f, 0x31, 0x29, 0xf0, 0x19, 0xfa, 0x75,
        0x0e, 0x3d, 0x40, 0x42, 0x0f, 0x00, 0x73, 0x07, 0x49, 0x74, 0x04, 0xf3, 0x90, 0xeb, 0xea, 0x0f, 0x31, 0xc3}},
      // loop: rdtsc; and eax, 0xF0000; cmp eax, 0x50000; je done; pause; jmp loop
      // done: rdtsc; ret
      {"a wait for a window of the TSC's bits",
       {0x0f, 0x31, 0x25, 0x00, 0x00, 0x0f, 0x00, 0x3d, 0x00, 0x00, 0x05, 0x00, 0x74, 0x04, 0xf3, 0x90, 0xeb, 0xee,
        0x0f, 0x31, 0xc3}},
      // loop: rdtsc; rdtsc; and eax, 0xF0000; cmp eax, 0x80000; je done; pause; jmp loop
      // done: rdtsc; ret. Its first window lies between two doublings of the search, a later one on one.
      {"a wait for a window that a doubling search steps over",
       {0x0f, 0x31, 0x0f, 0x31, 0x25, 0x00, 0x00, 0x0f, 0x00, 0x3d, 0x00, 0x00,
        0x08, 0x00, 0x74, 0x04, 0xf3, 0x90, 0xeb, 0xec, 0x0f, 0x31, 0xc3}},
  };
  for (const Case &c : cases) {
    const Ending step = RunOn(c.code, sim::ClockMode::step);
    const Ending exact = RunOn(c.code, sim::ClockMode::exact);
    EXPECT_EQ(step.kind, sim::Outcome::completed) << c.what;
    EXPECT_EQ(exact.kind, sim::Outcome::completed) << c.what;
    EXPECT_EQ(exact.now_ns, step.now_ns) << c.what;
    EXPECT_EQ(exact.result, step.result) << c.what;
    EXPECT_TRUE(step.skipped.empty()) << c.what;
    std::printf("%s: %zu skips %llu\n", c.what, exact.skipped.size(), exact.skipped.empty() ? 0ull : (unsigned long long)exact.skipped[0]);
  }
}

}  // namespace
