// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Guid/StatusCodeDataTypeDebug.h>
#include <Guid/StatusCodeDataTypeId.h>
#include <Library/DebugLib.h>
#include <Library/ReportStatusCodeLib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FakePei.h"

namespace {

using namespace platform_test;

constexpr EFI_GUID kCaller = {0xaaaaaaaa, 0xbbbb, 0xcccc, {1, 2, 3, 4, 5, 6, 7, 8}};
// The type GUID expected when the caller names none. It is spelled out here, so a wrong value in
// the library would fail the comparison.
constexpr EFI_GUID kSpecificData = {0x335984bd, 0xe805, 0x409a, {0xb8, 0xf8, 0xd2, 0x7e, 0xce, 0x5f, 0xf7, 0xa6}};

// Copies out the 16 bytes of the GUID as they lie in memory, so GUIDs can be compared with
// EXPECT_EQ and spliced into an expected record.
std::vector<uint8_t> GuidBytes(const EFI_GUID &Guid) {
  const uint8_t *B = reinterpret_cast<const uint8_t *>(&Guid);
  return std::vector<uint8_t>(B, B + sizeof(Guid));
}

// Builds the expected bytes of a whole record: HeaderSize 20 and Size as little-endian 16-bit
// values, the 16-byte type GUID, then the data. Size is not derived from Data, so the two must be
// given to match; 492 is 0x1EC and becomes EC 01.
std::vector<uint8_t> Record(uint16_t Size, const EFI_GUID &Type, const std::vector<uint8_t> &Data) {
  std::vector<uint8_t> R = {20, 0, (uint8_t)Size, (uint8_t)(Size >> 8)};
  std::vector<uint8_t> G = GuidBytes(Type);
  R.insert(R.end(), G.begin(), G.end());
  R.insert(R.end(), Data.begin(), Data.end());
  return R;
}

// The debug records are global and outlive a test, so SetUp empties them, while Cpu and Pei are
// new for each test. Cpu must stay declared before Pei, which is constructed from it and destroyed
// first.
class ReportStatusCodeTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearDebugRecords(); }
  TestCpu Cpu;
  FakePei Pei{Cpu};
};

TEST_F(ReportStatusCodeTest, SendsHeaderAndData) {
  const std::vector<uint8_t> Data = {0xDE, 0xAD, 0xBE, 0xEF, 0x01};
  EXPECT_EQ(EFI_SUCCESS, ReportStatusCodeEx(EFI_DEBUG_CODE, 0x00012345, 7, &kCaller, &gEfiStatusCodeDataTypeDebugGuid,
                                            Data.data(), Data.size()));
  ASSERT_EQ(1u, Pei.StatusCodes.size());
  const StatusCodeCall &Call = Pei.StatusCodes[0];
  // The service gets the address of the cell that holds the table pointer, as PEI services expect,
  // not the table's own address.
  EXPECT_EQ(Pei.Pointer(), Call.PeiServices);
  EXPECT_EQ(EFI_DEBUG_CODE, Call.Type);
  EXPECT_EQ(0x00012345u, Call.Value);
  EXPECT_EQ(7u, Call.Instance);
  EXPECT_EQ(GuidBytes(kCaller), GuidBytes(Call.CallerId));
  const EFI_GUID DebugGuid = {0x9a4e9246, 0xd553, 0x11d5, {0x87, 0xe2, 0x00, 0x06, 0x29, 0x45, 0xc3, 0xb9}};
  // Five data bytes give Size 5 and a record of 25 bytes, 20 of header and 5 of data.
  EXPECT_EQ(Record(5, DebugGuid, Data), Call.Data);
  EXPECT_TRUE(Call.DataAligned);
}

TEST_F(ReportStatusCodeTest, DefaultsToModuleCallerAndSpecificDataGuid) {
  const uint8_t Byte = 0x42;
  EXPECT_EQ(EFI_SUCCESS,
            ReportStatusCodeEx(EFI_ERROR_CODE | EFI_ERROR_UNRECOVERED, 0x03058002, 0, nullptr, nullptr, &Byte, 1));
  ASSERT_EQ(1u, Pei.StatusCodes.size());
  // With a NULL caller the module's own GUID is sent, which the test image defines as
  // kTestCallerId.
  EXPECT_EQ(GuidBytes(kTestCallerId), GuidBytes(Pei.StatusCodes[0].CallerId));
  EXPECT_EQ(Record(1, kSpecificData, {0x42}), Pei.StatusCodes[0].Data);

  // No data at all: the header alone, whatever size came with the NULL.
  EXPECT_EQ(EFI_SUCCESS, ReportStatusCodeEx(EFI_PROGRESS_CODE, 1, 0, nullptr, nullptr, nullptr, 16));
  ASSERT_EQ(2u, Pei.StatusCodes.size());
  EXPECT_EQ(Record(0, kSpecificData, {}), Pei.StatusCodes[1].Data);
}

// A record may take 512 bytes: 20 of header leave room for 492 of data, and byte 493 is one too
// many.
TEST_F(ReportStatusCodeTest, SizeLimit) {
  std::vector<uint8_t> Data(493);
  for (size_t Index = 0; Index < Data.size(); Index++) {
    // The pattern repeats only after 256 bytes, so data copied from a slightly wrong offset would
    // not match.
    Data[Index] = (uint8_t)(Index * 7);
  }
  EXPECT_EQ(EFI_SUCCESS, ReportStatusCodeEx(EFI_DEBUG_CODE, 1, 0, nullptr, nullptr, Data.data(), 492));
  ASSERT_EQ(1u, Pei.StatusCodes.size());
  EXPECT_EQ(Record(492, kSpecificData, std::vector<uint8_t>(Data.begin(), Data.begin() + 492)),
            Pei.StatusCodes[0].Data);
  EXPECT_TRUE(DebugMessages().empty());

  EXPECT_EQ(EFI_OUT_OF_RESOURCES, ReportStatusCodeEx(EFI_DEBUG_CODE, 1, 0, nullptr, nullptr, Data.data(), 493));
  // The count is still 1, so the oversized record was refused whole rather than cut short and
  // sent.
  EXPECT_EQ(1u, Pei.StatusCodes.size());
  ASSERT_EQ(1u, DebugMessages().size());
  EXPECT_EQ(DEBUG_ERROR, DebugMessages()[0].Level);
  EXPECT_EQ("Status code extended data is too large to be reported!\n",
            std::string(DebugMessages()[0].Text.begin(), DebugMessages()[0].Text.end()));
}

TEST_F(ReportStatusCodeTest, TypesOutsideTheMaskAreNotSent) {
  // The build's mask enables progress, error and debug codes; only the type byte counts.
  EXPECT_TRUE(ReportProgressCodeEnabled());
  EXPECT_TRUE(ReportErrorCodeEnabled());
  EXPECT_TRUE(ReportDebugCodeEnabled());
  // The low byte is compared as a value, not tested bit by bit: 0xFF contains the bits of every
  // enabled type and is still refused. 0x80000104 has type byte 4, whatever its upper bits say.
  for (EFI_STATUS_CODE_TYPE Type : {0x00000000u, 0x00000004u, 0x000000FFu, 0x80000000u, 0x80000104u}) {
    EXPECT_EQ(EFI_UNSUPPORTED, ReportStatusCodeEx(Type, 1, 0, nullptr, nullptr, nullptr, 0)) << Type;
  }
  EXPECT_TRUE(Pei.StatusCodes.empty());
}

TEST_F(ReportStatusCodeTest, FoundationResults) {
  struct Case {
    EFI_STATUS FromFoundation, Returned;
  };
  // Not available yet goes to the OEM hook and counts as sent; everything else passes through.
  const Case Cases[] = {{EFI_NOT_AVAILABLE_YET, EFI_SUCCESS},
                        {EFI_DEVICE_ERROR, EFI_DEVICE_ERROR},
                        {EFI_WARN_STALE_DATA, EFI_WARN_STALE_DATA},
                        {EFI_REQUEST_UNLOAD_IMAGE, EFI_REQUEST_UNLOAD_IMAGE}};
  for (const Case &C : Cases) {
    Pei.ReportStatusCodeResult = C.FromFoundation;
    EXPECT_EQ(C.Returned, ReportStatusCodeEx(EFI_ERROR_CODE, 1, 0, nullptr, nullptr, nullptr, 0));
  }
  // All four calls reached the foundation, so the result is translated after the call and one
  // failure does not stop later reports.
  EXPECT_EQ(4u, Pei.StatusCodes.size());
}

// Nothing to send to, and no assertion of its own: the firmware's assertions are reported through this
// very function, so one here would recurse until the stack ran out.
TEST_F(ReportStatusCodeTest, NoServicesTable) {
  Pei.SetSlot(nullptr);
  EXPECT_EQ(EFI_UNSUPPORTED, ReportStatusCodeEx(EFI_ERROR_CODE, 1, 0, nullptr, nullptr, nullptr, 0));
  EXPECT_TRUE(Pei.StatusCodes.empty());
  EXPECT_TRUE(DebugAssertions().empty());
}

}  // namespace
