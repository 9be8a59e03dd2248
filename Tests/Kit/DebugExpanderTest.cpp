// The one expander of debug records: the same record must give the same text on the firmware's path
// (the boot program's and the OVMF companion's listeners: the record taken apart and its pointers read
// where they point) and on the simulator's (its decoder, which reads pointers through private copies).
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Kit/DebugExpander.h"
#include "Kit/DebugRecords.h"
#include "Simulator/Diagnostics/StatusCodeDecoder.h"

namespace {

// An argument area packed the way the debug library packs it.
struct Area {
  std::vector<std::uint8_t> bytes;
  Area &U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  Area &U64(std::uint64_t v) { return U32(static_cast<std::uint32_t>(v)).U32(static_cast<std::uint32_t>(v >> 32)); }
  Area &Ptr(const void *p) { return U32(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p))); }
};

constexpr EFI_GUID kDebugGuid = EFI_STATUS_CODE_DATA_TYPE_DEBUG_GUID;

// A status code's data as the module reports it: the header, then the record.
std::vector<std::uint8_t> WithHeader(const std::vector<std::uint8_t> &record, const EFI_GUID &type) {
  std::vector<std::uint8_t> data(sizeof(EFI_STATUS_CODE_DATA) + record.size());
  data[0] = sizeof(EFI_STATUS_CODE_DATA);
  data[2] = static_cast<std::uint8_t>(record.size());
  data[3] = static_cast<std::uint8_t>(record.size() >> 8);
  std::memcpy(data.data() + 4, &type, sizeof(type));
  std::copy(record.begin(), record.end(), data.begin() + sizeof(EFI_STATUS_CODE_DATA));
  return data;
}

std::vector<std::uint8_t> MessageData(const Area &area, const std::string &format) {
  std::vector<std::uint8_t> record(kit::kDebugFormatOffset, 0);
  const std::uint32_t level = 0x80000000u;
  std::memcpy(record.data(), &level, 4);
  std::copy(area.bytes.begin(), area.bytes.end(), record.begin() + kit::kDebugArgumentOffset);
  record.insert(record.end(), format.begin(), format.end());
  record.push_back(0);
  return WithHeader(record, kDebugGuid);
}

// What the boot program's and the companion's listeners print for the record.
std::string FirmwareText(const std::vector<std::uint8_t> &data, std::size_t buffer_size = 256) {
  kit::DebugMessage message;
  if (!kit::ExtractDebugMessage(kit::kDebugCodeType, data.data(), data.size(), &message)) return "<no message>";
  std::vector<char> text(buffer_size);
  const UINTN length = kit::ExpandDebugMessage(message, text.data(), text.size(), nullptr);
  EXPECT_EQ(length, std::strlen(text.data()));
  return std::string(text.data(), length);
}

std::string SimulatorText(const std::vector<std::uint8_t> &data) {
  const auto message = sim::DecodeDebugMessage(kit::kDebugCodeType, kit::kDebugCodeValue, data.data(), data.size());
  return message ? message->text : "<no message>";
}

TEST(KitDebugExpanderTest, FirmwareAndSimulatorGiveTheSameText) {
  static const char kName[] = "CricSend";
  static const CHAR16 kWide[] = {'N', 'v', 0};
  static const EFI_GUID kGuid = {0x01F34D25, 0x4DE2, 0x23AD, {0x3F, 0xF3, 0x36, 0x35, 0x3F, 0xF3, 0x23, 0xF1}};
  struct Case {
    const char *format;
    Area area;
    const char *text;
  };
  const Case cases[] = {
      // A line feed of the format stays one LF (PrintLib alone would write CR LF).
      {"%a: Message exceeds CRIC mailbox size! Status = %r\n", Area().Ptr(kName).U32(EFI_BAD_BUFFER_SIZE),
       "CricSend: Message exceeds CRIC mailbox size! Status = Bad Buffer Size\n"},
      // Signed decimal, short and long; hex in both cases; the long value takes 8 bytes of the area.
      {"%d|%ld|%x|%X|%08X|%lx",
       Area()
           .U32(static_cast<std::uint32_t>(-7))
           .U64(static_cast<std::uint64_t>(-5))
           .U32(0xABC)
           .U32(0xABC)
           .U32(0xBEEF)
           .U64(0x1122334455667788ull),
       "-7|-5|abc|ABC|0000BEEF|1122334455667788"},
      {"%g", Area().Ptr(&kGuid), "01f34d25-4de2-23ad-3ff3-36353ff323f1"},
      {"%r/%r", Area().U32(EFI_TIMEOUT).U32(0x80000063u), "Time out/80000063"},
      {"%c%c %s %p", Area().U32('o').U32('k').Ptr(kWide).Ptr(reinterpret_cast<void *>(0x1234)), "ok Nv 00001234"},
      {"[%-*.*ld] 100%%", Area().U32(6).U32(3).U64(static_cast<std::uint64_t>(-5)), "[-005  ] 100%"},
      // %u and %i pack nothing, %t packs a pointer that is not printed: all three as written.
      {"%u %i %t %x", Area().U32(0x1111).U32(0x2A), "%u %i %t 2a"},
      {"null %a %g!", Area().U32(0).U32(0), "null <bad pointer> <bad pointer>!"},
      {"cut %l", Area().U32(1), "cut "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.format);
    const auto data = MessageData(c.area, c.format);
    EXPECT_EQ(FirmwareText(data), c.text);
    EXPECT_EQ(SimulatorText(data), c.text);
  }
}

TEST(KitDebugExpanderTest, TextStopsAtTheBufferAndAtAMissingArgument) {
  static const char kName[] = "QorWriteNvram";
  const auto data = MessageData(Area().Ptr(kName).U32(EFI_DEVICE_ERROR), "%a failed: %r");
  EXPECT_EQ(FirmwareText(data, 8), "QorWrit");
  EXPECT_EQ(FirmwareText(data, 18), "QorWriteNvram fai");

  // An area that ends before the directive's argument: the text says so and ends there.
  const std::uint8_t area[4] = {0x2A, 0, 0, 0};
  const char format[] = "%x %x tail";
  const kit::DebugMessage message{0, area, sizeof(area), format, sizeof(format) - 1};
  char text[64];
  kit::ExpandDebugMessage(message, text, sizeof(text), nullptr);
  EXPECT_STREQ(text, "2a <missing argument>");
}

TEST(KitDebugExpanderTest, OnlyWholeRecordsOfTheirKindAreTakenApart) {
  const auto message = MessageData(Area().U32(1), "%x");
  kit::DebugMessage m;
  ASSERT_TRUE(kit::ExtractDebugMessage(kit::kDebugCodeType, message.data(), message.size(), &m));
  EXPECT_EQ(m.ErrorLevel, 0x80000000u);
  EXPECT_EQ(std::string(m.Format, m.FormatSize), "%x");

  auto other_guid = message;
  other_guid[4] ^= 1;
  auto header_too_big = message;
  header_too_big[0] = 0xFF;
  const std::vector<std::uint8_t> short_record(message.begin(), message.begin() + 20 + kit::kDebugFormatOffset - 1);
  struct Case {
    const char *what;
    EFI_STATUS_CODE_TYPE type;
    std::vector<std::uint8_t> data;
  };
  const Case rejected[] = {
      {"an error code", EFI_ERROR_CODE, message},
      {"another data GUID", kit::kDebugCodeType, other_guid},
      {"a header past the data", kit::kDebugCodeType, header_too_big},
      {"a record cut before its format", kit::kDebugCodeType, short_record},
      {"no whole header", kit::kDebugCodeType, std::vector<std::uint8_t>(message.begin(), message.begin() + 19)},
  };
  for (const Case &c : rejected) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(kit::ExtractDebugMessage(c.type, c.data.data(), c.data.size(), &m));
  }

  // An assertion: the line, then file and expression; a record cut inside the expression keeps what is there.
  std::vector<std::uint8_t> record(kit::kAssertFileOffset, 0);
  record[kit::kAssertLineOffset] = 217;
  for (const char *s : {"Library/CricPei/CricPeiLib.cpp", "!EFI_ERROR (Status)"}) {
    record.insert(record.end(), s, s + std::strlen(s) + 1);
  }
  const auto assertion = WithHeader(record, kDebugGuid);
  kit::DebugAssertion a;
  ASSERT_TRUE(
      kit::ExtractDebugAssertion(kit::kAssertCodeType, kit::kAssertCodeValue, assertion.data(), assertion.size(), &a));
  EXPECT_EQ(a.Line, 217u);
  EXPECT_EQ(std::string(a.File, a.FileSize), "Library/CricPei/CricPeiLib.cpp");
  EXPECT_EQ(std::string(a.Expression, a.ExpressionSize), "!EFI_ERROR (Status)");
  ASSERT_TRUE(kit::ExtractDebugAssertion(kit::kAssertCodeType, kit::kAssertCodeValue, assertion.data(),
                                         assertion.size() - 8, &a));
  EXPECT_EQ(std::string(a.Expression, a.ExpressionSize), "!EFI_ERROR (");
  EXPECT_FALSE(
      kit::ExtractDebugAssertion(kit::kAssertCodeType, kit::kDebugCodeValue, assertion.data(), assertion.size(), &a));
}

}  // namespace
