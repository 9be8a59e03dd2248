// The status code decoder on hand-built records: argument expansion with the module's packing, pointers
// that cannot be followed, assertion records, and arbitrary bytes.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Simulator/Diagnostics/StatusCodeDecoder.h"

#include <sys/mman.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include <Uefi/UefiBaseType.h>

#include "Simulator/Core/Machine.h"

namespace {

using sim::DecodeAssertion;
using sim::DecodeDebugMessage;
using sim::ExpandDebugMessage;

// An argument area packed the way the debug library packs it.
struct Area {
  std::vector<std::uint8_t> bytes;
  // Appends the low byte first and returns the area itself, so one chained expression packs
  // several arguments in the order the format takes them.
  Area &U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  // The low half goes first and no padding is added for alignment: after a U32, a U64 starts at
  // byte 4 of the area, not at byte 8.
  Area &U64(std::uint64_t v) { return U32(static_cast<std::uint32_t>(v)).U32(static_cast<std::uint32_t>(v >> 32)); }
  // Keeps the low 32 bits of the address only, so what is pointed at has to lie below 4 GiB for a
  // decoder to find it again.
  Area &Ptr(const void *p) { return U32(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p))); }
};

// Puts a 20-byte header before the payload: header size in bytes 0-1, payload size in bytes 2-3,
// both low byte first, and the 16-byte GUID from byte 4. A 115-byte payload gives 20, 0, 0x73, 0.
// The size field has 16 bits, so a payload must stay below 65536 bytes.
std::vector<std::uint8_t> WithHeader(const std::vector<std::uint8_t> &payload, const EFI_GUID &type) {
  std::vector<std::uint8_t> data(20 + payload.size());
  data[0] = 20;
  data[2] = static_cast<std::uint8_t>(payload.size());
  data[3] = static_cast<std::uint8_t>(payload.size() >> 8);
  std::memcpy(data.data() + 4, &type, sizeof(type));
  std::copy(payload.begin(), payload.end(), data.begin() + 20);
  return data;
}

constexpr EFI_GUID kDebugGuid = {0x9a4e9246, 0xd553, 0x11d5, {0x87, 0xe2, 0x00, 0x06, 0x29, 0x45, 0xc3, 0xb9}};
constexpr EFI_GUID kSpecificGuid = {0x335984bd, 0xe805, 0x409a, {0xb8, 0xf8, 0xd2, 0x7e, 0xce, 0x5f, 0xf7, 0xa6}};

// The payload is the level in bytes 0-3, a fixed argument area of 96 bytes up to byte 99, then the
// format with its terminating zero. Arguments shorter than the area leave zeros behind them. They
// must not exceed 96 bytes, as the copy does not check the end of the vector.
std::vector<std::uint8_t> MessageRecord(std::uint32_t level, const Area &area, const std::string &format) {
  std::vector<std::uint8_t> payload(100, 0);
  std::memcpy(payload.data(), &level, 4);
  std::copy(area.bytes.begin(), area.bytes.end(), payload.begin() + 4);
  payload.insert(payload.end(), format.begin(), format.end());
  payload.push_back(0);
  return WithHeader(payload, kDebugGuid);
}

TEST(StatusCodeDecoderTest, ExpandsArgumentsAsTheyWerePacked) {
  static const char kName[] = "CricSend";
  static const CHAR16 kWide[] = {'N', 'v', 0};
  static const EFI_GUID kGuid = {0x01F34D25, 0x4DE2, 0x23AD, {0x3F, 0xF3, 0x36, 0x35, 0x3F, 0xF3, 0x23, 0xF1}};
  struct Case {
    const char *format;
    Area area;
    const char *text;
  };
  // Conversions take arguments strictly in order, so one wrong width shifts all that follow. In
  // the third case the stars take 6 and 3 from the area, then %ld takes 64 bits: -5 with three
  // digits is -005, padded on the right to six columns. %u and %i take nothing, which leaves 0x2A
  // for the %x after them.
  const Case cases[] = {
      {"%a: Message exceeds CRIC mailbox size! Status = %r\n", Area().Ptr(kName).U32(EFI_BAD_BUFFER_SIZE),
       "CricSend: Message exceeds CRIC mailbox size! Status = Bad Buffer Size\n"},
      {"%lx|%x|%d", Area().U64(0x1122334455667788ull).U32(0xABC).U32(static_cast<std::uint32_t>(-7)),
       "1122334455667788|abc|-7"},
      {"[%-*.*ld]", Area().U32(6).U32(3).U64(static_cast<std::uint64_t>(-5)), "[-005  ]"},
      {"100%% %c%s %g", Area().U32('x').Ptr(kWide).Ptr(&kGuid), "100% xNv 01f34d25-4de2-23ad-3ff3-36353ff323f1"},
      {"%08X %p", Area().U32(0xBEEF).Ptr(reinterpret_cast<void *>(0x1234)), "0000BEEF 00001234"},
      {"%u and %i take nothing: %x", Area().U32(0x2A), "%u and %i take nothing: 2a"},
      {"cut %", Area().U32(1), "cut "},
      {"cut %l", Area().U32(1), "cut "},
      {"null %a!", Area().U32(0), "null <bad pointer>!"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.format);
    std::vector<std::uint8_t> area = c.area.bytes;
    // Fills up to the 96 bytes a real record has, so the expansion gets the same area size here as
    // through MessageRecord.
    area.resize(96, 0);
    EXPECT_EQ(ExpandDebugMessage(c.format, area.data(), area.size()), c.text);
  }
}

TEST(StatusCodeDecoderTest, PointerIntoUnreadableMemoryPrintsAsBadPointer) {
  void *page = mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(page, MAP_FAILED);
  auto *bytes = static_cast<char *>(page);
  // The second page becomes a guard: a read even one byte past offset 4095 faults. Page protection
  // works on whole pages, hence the split at 4096.
  ASSERT_EQ(mprotect(bytes + 4096, 4096, PROT_NONE), 0);
  // A string that ends right before the unreadable page, and one that runs into it.
  std::memcpy(bytes + 4096 - 4, "end", 4);
  std::memset(bytes + 4096 - 8, 'x', 4);
  // The first two pointers lead to strings whose shared terminator is the last readable byte. The
  // third is the guard page itself, which %g has to turn down before copying a GUID.
  std::vector<std::uint8_t> area = Area().Ptr(bytes + 4096 - 4).Ptr(bytes + 4096 - 8).Ptr(bytes + 4096).bytes;
  area.resize(96, 0);
  EXPECT_EQ(ExpandDebugMessage("%a %a %g", area.data(), area.size()), "end xxxxend <bad pointer>");
  munmap(page, 8192);
}

TEST(StatusCodeDecoderTest, DecodesMessageRecordWithLevelAndFormat) {
  static const char kName[] = "QorWriteNvram";
  const auto data = MessageRecord(0x80000000u, Area().Ptr(kName).U32(EFI_DEVICE_ERROR), "%a failed: %r\n");
  auto message = DecodeDebugMessage(3, 0x03050000, data.data(), data.size());
  ASSERT_TRUE(message);
  EXPECT_EQ(message->level, 0x80000000u);
  EXPECT_EQ(message->format, "%a failed: %r\n");
  EXPECT_EQ(message->text, "QorWriteNvram failed: Device Error\n");
  // Neither another code type nor another data GUID is a debug message.
  EXPECT_FALSE(DecodeDebugMessage(2, 0x03050000, data.data(), data.size()));
  // Same payload under the other GUID, so the GUID alone can be the reason for the refusal.
  const auto other = WithHeader(std::vector<std::uint8_t>(data.begin() + 20, data.end()), kSpecificGuid);
  EXPECT_FALSE(DecodeDebugMessage(3, 0x03050000, other.data(), other.size()));
}

// The machine's log is filled in when it is read: a message that points at memory the program may still
// change shows what that memory held when it was reported, one that points at constants the same text.
TEST(StatusCodeDecoderTest, DebugLogShowsTheStringsAsTheyWereWhenReported) {
  sim::Machine machine({}, sim::BoardFactory{});
  sim::AttachStatusCodeDecoder(machine);
  static const char kName[] = "CricSend";
  char buffer[16] = "before";
  for (const void *string : {static_cast<const void *>(kName), static_cast<const void *>(buffer)}) {
    const auto data = MessageRecord(0x40u, Area().Ptr(string).U32(EFI_TIMEOUT), "%a: %r\n");
    machine.Recorder().RecordStatusCode({3, 0x03050000, 0, false, {}, data, 0});
  }
  // Has to come after both reports and before the first DebugLog() call: text read through the
  // pointer only at that call would say "after".
  std::strcpy(buffer, "after");
  ASSERT_EQ(machine.Recorder().DebugLog().size(), 2u);
  EXPECT_EQ(machine.Recorder().DebugLog()[0].level, 0x40u);
  EXPECT_EQ(machine.Recorder().DebugLog()[0].text, "CricSend: Time out\n");
  EXPECT_EQ(machine.Recorder().DebugLog()[1].text, "before: Time out\n");
}

TEST(StatusCodeDecoderTest, DecodesAssertionRecord) {
  // The 0xCC filler makes a line number read from the wrong offset show up as a wrong value. The
  // line sits at byte 20, and the file name starts at byte 32.
  std::vector<std::uint8_t> payload(32, 0xCC);
  const std::uint32_t line = 217;
  std::memcpy(payload.data() + 20, &line, 4);
  for (const char *s : {"Library/CricPei/CricPeiLib.cpp", "!EFI_ERROR (Status)"}) {
    // The extra byte copies the terminator, which is all that separates the file name from the
    // expression.
    payload.insert(payload.end(), s, s + std::strlen(s) + 1);
  }
  const auto data = WithHeader(payload, kSpecificGuid);
  auto assertion = DecodeAssertion(0x90000002, 0x03050007, data.data(), data.size());
  ASSERT_TRUE(assertion);
  EXPECT_EQ(assertion->file, "Library/CricPei/CricPeiLib.cpp");
  EXPECT_EQ(assertion->line, 217u);
  EXPECT_EQ(assertion->expression, "!EFI_ERROR (Status)");
  // An error event with another value is not an assertion.
  EXPECT_FALSE(DecodeAssertion(0x80000002, 0x03050001, data.data(), data.size()));
}

TEST(StatusCodeDecoderTest, ArbitraryRecordBytesNeverCrash) {
  // A fixed seed repeats the same records on every run, so a failing round can be reproduced.
  std::mt19937 random(1234);
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::uint8_t> data(random() % 300);
    // About a quarter of the bytes are percent signs, so that formats are full of conversions with
    // random arguments and pointers.
    for (auto &b : data) b = static_cast<std::uint8_t>(random() % 4 == 0 ? '%' : random());
    // Every other round with room for a header gets a valid header size and the debug GUID, to get
    // past the first checks. The payload size in bytes 2-3 stays random and may claim more than
    // the record holds.
    if (data.size() >= 20 && round % 2 == 0) {
      data[0] = 20, data[1] = 0;
      std::memcpy(data.data() + 4, &kDebugGuid, sizeof(kDebugGuid));
    }
    DecodeDebugMessage(3, 0, data.data(), data.size());
    DecodeAssertion(2, 0x03050007, data.data(), data.size());
  }
  EXPECT_FALSE(DecodeDebugMessage(3, 0, nullptr, 0));
}

}  // namespace
