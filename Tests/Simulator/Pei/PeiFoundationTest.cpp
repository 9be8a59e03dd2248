// SPDX-License-Identifier: BSD-2-Clause-Patent
// The simulated Foundation's own fixtures: a PPI located with no interface, status code records kept
// as whole as their type defines them, and services and PPI members that find their own platform.
#include <gtest/gtest.h>

#include <cstring>

#include <Guid/PlatformErrorEvent.h>

#include "Simulator/Board/PlatformBoard.h"
#include "Simulator/Core/Machine.h"
#include "Simulator/Pei/Guids.h"
#include "Simulator/Pei/PeiFoundation.h"
#include "Tests/Support/LinkedModule.h"

namespace {

TEST(PeiFoundationNullInterface, FoundFirstWithNoInterfaceAndTheRealOneBehindIt) {
  sim::Machine m(test::Linked(), sim::OnPlatform());
  ASSERT_EQ(sim::BoardOf(m).Foundation().InstallNullInterface(sim::kScanChainPpiGuid), EFI_SUCCESS);
  CONST EFI_PEI_SERVICES **ps = sim::BoardOf(m).PeiServices();

  VOID *ppi = &ps;  // anything but NULL
  EFI_PEI_PPI_DESCRIPTOR *descriptor = nullptr;
  EXPECT_EQ((*ps)->LocatePpi(ps, &sim::kScanChainPpiGuid, 0, &descriptor, &ppi), EFI_SUCCESS);
  EXPECT_EQ(ppi, nullptr);
  ASSERT_NE(descriptor, nullptr);
  EXPECT_TRUE(sim::GuidEqual(*descriptor->Guid, sim::kScanChainPpiGuid));
  EXPECT_EQ(m.Recorder().PeiCalls().back().name, "LocatePpi:ScanChain");
  EXPECT_EQ(m.Recorder().PeiCalls().back().status, EFI_SUCCESS);

  EXPECT_EQ((*ps)->LocatePpi(ps, &sim::kScanChainPpiGuid, 1, nullptr, &ppi), EFI_SUCCESS);
  EXPECT_NE(ppi, nullptr);
  // Other GUIDs are untouched.
  EXPECT_EQ((*ps)->LocatePpi(ps, &sim::kPcdPpiGuid, 0, nullptr, &ppi), EFI_SUCCESS);
  EXPECT_NE(ppi, nullptr);
}

TEST(PeiFoundationStatusCodes, PlatformErrorEventIsKeptWholeOtherRecordsAsAnnounced) {
  constexpr EFI_GUID kOther = {0x99999999, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
  struct Case {
    const char *name;
    EFI_GUID type;
    UINT16 size;
    size_t kept;
  };
  const Case cases[] = {
      {"event announcing nothing", sim::kPlatformErrorEventGuid, 0, 32},
      {"event announcing part", sim::kPlatformErrorEventGuid, 4, 32},
      {"event announcing more", sim::kPlatformErrorEventGuid, 20, 40},
      {"other type", kOther, 0, 20},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    sim::Machine m(test::Linked(), sim::OnPlatform());
    CONST EFI_PEI_SERVICES **ps = sim::BoardOf(m).PeiServices();
    struct {
      PLATFORM_ERROR_EVENT_DATA event;
      UINT8 beyond[8];
    } data;
    std::memset(&data, 0xEE, sizeof(data));
    data.event.DataHeader = {sizeof(EFI_STATUS_CODE_DATA), c.size, c.type};
    data.event.EventByte = 0x5A;
    data.event.EventData1 = 0x11223344;
    data.event.EventData2 = 0x55667788;
    EXPECT_EQ((*ps)->ReportStatusCode(ps, PLATFORM_ERROR_EVENT_TYPE, 0x8000009Du, 0, &sim::kPlatformErrorEventGuid,
                                      &data.event.DataHeader),
              EFI_SUCCESS);
    ASSERT_EQ(m.Recorder().StatusCodes().size(), 1u);
    const std::vector<uint8_t> &kept = m.Recorder().StatusCodes()[0].data;
    ASSERT_EQ(kept.size(), c.kept);
    EXPECT_EQ(0, std::memcmp(kept.data(), &data, c.kept));
  }
}

// With two machines alive the thread's current one is the newer; calls through the older one's services
// table and PPIs must still act on the older one.
TEST(PeiInstances, ServicesAndPpisActOnTheMachineTheyCameFrom) {
  sim::MachineConfig config;
  config.nvram = {{0x40, {0xA1, 0xA2}}};
  sim::Machine first(test::Linked(config), sim::OnPlatform());
  config.nvram = {{0x40, {0xB1, 0xB2}}};
  sim::Machine second(test::Linked(config), sim::OnPlatform());
  ASSERT_EQ(sim::Machine::Current(), &second);

  CONST EFI_PEI_SERVICES **ps = sim::BoardOf(first).PeiServices();
  VOID *nv = nullptr, *chain = nullptr;
  ASSERT_EQ((*ps)->LocatePpi(ps, &sim::kNvramAccessPpiGuid, 0, nullptr, &nv), EFI_SUCCESS);
  ASSERT_EQ((*ps)->LocatePpi(ps, &sim::kScanChainPpiGuid, 0, nullptr, &chain), EFI_SUCCESS);
  auto *nvram = static_cast<NVRAM_ACCESS_PPI *>(nv);
  auto *scan = static_cast<SCAN_CHAIN_PPI *>(chain);
  uint8_t bytes[2] = {};
  EXPECT_EQ(nvram->Read(nvram, 0x40, 2, bytes), EFI_SUCCESS);
  EXPECT_EQ(bytes[0], 0xA1);
  uint8_t one = 1;
  EXPECT_EQ(scan->GpoWrite(scan, 0, 3, 4, &one), EFI_SUCCESS);
  EXPECT_EQ(sim::BoardOf(first).ScanChain().Gpo(3, 4), 1);
  EXPECT_EQ(sim::BoardOf(second).ScanChain().Gpo(3, 4), 0);
  EXPECT_EQ(first.Recorder().PeiCalls().size(), 2u);
  EXPECT_EQ(sim::BoardOf(first).Calls().NvramCalls().size(), 1u);
  EXPECT_EQ(sim::BoardOf(first).Calls().ScanChainCalls().size(), 1u);
  EXPECT_TRUE(second.Recorder().PeiCalls().empty());
  EXPECT_TRUE(sim::BoardOf(second).Calls().NvramCalls().empty());
  EXPECT_TRUE(sim::BoardOf(second).Calls().ScanChainCalls().empty());
}

// A member called with a This that is not the producer's own interface, or a service with a services
// pointer that leads to no Foundation, refuses the call and records nothing.
TEST(PeiInstances, CallsWithAForeignThisOrServicesPointerAreRefused) {
  sim::Machine m(test::Linked(), sim::OnPlatform());
  CONST EFI_PEI_SERVICES **ps = sim::BoardOf(m).PeiServices();
  VOID *nv = nullptr, *chain = nullptr;
  ASSERT_EQ((*ps)->LocatePpi(ps, &sim::kNvramAccessPpiGuid, 0, nullptr, &nv), EFI_SUCCESS);
  ASSERT_EQ((*ps)->LocatePpi(ps, &sim::kScanChainPpiGuid, 0, nullptr, &chain), EFI_SUCCESS);
  const size_t pei_calls = m.Recorder().PeiCalls().size();

  struct {
    UINT64 before[2] = {};
    NVRAM_ACCESS_PPI nvram;
    SCAN_CHAIN_PPI scan;
    EFI_PEI_SERVICES table;
  } copies;
  copies.nvram = *static_cast<NVRAM_ACCESS_PPI *>(nv);
  copies.scan = *static_cast<SCAN_CHAIN_PPI *>(chain);
  copies.table = **ps;
  CONST EFI_PEI_SERVICES *cell = &copies.table;
  uint8_t byte = 0;
  EXPECT_EQ(copies.nvram.Read(&copies.nvram, 0, 1, &byte), EFI_INVALID_PARAMETER);
  EXPECT_EQ(copies.nvram.Read(nullptr, 0, 1, &byte), EFI_INVALID_PARAMETER);
  EXPECT_EQ(copies.scan.GpoRead(&copies.scan, 0, 15, 15, &byte), EFI_INVALID_PARAMETER);
  VOID *ppi = nullptr;
  EXPECT_EQ(copies.table.LocatePpi(&cell, &sim::kNvramAccessPpiGuid, 0, nullptr, &ppi), EFI_INVALID_PARAMETER);
  EXPECT_EQ(copies.table.InstallPpi(nullptr, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(m.Recorder().PeiCalls().size(), pei_calls);
  EXPECT_TRUE(sim::BoardOf(m).Calls().NvramCalls().empty());
  EXPECT_TRUE(sim::BoardOf(m).Calls().ScanChainCalls().empty());
  EXPECT_EQ(sim::BoardOf(m).CricGpoReads(), 0u);
}

}  // namespace
