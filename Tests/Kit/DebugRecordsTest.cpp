// The kit's reading of the debug records against what the module's debug library really sends: the
// record offsets, and the packing rule for every character that can end a directive, short and long.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <cstring>
#include <string>

#include <Library/DebugLib.h>

#include "Kit/DebugRecords.h"
#include "Tests/Support/BootFixture.h"

namespace {

std::uint32_t Le32(const std::uint8_t *p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

class KitDebugRecordsTest : public BootFixture {
 protected:
  void SetUp() override { board_.debug_level = 10; }  // DEBUG_ERROR among others

  // The one record of the given status code type the call sent, behind its EFI_STATUS_CODE_DATA header.
  std::vector<std::uint8_t> OnlyRecord(std::uint32_t type, const std::function<void()> &fn) {
    M().ClearLogs();
    M().RunModuleCode(fn);
    std::vector<std::uint8_t> record;
    int count = 0;
    for (const auto &r : M().Recorder().StatusCodes()) {
      if (r.type != type) continue;
      ++count;
      record.assign(r.data.begin() + sizeof(EFI_STATUS_CODE_DATA), r.data.end());
    }
    EXPECT_EQ(count, 1);
    return record;
  }
};

TEST_F(KitDebugRecordsTest, OffsetsAndCodesAreWhereTheLibraryPutsThem) {
  auto message = OnlyRecord(kit::kDebugCodeType, [] { DebugPrint(DEBUG_ERROR, "kit %x", 0x1234u); });
  ASSERT_GE(message.size(), kit::kDebugFormatOffset + 7);
  EXPECT_EQ(Le32(&message[kit::kDebugLevelOffset]), DEBUG_ERROR);
  EXPECT_EQ(Le32(&message[kit::kDebugArgumentOffset]), 0x1234u);
  EXPECT_STREQ(reinterpret_cast<const char *>(&message[kit::kDebugFormatOffset]), "kit %x");
  EXPECT_EQ(M().Recorder().StatusCodes().back().value, kit::kDebugCodeValue);

  auto assertion = OnlyRecord(kit::kAssertCodeType, [] { DebugAssert("kit.c", 77, "x == y"); });
  ASSERT_EQ(assertion.size(), kit::kAssertFileOffset + sizeof("kit.c") + sizeof("x == y"));
  EXPECT_EQ(Le32(&assertion[kit::kAssertLineOffset]), 77u);
  EXPECT_STREQ(reinterpret_cast<const char *>(&assertion[kit::kAssertFileOffset]), "kit.c");
  EXPECT_STREQ(reinterpret_cast<const char *>(&assertion[kit::kAssertFileOffset + sizeof("kit.c")]), "x == y");
  EXPECT_EQ(M().Recorder().StatusCodes().back().value, kit::kAssertCodeValue);
}

// "%<c>%x" with the words 1, 2, 3: the %x's word lands right behind what <c> packed, and nothing after it.
TEST_F(KitDebugRecordsTest, PackingRuleMatchesTheLibraryForEveryConversion) {
  for (char c = '!'; c <= '~'; ++c) {
    if (kit::IsDebugFlagCharacter(c) || kit::IsDebugLongCharacter(c) || c == '*') continue;
    for (const bool is_long : {false, true}) {
      const std::string format = std::string("%") + (is_long ? "l" : "") + c + "%x";
      SCOPED_TRACE(format);
      auto message = OnlyRecord(kit::kDebugCodeType, [&] { DebugPrint(DEBUG_ERROR, format.c_str(), 1u, 2u, 3u); });
      ASSERT_GE(message.size(), kit::kDebugFormatOffset);
      const std::uint8_t *area = &message[kit::kDebugArgumentOffset];
      const std::uint32_t size = kit::DebugArgumentSize(c, is_long);
      EXPECT_EQ(Le32(area + size), size / 4 + 1) << "the %x's word";
      EXPECT_EQ(Le32(area + size + 4), 0u) << "packed more than the rule says";
    }
  }
}

}  // namespace
