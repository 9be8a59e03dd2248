// The PEI Foundation as a PEIM sees it: the services table behind the IDT, the PPI database, status
// code routing, the call trace and fault rules.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <cstring>

#include <Library/BaseLib.h>
#include <Library/PeiServicesTablePointerLib.h>

#include "Simulator/Board/PlatformBoard.h"
#include "Simulator/Pei/Guids.h"
#include "Tests/Simulator/Core/SimTestUtil.h"
#include "Tests/Support/LinkedModule.h"

namespace {

// The two GUIDs differ only in their first field, so a comparison that skipped it would mix them
// up.
constexpr EFI_GUID kGuidA = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr EFI_GUID kGuidB = {0x99999999, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};

// The descriptor's Guid field is a pointer to non-const, so the constants need this cast to go
// into a list.
EFI_GUID *G(const EFI_GUID &g) { return const_cast<EFI_GUID *>(&g); }

TEST(PeiFoundation, ServicesTableSitsBehindTheIdt) {
  sim::Machine m(test::Linked(), sim::OnPlatform());
  CONST EFI_PEI_SERVICES **from_lib = nullptr;
  IA32_DESCRIPTOR idtr{};
  RunOk(m, [&] {
    AsmReadIdtr(&idtr);
    from_lib = GetPeiServicesTablePointer();
  });
  UINT32 below = 0;
  std::memcpy(&below, reinterpret_cast<const void *>(uintptr_t{idtr.Base - 4}), 4);
  EXPECT_EQ(below, reinterpret_cast<uintptr_t>(sim::BoardOf(m).PeiServices()));
  EXPECT_EQ(from_lib, sim::BoardOf(m).PeiServices());
  EXPECT_GT(idtr.Limit, 0u);

  const EFI_PEI_SERVICES *table = *sim::BoardOf(m).PeiServices();
  EXPECT_EQ(table->Hdr.Signature, PEI_SERVICES_SIGNATURE);
  // Every service slot is filled (the two PPI pointers are optional in PI).
  const void *const *slots = reinterpret_cast<const void *const *>(&table->InstallPpi);
  size_t count = (sizeof(EFI_PEI_SERVICES) - sizeof(EFI_TABLE_HEADER)) / sizeof(void *);
  for (size_t i = 0; i < count; ++i) {
    if (&slots[i] == reinterpret_cast<const void *const *>(&table->CpuIo) ||
        &slots[i] == reinterpret_cast<const void *const *>(&table->PciCfg))
      continue;
    EXPECT_NE(slots[i], nullptr) << "slot " << i;
  }
}

TEST(PeiFoundation, InstallAndLocateFollowThePiRules) {
  sim::Machine m(test::Linked(), sim::OnPlatform());
  CONST EFI_PEI_SERVICES **ps = sim::BoardOf(m).PeiServices();
  static int a1, a2, b1;
  static const EFI_PEI_PPI_DESCRIPTOR list[] = {
      {EFI_PEI_PPI_DESCRIPTOR_PPI, G(kGuidA), &a1},
      {EFI_PEI_PPI_DESCRIPTOR_PPI, G(kGuidB), &b1},
      {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, G(kGuidA), &a2},
      {EFI_PEI_PPI_DESCRIPTOR_PPI, G(kGuidB), nullptr},  // past the end of the list
  };
  EXPECT_EQ((*ps)->InstallPpi(ps, list), EFI_SUCCESS);

  VOID *ppi = nullptr;
  EFI_PEI_PPI_DESCRIPTOR *descriptor = nullptr;
  EXPECT_EQ((*ps)->LocatePpi(ps, &kGuidA, 0, &descriptor, &ppi), EFI_SUCCESS);
  EXPECT_EQ(ppi, &a1);
  EXPECT_EQ(descriptor, &list[0]);
  EXPECT_EQ((*ps)->LocatePpi(ps, &kGuidA, 1, nullptr, &ppi), EFI_SUCCESS);
  EXPECT_EQ(ppi, &a2);
  EXPECT_EQ((*ps)->LocatePpi(ps, &kGuidA, 2, nullptr, &ppi), EFI_NOT_FOUND);
  EXPECT_EQ((*ps)->LocatePpi(ps, &kGuidB, 1, nullptr, &ppi), EFI_NOT_FOUND);  // the 4th entry was not taken
  EXPECT_EQ((*ps)->LocatePpi(ps, &kGuidB, 0, nullptr, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ((*ps)->LocatePpi(ps, nullptr, 0, nullptr, &ppi), EFI_INVALID_PARAMETER);
  EXPECT_TRUE(sim::BoardOf(m).PpiInstalled(kGuidB));

  ASSERT_FALSE(m.Recorder().PeiCalls().empty());
  EXPECT_EQ(m.Recorder().PeiCalls().front().name, "InstallPpi");
  EXPECT_EQ(m.Recorder().PeiCalls().back().name, "LocatePpi");
  EXPECT_EQ(m.Recorder().PeiCalls().back().status, EFI_INVALID_PARAMETER);
}

TEST(PeiFoundation, RejectsABadListWhole) {
  sim::Machine m(test::Linked(), sim::OnPlatform());
  CONST EFI_PEI_SERVICES **ps = sim::BoardOf(m).PeiServices();
  static int x;
  static const EFI_PEI_PPI_DESCRIPTOR no_ppi_flag[] = {
      {EFI_PEI_PPI_DESCRIPTOR_PPI, G(kGuidA), &x},
      {EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, G(kGuidB), &x},
  };
  static const EFI_PEI_PPI_DESCRIPTOR no_guid[] = {
      {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, nullptr, &x}};
  EXPECT_EQ((*ps)->InstallPpi(ps, no_ppi_flag), EFI_INVALID_PARAMETER);
  EXPECT_EQ((*ps)->InstallPpi(ps, no_guid), EFI_INVALID_PARAMETER);
  EXPECT_EQ((*ps)->InstallPpi(ps, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_FALSE(sim::BoardOf(m).PpiInstalled(kGuidA));  // the good first entry went in neither
}

TEST(PeiFoundation, PlatformPpisFollowTheConfig) {
  sim::MachineConfig config;
  sim::BoardConfig board;
  board.scan_chain_ppi = false;
  board.pcd_ppi = false;
  sim::Machine m(test::Linked(config), sim::OnPlatform(board));
  EXPECT_TRUE(sim::BoardOf(m).PpiInstalled(sim::kNvramAccessPpiGuid));
  EXPECT_FALSE(sim::BoardOf(m).PpiInstalled(sim::kScanChainPpiGuid));
  EXPECT_FALSE(sim::BoardOf(m).PpiInstalled(sim::kPcdPpiGuid));
  CONST EFI_PEI_SERVICES **ps = sim::BoardOf(m).PeiServices();
  VOID *ppi = nullptr;
  EXPECT_EQ((*ps)->LocatePpi(ps, &sim::kScanChainPpiGuid, 0, nullptr, &ppi), EFI_NOT_FOUND);
  EXPECT_EQ(m.Recorder().PeiCalls().back().name, "LocatePpi:ScanChain");
}

TEST(PeiFoundation, StatusCodesAreCopiedAndRouted) {
  sim::Machine m(test::Linked(), sim::OnPlatform());
  CONST EFI_PEI_SERVICES **ps = sim::BoardOf(m).PeiServices();
  std::vector<uint32_t> heard;
  m.Recorder().AddStatusCodeListener([&](const sim::StatusCodeRecord &r) { heard.push_back(r.value); });
  struct {
    EFI_STATUS_CODE_DATA header;
    uint8_t bytes[4];
  } data = {{20, 3, kGuidB}, {0xA1, 0xA2, 0xA3, 0xEE}};
  m.Clock().Advance(5000);
  EXPECT_EQ((*ps)->ReportStatusCode(ps, 0x80000002u, 0x8000009Du, 7, &kGuidA, &data.header), EFI_SUCCESS);
  EXPECT_EQ((*ps)->ReportStatusCode(ps, 0x00000003u, 0x1, 0, nullptr, nullptr), EFI_SUCCESS);

  ASSERT_EQ(m.Recorder().StatusCodes().size(), 2u);
  const sim::StatusCodeRecord &r = m.Recorder().StatusCodes()[0];
  EXPECT_EQ(r.type, 0x80000002u);
  EXPECT_EQ(r.value, 0x8000009Du);
  EXPECT_EQ(r.instance, 7u);
  EXPECT_TRUE(r.has_caller);
  EXPECT_TRUE(sim::GuidEqual(r.caller, kGuidA));
  ASSERT_EQ(r.data.size(), 23u);  // header and Size bytes, not the byte after them
  EXPECT_EQ(r.data[20], 0xA1);
  EXPECT_EQ(r.data[22], 0xA3);
  EXPECT_EQ(r.time_ns, 5000u);
  EXPECT_FALSE(m.Recorder().StatusCodes()[1].has_caller);
  EXPECT_TRUE(m.Recorder().StatusCodes()[1].data.empty());
  EXPECT_EQ(heard, (std::vector<uint32_t>{0x8000009Du, 0x1}));
}

TEST(FaultRules, CountPerCallNameAndReturnTheStatusWithoutTheWork) {
  struct Case {
    sim::FaultRule rule;
    // Results of: LocatePpi(Nvram), LocatePpi(ScanChain), LocatePpi(Nvram), LocatePpi(Nvram), ReportStatusCode
    std::vector<EFI_STATUS> expected;
  } cases[] = {
      {{"LocatePpi:NvramAccess", 2, EFI_DEVICE_ERROR},
       {EFI_SUCCESS, EFI_SUCCESS, EFI_DEVICE_ERROR, EFI_SUCCESS, EFI_SUCCESS}},
      {{"LocatePpi", 2, EFI_NOT_READY}, {EFI_SUCCESS, EFI_NOT_READY, EFI_SUCCESS, EFI_SUCCESS, EFI_SUCCESS}},
      {{"LocatePpi:ScanChain", 0, EFI_NOT_FOUND}, {EFI_SUCCESS, EFI_NOT_FOUND, EFI_SUCCESS, EFI_SUCCESS, EFI_SUCCESS}},
      {{"ReportStatusCode", 1, EFI_OUT_OF_RESOURCES},
       {EFI_SUCCESS, EFI_SUCCESS, EFI_SUCCESS, EFI_SUCCESS, EFI_OUT_OF_RESOURCES}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rule.call.Name());
    sim::MachineConfig config;
    config.faults = {c.rule};
    sim::Machine m(test::Linked(config), sim::OnPlatform());
    CONST EFI_PEI_SERVICES **ps = sim::BoardOf(m).PeiServices();
    std::vector<EFI_STATUS> got;
    for (const EFI_GUID *g :
         {&sim::kNvramAccessPpiGuid, &sim::kScanChainPpiGuid, &sim::kNvramAccessPpiGuid, &sim::kNvramAccessPpiGuid}) {
      VOID *ppi = nullptr;
      got.push_back((*ps)->LocatePpi(ps, g, 0, nullptr, &ppi));
      EXPECT_EQ(ppi != nullptr, got.back() == EFI_SUCCESS);
    }
    got.push_back((*ps)->ReportStatusCode(ps, 2, 0x8000009Cu, 0, nullptr, nullptr));
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(m.Recorder().StatusCodes().empty(), got.back() != EFI_SUCCESS);
  }
}

TEST(FaultRules, CanChangeBetweenCalls) {
  sim::Machine m(test::Linked(), sim::OnPlatform());
  CONST EFI_PEI_SERVICES **ps = sim::BoardOf(m).PeiServices();
  VOID *ppi = nullptr;
  EXPECT_EQ((*ps)->LocatePpi(ps, &sim::kPcdPpiGuid, 0, nullptr, &ppi), EFI_SUCCESS);
  m.Faults().Rules().push_back({"LocatePpi:Pcd", 0, EFI_DEVICE_ERROR});
  EXPECT_EQ((*ps)->LocatePpi(ps, &sim::kPcdPpiGuid, 0, nullptr, &ppi), EFI_DEVICE_ERROR);
  m.Faults().Rules().clear();
  EXPECT_EQ((*ps)->LocatePpi(ps, &sim::kPcdPpiGuid, 0, nullptr, &ppi), EFI_SUCCESS);
}

}  // namespace
