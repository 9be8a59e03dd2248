// The NVRAM, scan chain and PCD PPIs of the simulated platform and the management processor behind
// the CRIC GPO, exercised as a PEIM calls them.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <cstring>

#include <Guid/PlatformPcdTokenSpace.h>

#include "Simulator/Board/PlatformBoard.h"
#include "Simulator/Pei/Guids.h"
#include "Tests/Simulator/Core/SimTestUtil.h"
#include "Tests/Support/LinkedModule.h"

namespace {

template <class T>
T *Locate(sim::Machine &m, const EFI_GUID &guid) {
  CONST EFI_PEI_SERVICES **ps = sim::BoardOf(m).PeiServices();
  VOID *ppi = nullptr;
  EXPECT_EQ((*ps)->LocatePpi(ps, &guid, 0, nullptr, &ppi), EFI_SUCCESS);
  return static_cast<T *>(ppi);
}

TEST(NvramPpi, ReadAndWriteRepeatOverTheStore) {
  sim::MachineConfig config;
  config.nvram = {{0x100, {1, 2, 3, 4}}, {0xBFFFE, {0xAA, 0xBB}}};
  sim::Machine m(test::Linked(config), sim::OnPlatform());
  auto *nv = Locate<NVRAM_ACCESS_PPI>(m, sim::kNvramAccessPpiGuid);
  uint8_t buf[4] = {};
  EXPECT_EQ(nv->Read(nv, 0x101, 3, buf), EFI_SUCCESS);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 3), (std::vector<uint8_t>{2, 3, 4}));
  EXPECT_EQ(nv->Read(nv, 0xBFFFE, 2, buf), EFI_SUCCESS);
  EXPECT_EQ(buf[1], 0xBB);

  uint8_t pattern[2] = {0x5A, 0xA5};
  EXPECT_EQ(nv->WriteRepeat(nv, 0x200, 2, 3, pattern), EFI_SUCCESS);
  EXPECT_EQ(m.Memory().NvramBytes(0x1FF, 8), (std::vector<uint8_t>{0, 0x5A, 0xA5, 0x5A, 0xA5, 0x5A, 0xA5, 0}));
  uint8_t zero = 0;
  m.Memory().WriteNvram(0x4FE, std::vector<uint8_t>(0x302, 0xCC));
  EXPECT_EQ(nv->WriteRepeat(nv, 0x4FE, 1, 0x302, &zero), EFI_SUCCESS);
  EXPECT_EQ(m.Memory().NvramBytes(0x4FE, 0x302), std::vector<uint8_t>(0x302, 0));

  ASSERT_EQ(sim::BoardOf(m).Calls().NvramCalls().size(), 4u);
  const sim::NvramPpiCall &call = sim::BoardOf(m).Calls().NvramCalls()[2];
  EXPECT_EQ(call.op, "WriteRepeat");
  EXPECT_EQ(call.offset, 0x200u);
  EXPECT_EQ(call.size, 2u);
  EXPECT_EQ(call.count, 3u);
  EXPECT_EQ(call.status, EFI_SUCCESS);
}

TEST(NvramPpi, RefusesAccessesBeyondTheStoreAndNullBuffers) {
  sim::Machine m(test::Linked(), sim::OnPlatform());
  auto *nv = Locate<NVRAM_ACCESS_PPI>(m, sim::kNvramAccessPpiGuid);
  uint8_t buf[4] = {9, 9, 9, 9};
  struct Case {
    const char *what;
    EFI_STATUS status;
  };
  std::vector<std::pair<Case, EFI_STATUS>> results = {
      {{"read past the end", EFI_INVALID_PARAMETER}, nv->Read(nv, 0xBFFFF, 2, buf)},
      {{"read with a wrapping offset", EFI_INVALID_PARAMETER}, nv->Read(nv, 0xFFFFFFFFu, 2, buf)},
      {{"read into NULL", EFI_INVALID_PARAMETER}, nv->Read(nv, 0, 1, nullptr)},
      {{"read of nothing", EFI_SUCCESS}, nv->Read(nv, 0xFFFFFFFFu, 0, nullptr)},
      {{"write past the end", EFI_INVALID_PARAMETER}, nv->WriteRepeat(nv, 0xBFFF0, 4, 5, buf)},
      {{"write whose size x count wraps", EFI_INVALID_PARAMETER}, nv->WriteRepeat(nv, 0, 0x10000, 0x10001, buf)},
      {{"write from NULL", EFI_INVALID_PARAMETER}, nv->WriteRepeat(nv, 0, 1, 1, nullptr)},
      {{"write of size 0", EFI_SUCCESS}, nv->WriteRepeat(nv, 0x10, 0, 5, buf)},
      {{"write of count 0", EFI_SUCCESS}, nv->WriteRepeat(nv, 0x10, 4, 0, buf)},
  };
  for (const auto &[c, got] : results) EXPECT_EQ(got, c.status) << c.what;
  EXPECT_EQ(m.Memory().NvramBytes(0xBFFF0, 16), std::vector<uint8_t>(16, 0));
  EXPECT_EQ(m.Memory().NvramBytes(0x10, 4), std::vector<uint8_t>(4, 0));
  EXPECT_EQ(buf[0], 9);
  EXPECT_TRUE(sim::BoardOf(m).Calls().NvramCalls()[2].buffer_null);
}

TEST(NvramPpi, FaultRulesReplaceTheWork) {
  sim::MachineConfig config;
  config.faults = {{"NvramRead", 1, EFI_DEVICE_ERROR}, {"NvramWriteRepeat", 2, EFI_WRITE_PROTECTED}};
  config.nvram = {{0, {7}}};
  sim::Machine m(test::Linked(config), sim::OnPlatform());
  auto *nv = Locate<NVRAM_ACCESS_PPI>(m, sim::kNvramAccessPpiGuid);
  uint8_t byte = 0;
  EXPECT_EQ(nv->Read(nv, 0, 1, &byte), EFI_DEVICE_ERROR);
  EXPECT_EQ(byte, 0);
  EXPECT_EQ(nv->Read(nv, 0, 1, &byte), EFI_SUCCESS);
  EXPECT_EQ(byte, 7);
  uint8_t one = 1;
  EXPECT_EQ(nv->WriteRepeat(nv, 1, 1, 1, &one), EFI_SUCCESS);
  EXPECT_EQ(nv->WriteRepeat(nv, 2, 1, 1, &one), EFI_WRITE_PROTECTED);
  EXPECT_EQ(m.Memory().NvramBytes(1, 2), (std::vector<uint8_t>{1, 0}));
}

// Writes a mailbox record as the module lays it out, then raises the GPO.
void Raise(SCAN_CHAIN_PPI *sc, sim::Machine &m, const std::vector<uint8_t> &record) {
  std::vector<uint8_t> full(516, 0);
  std::copy(record.begin(), record.end(), full.begin());
  m.Memory().WriteNvram(0x500, full);
  uint8_t one = 1;
  EXPECT_EQ(sc->GpoWrite(sc, 0, 15, 15, &one), EFI_SUCCESS);
}

TEST(ManagementProcessor, DecodesTheRecordFromNvram) {
  sim::Machine m(test::Linked(), sim::OnPlatform());
  auto *sc = Locate<SCAN_CHAIN_PPI>(m, sim::kScanChainPpiGuid);
  struct Case {
    std::vector<uint8_t> record;
    uint16_t type, length;
    std::vector<uint8_t> data;
    bool malformed;
  } cases[] = {
      {{0x02, 0x00, 0x00, 0x03, 'A', 'B', 'C'}, 2, 3, {'A', 'B', 'C'}, false},
      {{0x01, 0x00, 0x00, 0x00}, 1, 0, {}, false},
      {{0x01, 0x00, 0x00, 0x01, 'x', 0, 0, 'y'}, 1, 1, {'x'}, true},  // stray byte after the data
      {{0x01, 0x00, 0x02, 0x01}, 1, 0x201, std::vector<uint8_t>(512, 0), true},
      {{0x34, 0x12, 0x01, 0x02}, 0x1234, 0x102, std::vector<uint8_t>(0x102, 0), false},
  };
  for (const Case &c : cases) {
    Raise(sc, m, c.record);
    uint8_t zero = 0;
    sc->GpoWrite(sc, 0, 15, 15, &zero);  // let the next raise start a new message
  }
  ASSERT_EQ(sim::BoardOf(m).Calls().MpReceived().size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const sim::MpMessage &got = sim::BoardOf(m).Calls().MpReceived()[i];
    EXPECT_EQ(got.type, cases[i].type);
    EXPECT_EQ(got.length, cases[i].length);
    EXPECT_EQ(got.data, cases[i].data);
    EXPECT_EQ(got.malformed, cases[i].malformed);
  }
}

TEST(ManagementProcessor, ClearsTheGpoAsConfigured) {
  struct Case {
    const char *what;
    sim::MpConfig mp;
    uint64_t gap_ns;                // platform time between reads
    std::vector<uint8_t> expected;  // GPO value seen by each read
  } cases[] = {
      {"after 500 us", {sim::MpConfig::after_us, 500, 0, 0}, 200'000, {1, 1, 0, 0}},
      {"never", {sim::MpConfig::never, 0, 0, 0}, 10'000'000, {1, 1, 1, 1}},
      {"after 2 reads", {sim::MpConfig::after_reads, 0, 2, 0}, 0, {1, 1, 0, 0}},
      {"after 0 reads", {sim::MpConfig::after_reads, 0, 0, 0}, 0, {0, 0, 0, 0}},
      {"slow: after 7 s", {sim::MpConfig::after_us, 7'000'000, 0, 0}, 2'000'000'000, {1, 1, 1, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    sim::MachineConfig config;
    sim::BoardConfig board;
    board.mp = c.mp;
    sim::Machine m(test::Linked(config), sim::OnPlatform(board));
    auto *sc = Locate<SCAN_CHAIN_PPI>(m, sim::kScanChainPpiGuid);
    Raise(sc, m, {1, 0, 0, 0});
    std::vector<uint8_t> seen;
    for (size_t i = 0; i < c.expected.size(); ++i) {
      m.Clock().Advance(c.gap_ns);
      uint8_t v = 0xEE;
      EXPECT_EQ(sc->GpoRead(sc, 0, 15, 15, &v), EFI_SUCCESS);
      seen.push_back(v);
    }
    EXPECT_EQ(seen, c.expected);
    EXPECT_EQ(sim::BoardOf(m).CricGpoReads(), c.expected.size());
  }
}

TEST(ManagementProcessor, FailsTheChosenReadAndIgnoresARaiseWhileBusy) {
  sim::MachineConfig config;
  sim::BoardConfig board;
  board.mp.ack = sim::MpConfig::never;
  board.mp.fail_read_at = 2;
  sim::Machine m(test::Linked(config), sim::OnPlatform(board));
  auto *sc = Locate<SCAN_CHAIN_PPI>(m, sim::kScanChainPpiGuid);
  Raise(sc, m, {1, 0, 0, 1, 'a'});
  Raise(sc, m, {1, 0, 0, 1, 'b'});  // still raised: the processor is busy with the first
  EXPECT_EQ(sim::BoardOf(m).Calls().MpReceived().size(), 1u);
  uint8_t v = 0x77;
  EXPECT_EQ(sc->GpoRead(sc, 0, 15, 15, &v), EFI_SUCCESS);
  EXPECT_EQ(v, 1);
  v = 0x77;
  EXPECT_EQ(sc->GpoRead(sc, 0, 15, 15, &v), EFI_DEVICE_ERROR);
  EXPECT_EQ(v, 0x77);
  EXPECT_EQ(sc->GpoRead(sc, 0, 15, 15, &v), EFI_SUCCESS);
}

TEST(ScanChainPpi, OtherGposHoldTheirValueAndCallsAreRecorded) {
  sim::MachineConfig config;
  config.faults = {{"GpoWrite", 2, EFI_DEVICE_ERROR}};
  sim::Machine m(test::Linked(config), sim::OnPlatform());
  auto *sc = Locate<SCAN_CHAIN_PPI>(m, sim::kScanChainPpiGuid);
  uint8_t v = 0x42;
  EXPECT_EQ(sc->GpoWrite(sc, 0, 3, 9, &v), EFI_SUCCESS);
  v = 0x43;
  EXPECT_EQ(sc->GpoWrite(sc, 0, 3, 9, &v), EFI_DEVICE_ERROR);
  v = 0;
  EXPECT_EQ(sc->GpoRead(sc, 0, 3, 9, &v), EFI_SUCCESS);
  EXPECT_EQ(v, 0x42);
  EXPECT_EQ(sc->GpoRead(sc, 0, 3, 9, nullptr), EFI_INVALID_PARAMETER);
  ASSERT_EQ(sim::BoardOf(m).Calls().ScanChainCalls().size(), 4u);
  const sim::ScanChainCall &first = sim::BoardOf(m).Calls().ScanChainCalls()[0];
  EXPECT_EQ(first.op, "GpoWrite");
  EXPECT_EQ(first.zero, 0u);
  EXPECT_EQ(first.first, 3u);
  EXPECT_EQ(first.second, 9u);
  EXPECT_EQ(first.value, 0x42);
  EXPECT_EQ(sim::BoardOf(m).Calls().ScanChainCalls()[2].value, 0x42);
  EXPECT_TRUE(sim::BoardOf(m).Calls().MpReceived().empty());
}

TEST(PcdPpi, AnswersTheNoticeSettingOnly) {
  for (bool setting : {false, true}) {
    sim::MachineConfig config;
    sim::BoardConfig board;
    board.generic_bmc_notice = setting;
    sim::Machine m(test::Linked(config), sim::OnPlatform(board));
    auto *pcd = Locate<EFI_PEI_PCD_PPI>(m, sim::kPcdPpiGuid);
    EXPECT_EQ(pcd->GetBool(&sim::kPlatformPcdTokenSpaceGuid, sim::kUseGenericBmcNoticeToken), setting);
    EXPECT_EQ(pcd->GetBool(&sim::kPlatformPcdTokenSpaceGuid, 0x12000035u), FALSE);
    EXPECT_EQ(pcd->GetBool(nullptr, sim::kUseGenericBmcNoticeToken), FALSE);
    ASSERT_EQ(sim::BoardOf(m).Calls().PcdQueries().size(), 3u);
    EXPECT_TRUE(sim::BoardOf(m).Calls().PcdQueries()[0].known);
    EXPECT_FALSE(sim::BoardOf(m).Calls().PcdQueries()[1].known);
    EXPECT_EQ(sim::BoardOf(m).Calls().PcdQueries()[1].token, 0x12000035u);
    EXPECT_TRUE(sim::BoardOf(m).Calls().PcdQueries()[2].guid_null);
    m.Faults().Rules().push_back({"PcdGetBool", 0, EFI_DEVICE_ERROR});
    EXPECT_EQ(pcd->GetBool(&sim::kPlatformPcdTokenSpaceGuid, sim::kUseGenericBmcNoticeToken), FALSE);
  }
}

}  // namespace
