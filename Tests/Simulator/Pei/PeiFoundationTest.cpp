// SPDX-License-Identifier: BSD-2-Clause-Patent
// The simulated Foundation's own fixtures: a PPI located with no interface, and status code records
// kept as whole as their type defines them.
#include <gtest/gtest.h>

#include <cstring>

#include <Guid/PlatformErrorEvent.h>

#include "Simulator/Board/PlatformBoard.h"
#include "Simulator/Core/Machine.h"
#include "Simulator/Pei/Guids.h"
#include "Simulator/Pei/PeiFoundation.h"

namespace {

TEST(PeiFoundationNullInterface, FoundFirstWithNoInterfaceAndTheRealOneBehindIt) {
  sim::Machine m;
  ASSERT_EQ(sim::BoardOf(m).Foundation().InstallNullInterface(sim::kScanChainPpiGuid), EFI_SUCCESS);
  CONST EFI_PEI_SERVICES **ps = m.PeiServices();

  VOID *ppi = &ps;  // anything but NULL
  EFI_PEI_PPI_DESCRIPTOR *descriptor = nullptr;
  EXPECT_EQ((*ps)->LocatePpi(ps, &sim::kScanChainPpiGuid, 0, &descriptor, &ppi), EFI_SUCCESS);
  EXPECT_EQ(ppi, nullptr);
  ASSERT_NE(descriptor, nullptr);
  EXPECT_TRUE(sim::GuidEqual(*descriptor->Guid, sim::kScanChainPpiGuid));
  EXPECT_EQ(m.PeiCalls().back().name, "LocatePpi:ScanChain");
  EXPECT_EQ(m.PeiCalls().back().status, EFI_SUCCESS);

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
    sim::Machine m;
    CONST EFI_PEI_SERVICES **ps = m.PeiServices();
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
    ASSERT_EQ(m.StatusCodes().size(), 1u);
    const std::vector<uint8_t> &kept = m.StatusCodes()[0].data;
    ASSERT_EQ(kept.size(), c.kept);
    EXPECT_EQ(0, std::memcmp(kept.data(), &data, c.kept));
  }
}

}  // namespace
