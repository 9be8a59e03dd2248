// The recorder on its own: the access logs share one bound, status code listeners may record while they
// are told, and clearing starts the count of dropped accesses again.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <gtest/gtest.h>

#include "Simulator/Core/Recorder.h"

namespace {

sim::PortAccess Port(uint16_t port) { return {0, port, 1, false, 0, -1}; }
sim::MmioAccess Mmio(uint32_t address) { return {0, address, 4, false, 0, -1}; }

TEST(Recorder, BothAccessLogsShareOneBoundAndCountWhatPassesIt) {
  sim::Recorder r({true, 3, nullptr, nullptr});
  r.LogPort(Port(0x80));
  r.LogMmio(Mmio(0x1000));
  r.LogPort(Port(0x81));
  r.LogMmio(Mmio(0x2000));
  r.LogPort(Port(0x82));
  EXPECT_EQ(r.PortLog().size(), 2u);
  EXPECT_EQ(r.MmioLog().size(), 1u);
  EXPECT_EQ(r.DroppedAccesses(), 2u);
  r.Clear();
  EXPECT_EQ(r.DroppedAccesses(), 0u);
  r.LogPort(Port(0x83));
  EXPECT_EQ(r.PortLog().size(), 1u);

  sim::Recorder off({false, 3, nullptr, nullptr});
  for (int i = 0; i < 5; ++i) off.LogPort(Port(0x80));
  EXPECT_TRUE(off.PortLog().empty());
  EXPECT_EQ(off.DroppedAccesses(), 0u);  // not kept is not dropped
}

// A decoder turns a status code into a debug message, and a listener may report a status code of its own:
// each listener sees the record as reported, though the list grows under it.
TEST(Recorder, ListenersSeeEachRecordAfterItIsKeptAndMayAddMore) {
  sim::Recorder r({true, 100, nullptr, nullptr});
  std::vector<uint32_t> first, second;
  r.AddStatusCodeListener([&](const sim::StatusCodeRecord &record) {
    first.push_back(record.value);
    EXPECT_EQ(r.StatusCodes().size(), first.size());  // kept before the listeners hear of it
    if (record.value == 1) {
      for (uint32_t v = 10; v < 40; ++v) r.RecordStatusCode({2, v, 0, false, {}, {}, 0});
    }
  });
  r.AddStatusCodeListener([&](const sim::StatusCodeRecord &record) {
    second.push_back(record.value);
    if (record.value == 1) {
      EXPECT_EQ(record.data, (std::vector<uint8_t>{7, 8, 9}));
      r.RecordDebugMessage(4, "decoded");
    }
  });
  r.RecordStatusCode({2, 1, 0, false, {}, {7, 8, 9}, 0});
  ASSERT_EQ(first.size(), 31u);
  ASSERT_EQ(second.size(), 31u);
  EXPECT_EQ(first.front(), 1u);
  EXPECT_EQ(second.back(), 1u);  // told last, after the records the first listener added
  EXPECT_EQ(r.StatusCodes().size(), 31u);
  ASSERT_EQ(r.DebugLog().size(), 1u);
  EXPECT_EQ(r.DebugLog()[0].text, "decoded");
}

}  // namespace
