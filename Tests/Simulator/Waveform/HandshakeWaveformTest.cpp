// The CRIC GPO line and its polls in the dump, against what the machine recorded of the same run: a
// rising edge at each write that the processor took, the falling edge when the processor cleared the
// line (a timed answer at its own time, however late anyone looked), and one poll event per GPO read of
// each send.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <gtest/gtest.h>

#include <sstream>

#include "Kit/CricMap.h"
#include "Simulator/Board/PlatformBoard.h"
#include "Simulator/Waveform/PlatformWaveforms.h"
#include "Tests/Support/LinkedModule.h"
#include "VcdRead.h"

namespace sim {
namespace {

struct Case {
  const char *name;
  MpConfig mp;
  int sends;
  uint64_t idle_after_ns;  // platform time that passes after the last send
};

MpConfig Mp(MpConfig::Ack ack, uint64_t after_us = 0, uint32_t after_reads = 0, uint32_t fail_read_at = 0) {
  MpConfig mp;
  mp.ack = ack;
  mp.ack_after_us = after_us;
  mp.ack_after_reads = after_reads;
  mp.fail_read_at = fail_read_at;
  return mp;
}

const Case kCases[] = {
    {"timed answer", Mp(MpConfig::after_us, 500), 2, 0},
    {"answer after reads", Mp(MpConfig::after_reads, 0, 3), 2, 0},
    {"never: timeout, then a refused send", Mp(MpConfig::never), 2, 0},
    {"a failed read ends the wait", Mp(MpConfig::after_reads, 0, 5, 2), 1, 0},
    // After the timeout, while the notice goes out on COM1: nothing asks the processor then, so only the
    // end of the run finds the clear, after later serial bits came in.
    {"late answer during the notice", Mp(MpConfig::after_us, 6'033'000), 1, 0},
    {"late answer after the run's sends", Mp(MpConfig::after_us, 7'000'000), 1, 2'000'000'000},
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class HandshakeWaveform : public ::testing::TestWithParam<Case> {};

TEST_P(HandshakeWaveform, EdgesAndPollsFollowTheRecords) {
  const Case &c = GetParam();
  std::ostringstream out;
  PlatformWaveforms waves(out);
  MachineConfig config;
  sim::BoardConfig board;
  board.mp = c.mp;
  board.trace = &waves;
  Machine machine(test::Linked(config), sim::OnPlatform(board));
  waves.Attach(machine);
  ASSERT_EQ(machine.Boot(), EFI_SUCCESS);
  std::vector<std::pair<uint64_t, uint64_t>> windows;
  for (int i = 0; i < c.sends; ++i) {
    const uint64_t start = machine.Clock().NowNs();
    machine.Send(1, {'e', static_cast<uint8_t>('0' + i)});
    windows.push_back({start, machine.Clock().NowNs()});
  }
  machine.Clock().Advance(c.idle_after_ns);
  const uint64_t end = machine.Clock().NowNs();
  waves.Finish(machine);
  const vcdtest::Dump dump = vcdtest::Read(out.str());
  ASSERT_TRUE(dump.ordered);
  EXPECT_EQ(dump.type.at("cric_gpo"), "wire");
  EXPECT_EQ(dump.type.at("gpo_poll"), "event");

  // What the records say: the raises are the processor's takes, each at a CRIC GPO write.
  std::vector<std::pair<uint64_t, bool>> expected;
  std::vector<uint64_t> reads;
  for (const MpMessage &m : sim::BoardOf(machine).Calls().MpReceived()) {
    bool at_write = false;
    for (const ScanChainCall &call : sim::BoardOf(machine).Calls().ScanChainCalls()) {
      at_write = at_write || (call.op == "GpoWrite" && kit::IsCricGpo(call.first, call.second) && call.value == 1 &&
                              call.time_ns == m.time_ns);
    }
    EXPECT_TRUE(at_write) << m.time_ns;
    expected.push_back({m.time_ns, true});
    if (c.mp.ack == MpConfig::after_us && m.time_ns + c.mp.ack_after_us * 1000 <= end) {
      expected.push_back({m.time_ns + c.mp.ack_after_us * 1000, false});
    } else if (c.mp.ack == MpConfig::after_reads) {
      for (const ScanChainCall &call : sim::BoardOf(machine).Calls().ScanChainCalls()) {
        if (call.op == "GpoRead" && call.time_ns > m.time_ns && call.status == EFI_SUCCESS && call.value == 0) {
          expected.push_back({call.time_ns, false});
          break;
        }
      }
    }
  }
  for (const ScanChainCall &call : sim::BoardOf(machine).Calls().ScanChainCalls()) {
    if (call.op == "GpoRead" && kit::IsCricGpo(call.first, call.second)) reads.push_back(call.time_ns);
  }
  const auto &gpo = dump.changes.count("cric_gpo") ? dump.changes.at("cric_gpo") : decltype(expected){};
  EXPECT_EQ(gpo, expected);
  EXPECT_FALSE(expected.empty());

  // One poll per GPO read, each in the send that made it.
  std::vector<uint64_t> polls;
  if (dump.changes.count("gpo_poll") != 0) {
    for (const auto &[t, level] : dump.changes.at("gpo_poll")) polls.push_back(t);
  }
  EXPECT_EQ(polls, reads);
  ASSERT_EQ(machine.Recorder().Sends().size(), windows.size());
  for (size_t i = 0; i < windows.size(); ++i) {
    uint32_t in_send = 0;
    for (uint64_t t : polls) in_send += t >= windows[i].first && t <= windows[i].second ? 1 : 0;
    EXPECT_EQ(in_send, machine.Recorder().Sends()[i].polls) << "send " << i;
  }
  EXPECT_GE(dump.end_ns, end);
}

INSTANTIATE_TEST_SUITE_P(Processor, HandshakeWaveform, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) {
                           std::string name;
                           for (const char *p = info.param.name; *p != '\0'; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// The notice goes out while the late answer is pending: the case above tests the held changes only if
// its clear falls among the serial bits.
TEST(HandshakeWaveformCase, LateAnswerFallsDuringTheNotice) {
  std::ostringstream out;
  PlatformWaveforms waves(out);
  MachineConfig config;
  sim::BoardConfig board;
  board.mp = kCases[4].mp;
  board.trace = &waves;
  Machine machine(test::Linked(config), sim::OnPlatform(board));
  waves.Attach(machine);
  machine.Boot();
  machine.Send(1, {'e'});
  waves.Finish(machine);
  const vcdtest::Dump dump = vcdtest::Read(out.str());
  const auto &tx = dump.changes.at("com1_tx");
  const uint64_t clear = dump.changes.at("cric_gpo").back().first;
  ASSERT_GT(tx.size(), 100u);
  EXPECT_GT(clear, tx.front().first);
  EXPECT_LT(clear, tx.back().first);
}

}  // namespace
}  // namespace sim
