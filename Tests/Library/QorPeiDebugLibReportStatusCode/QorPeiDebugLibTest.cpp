// The status-code DebugLib: which messages leave, the exact records (level, packed arguments, format;
// line, file, description), and what follows an assertion, as the platform sees it.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <cstring>

#include <Library/DebugLib.h>
#include <Uefi/UefiBaseType.h>

#include "Simulator/Board/PlatformBoard.h"
#include "Simulator/Devices/Cmos.h"
#include "Simulator/Diagnostics/DiagnosticsDevices.h"
#include "Tests/Support/BootFixture.h"

extern "C" {
// Sends messages and assertions from module code and reads back what the simulated platform
// logged: status code records byte by byte, debug text, assertions, breakpoints and CMOS port
// accesses. Run clears the logs before it executes the code, so checks see one run at a time, and
// Codes, OnlyMessage and Area narrow the log to the record or argument bytes wanted. The tests go
// from the print mask through record layout, argument packing and size limits to what follows an
// assertion, and end by comparing other ways of sending a message with DebugPrint.
UINT8 EFIAPI ReadAssertActionByte(VOID);
}  // extern "C"

namespace {

// Expected at offset 4 of a message record, behind the two 16-bit sizes. Assertion records carry
// kSpecificGuid in that place, while kModuleGuid is compared with the caller named by the record.
constexpr EFI_GUID kDebugGuid = {0x9a4e9246, 0xd553, 0x11d5, {0x87, 0xe2, 0x00, 0x06, 0x29, 0x45, 0xc3, 0xb9}};
constexpr EFI_GUID kSpecificGuid = {0x335984bd, 0xe805, 0x409a, {0xb8, 0xf8, 0xd2, 0x7e, 0xce, 0x5f, 0xf7, 0xa6}};
constexpr EFI_GUID kModuleGuid = {0x98d30b46, 0x406f, 0x3cab, {0xaa, 0x6d, 0x7a, 0x82, 0x6b, 0x56, 0x59, 0xd8}};

// Copies the bytes because a field inside a record need not be aligned for a 32-bit load. The
// value comes out in host byte order, so the name holds on a little-endian host.
std::uint32_t Le32(const std::uint8_t *p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

class QorPeiDebugLibTest : public BootFixture {
 protected:
  // The tests mostly send at DEBUG_ERROR, which the print mask has to let through. Selector 10 in
  // the table below gives 0x804041CE, and that includes the DEBUG_ERROR bit.
  void SetUp() override { config_.debug_level = 10; }

  sim::Outcome Run(const std::function<void()> &fn) {
    M().ClearLogs();
    return M().RunModuleCode(fn);
  }

  // The records the library sent, one kind at a time.
  std::vector<const sim::StatusCodeRecord *> Codes(std::uint32_t type) {
    std::vector<const sim::StatusCodeRecord *> out;
    for (const auto &r : M().StatusCodes())
      if (r.type == type) out.push_back(&r);
    return out;
  }
  const sim::StatusCodeRecord &OnlyMessage() {
    auto codes = Codes(EFI_DEBUG_CODE);
    EXPECT_EQ(codes.size(), 1u);
    // EXPECT_EQ does not leave the function, so a reference is still owed when nothing was sent.
    // The static empty record provides one that outlives the call, and its empty data makes the
    // callers' size checks fail cleanly.
    static const sim::StatusCodeRecord kNone{};
    return codes.empty() ? kNone : *codes[0];
  }
  // The argument area of the one message sent.
  std::vector<std::uint8_t> Area() {
    const auto &r = OnlyMessage();
    // The 20-byte header and the 4-byte level come first, then 96 bytes of arguments up to offset
    // 120, where the format string starts. A shorter record gives an empty vector, which callers
    // catch by asserting a size of 96.
    if (r.data.size() < 120) return {};
    return std::vector<std::uint8_t>(r.data.begin() + 24, r.data.begin() + 120);
  }
};

TEST_F(QorPeiDebugLibTest, SelectorChoosesThePrintMaskAtEveryMessage) {
  struct Case {
    std::uint8_t selector;
    std::uint32_t custom;
    std::uint32_t mask;
    UINTN level;
    bool reported;
  };
  const Case cases[] = {
      {0, 0, 0, DEBUG_ERROR, false},
      {1, 0, 0x80000000, DEBUG_ERROR | DEBUG_INFO, true},
      {1, 0, 0x80000000, DEBUG_INFO, false},
      {2, 0, 0x80000046, DEBUG_WARN, true},
      {2, 0, 0x80000046, DEBUG_NET, false},
      {3, 0, 0x80004046, DEBUG_NET, true},
      {9, 0, 0, DEBUG_ERROR, false},
      {9, 0xFFFFFFFF, 0xFFFFFFFF, DEBUG_INIT, true},
      {9, 0x00000100, 0x00000100, DEBUG_VARIABLE, true},
      {10, 0, 0x804041CE, DEBUG_VERBOSE, true},
      {10, 0, 0x804041CE, DEBUG_POOL, false},
      // Undefined values next to defined ones: no mask, and the custom one is not read for them.
      {4, 0xFFFFFFFF, 0, DEBUG_ERROR, false},
      {8, 0xFFFFFFFF, 0, DEBUG_ERROR, false},
      {11, 0xFFFFFFFF, 0, DEBUG_ERROR, false},
      {255, 0xFFFFFFFF, 0, DEBUG_ERROR, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "selector " << int(c.selector) << " level " << std::hex << c.level);
    M().WriteNvram(0x275, {c.selector});
    M().WriteNvram(0x427, {static_cast<std::uint8_t>(c.custom), static_cast<std::uint8_t>(c.custom >> 8),
                           static_cast<std::uint8_t>(c.custom >> 16), static_cast<std::uint8_t>(c.custom >> 24)});
    std::uint32_t mask = 0;
    Run([&] {
      mask = GetDebugPrintErrorLevel();
      DebugPrint(c.level, "probe %d\n", 7);
    });
    EXPECT_EQ(mask, c.mask);
    EXPECT_EQ(Codes(EFI_DEBUG_CODE).size(), c.reported ? 1u : 0u);
    EXPECT_EQ(M().DebugLog().size(), c.reported ? 1u : 0u);
  }
}

TEST_F(QorPeiDebugLibTest, MessageRecordCarriesLevelPackedArgumentsAndFormat) {
  static const char kName[] = "CricSend";
  const char *format = "%a: Message exceeds CRIC mailbox size! Status = %r\n";
  Run([&] { DebugPrint(DEBUG_ERROR | DEBUG_INFO, format, kName, EFI_BAD_BUFFER_SIZE); });
  const auto &r = OnlyMessage();
  EXPECT_EQ(r.value, 0x03050000u);
  EXPECT_EQ(r.instance, 0u);
  ASSERT_TRUE(r.has_caller);
  EXPECT_EQ(std::memcmp(&r.caller, &kModuleGuid, 16), 0);
  // Counts the terminator, which travels with the format. The data is therefore 100 + n bytes, 4
  // for the level and 96 for the arguments, and the header's Size must say the same.
  const std::size_t n = std::strlen(format) + 1;
  ASSERT_EQ(r.data.size(), 20 + 100 + n);
  EXPECT_EQ(r.data[0] | r.data[1] << 8, 20);
  EXPECT_EQ(r.data[2] | r.data[3] << 8, static_cast<int>(100 + n));
  EXPECT_EQ(std::memcmp(r.data.data() + 4, &kDebugGuid, 16), 0);
  EXPECT_EQ(Le32(r.data.data() + 20), DEBUG_ERROR | DEBUG_INFO);
  // For %a the record holds the string's address and not its characters, in four bytes, so the
  // status for %r follows directly at offset 28.
  EXPECT_EQ(Le32(r.data.data() + 24), reinterpret_cast<std::uintptr_t>(kName));
  EXPECT_EQ(Le32(r.data.data() + 28), EFI_BAD_BUFFER_SIZE);
  EXPECT_STREQ(reinterpret_cast<const char *>(r.data.data() + 120), format);
  ASSERT_EQ(M().DebugLog().size(), 1u);
  EXPECT_EQ(M().DebugLog()[0].level, DEBUG_ERROR | DEBUG_INFO);
  EXPECT_EQ(M().DebugLog()[0].text, "CricSend: Message exceeds CRIC mailbox size! Status = Bad Buffer Size\n");
}

TEST_F(QorPeiDebugLibTest, ArgumentsArePackedByTheirDirectives) {
  // Passed as one argument more than the format should consume. If the packer took too many, this
  // value would appear right behind the expected bytes.
  constexpr std::uint32_t kSentinel = 0xA5A5A5A5;
  struct Case {
    const char *format;
    std::function<void(const char *)> print;
    std::vector<std::uint8_t> packed;
  };
  // In "%-*.*ld" each star takes a 4-byte argument and the l makes the value 8 bytes wide, so 6, 3
  // and -5 fill 16 bytes. "%u%i%c" packs a single argument despite its three directives, and a
  // format ending in a bare % or %l packs none.
  const Case cases[] = {
      {"%lx",
       [](const char *f) { DebugPrint(DEBUG_ERROR, f, 0x1122334455667788ull, kSentinel); },
       {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}},
      {"%-*.*ld",
       [](const char *f) { DebugPrint(DEBUG_ERROR, f, 6, 3, -5ll, kSentinel); },
       {6, 0, 0, 0, 3, 0, 0, 0, 0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"100%%", [](const char *f) { DebugPrint(DEBUG_ERROR, f, kSentinel); }, {}},
      {"%u%i%c", [](const char *f) { DebugPrint(DEBUG_ERROR, f, 0x41u, kSentinel); }, {0x41, 0, 0, 0}},
      {"end %", [](const char *f) { DebugPrint(DEBUG_ERROR, f, kSentinel); }, {}},
      {"end %l", [](const char *f) { DebugPrint(DEBUG_ERROR, f, kSentinel); }, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.format);
    Run([&] { c.print(c.format); });
    const auto area = Area();
    ASSERT_EQ(area.size(), 96u);
    EXPECT_EQ(std::vector<std::uint8_t>(area.begin(), area.begin() + c.packed.size()), c.packed);
    EXPECT_NE(Le32(area.data() + c.packed.size()), kSentinel) << "packed one argument too many";
  }
}

TEST_F(QorPeiDebugLibTest, FormatAndArgumentLimits) {
  // With 103 characters the data is 4 + 96 + 103 + 1 = 204 bytes, the largest that is sent. One
  // character more and the message is dropped.
  const std::string f103(103, 'x'), f104(104, 'x');
  Run([&] { DebugPrint(DEBUG_ERROR, f103.c_str()); });
  EXPECT_EQ(OnlyMessage().data.size(), 20u + 204u);
  Run([&] { DebugPrint(DEBUG_ERROR, f104.c_str()); });
  EXPECT_TRUE(M().StatusCodes().empty());  // dropped, and no assertion either

  std::string f24, f25;
  for (int i = 0; i < 24; ++i) f24 += "%x";
  f25 = f24 + "%x";
#define ARGS24 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24
  Run([&] { DebugPrint(DEBUG_ERROR, f24.c_str(), ARGS24); });
  const auto area = Area();
  ASSERT_EQ(area.size(), 96u);
  // Twenty-four 4-byte arguments fill the 96 bytes exactly, the last at offset 92. A 25th has no
  // room, and the library asserts instead of sending the message.
  EXPECT_EQ(Le32(area.data() + 92), 24u);
  EXPECT_TRUE(AssertionExpressions().empty());
  Run([&] { DebugPrint(DEBUG_ERROR, f25.c_str(), ARGS24, 25); });
#undef ARGS24
  EXPECT_TRUE(Codes(EFI_DEBUG_CODE).empty());
  EXPECT_EQ(AssertionExpressions(), std::vector<std::string>{"(CHAR8 *)BaseListMarker <= FormatString"});

  Run([&] { DebugPrint(DEBUG_ERROR, nullptr); });
  EXPECT_TRUE(Codes(EFI_DEBUG_CODE).empty());
  // The expected text has NULL already expanded, so it depends on how the build defines that
  // macro.
  EXPECT_EQ(AssertionExpressions(), std::vector<std::string>{"Format != ((void *) 0)"});
}

TEST_F(QorPeiDebugLibTest, AssertionRecordCutsLongNamesToTwoHundredBytes) {
  struct Case {
    std::size_t file_length, description_length;
    std::size_t file_kept, description_kept;
  };
  // The data may take 200 bytes: 32 fixed, two terminators and 166 for both strings. The file name
  // is served first and the description gets the rest, so 100 and 100 become 100 and 66, and a
  // 166-character name leaves the description empty.
  const Case cases[] = {
      {30, 19, 30, 19}, {166, 10, 166, 0}, {167, 10, 166, 0}, {250, 0, 166, 0}, {100, 100, 100, 66},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.file_length << "/" << c.description_length);
    const std::string file(c.file_length, 'f'), description(c.description_length, 'd');
    Run([&] { DebugAssert(file.c_str(), 0x12345, description.c_str()); });
    auto codes = Codes(0x90000002);
    ASSERT_EQ(codes.size(), 1u);
    const auto &r = *codes[0];
    EXPECT_EQ(r.value, 0x03050007u);
    EXPECT_EQ(std::memcmp(r.data.data() + 4, &kSpecificGuid, 16), 0);
    const std::size_t size = 32 + c.file_kept + 1 + c.description_kept + 1;
    ASSERT_EQ(r.data.size(), 20 + size);
    EXPECT_LE(size, 200u);
    // The line number is wider than 16 bits, so a truncated field would show up as 0x2345.
    EXPECT_EQ(Le32(r.data.data() + 20 + 20), 0x12345u);
    const char *strings = reinterpret_cast<const char *>(r.data.data() + 20 + 32);
    EXPECT_EQ(std::string(strings), file.substr(0, c.file_kept));
    // The description starts right behind the file name's terminator, and keeps its own terminator
    // even when nothing of it is left.
    EXPECT_EQ(std::string(strings + c.file_kept + 1), description.substr(0, c.description_kept));
    ASSERT_EQ(M().Assertions().size(), 1u);
    EXPECT_EQ(M().Assertions()[0].line, 0x12345u);
  }
}

TEST_F(QorPeiDebugLibTest, CmosActionDecidesWhatFollowsAnAssertionAndItsIndexIsKept) {
  struct Case {
    std::uint8_t action;
    sim::Outcome::Kind outcome;
    std::size_t breakpoints;
  };
  // Action 0 just returns and 2 returns after a breakpoint. The others listed, 0xFF among them,
  // end in a dead loop.
  const Case cases[] = {{0, sim::Outcome::completed, 0},
                        {2, sim::Outcome::completed, 1},
                        {1, sim::Outcome::dead_loop, 0},
                        {3, sim::Outcome::dead_loop, 0},
                        {0xFF, sim::Outcome::dead_loop, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.action));
    Rebuild();
    config_.debug_level = 0;  // assertions go out at every level
    sim::Cmos &cmos = *sim::BoardOf(M()).Diagnostics().cmos;
    cmos.SetExtended(0x80, c.action);
    // Both index registers get recognisable values, so the checks after the run can tell whether
    // the library put them back.
    cmos.SetIndexes(0x0A, 0x33);
    // Stays false when the assertion never comes back, which confirms the dead loop from inside
    // the module code.
    bool returned = false;
    EXPECT_EQ(Run([&] {
                DebugAssert("f.c", 1, "x");
                returned = true;
              }).kind,
              c.outcome);
    EXPECT_EQ(returned, c.outcome == sim::Outcome::completed);
    EXPECT_EQ(M().Breakpoints().size(), c.breakpoints);
    EXPECT_EQ(AssertionExpressions(), std::vector<std::string>{"x"});
    EXPECT_EQ(cmos.ExtendedIndexValue(), 0x33);
    EXPECT_EQ(cmos.StandardIndexValue(), 0x0A);
    // Each action read: the index saved, 0x80 selected, the byte read, the index put back.
    std::vector<std::pair<std::uint16_t, std::uint32_t>> cmos_log;
    for (const auto &a : M().PortLog()) {
      // Writes are marked by adding 0x100 to the port, so 0x172 is a write to index port 0x72 and
      // a plain 0x73 is a read of the data port.
      if (a.port == 0x72 || a.port == 0x73) cmos_log.emplace_back(a.port | (a.write ? 0x100 : 0), a.value);
    }
    const std::vector<std::pair<std::uint16_t, std::uint32_t>> one = {{0x72, 0x33},
                                                                      {0x172, 0x80},
                                                                      {0x73, c.action},
                                                                      {0x172, 0x33}};
    auto expected = one;
    // A nonzero action is read a second time, with the full save and restore sequence around it,
    // while action 0 is settled by one read.
    if (c.action != 0) expected.insert(expected.end(), one.begin(), one.end());
    EXPECT_EQ(cmos_log, expected);
  }
}

}  // namespace

namespace {

// EDK II's DEBUG macro asks DebugPrintLevelEnabled first, and other EDK II code calls DebugVPrint: both
// must send the very record DebugPrint sends, the level still tested against the NVRAM-selected mask.
VOID EFIAPI ForwardToDebugVPrint(UINTN ErrorLevel, CONST CHAR8 *Format, ...) {
  VA_LIST Marker;
  VA_START(Marker, Format);
  DebugVPrint(ErrorLevel, Format, Marker);
  VA_END(Marker);
}

}  // namespace

TEST_F(QorPeiDebugLibTest, DebugMacroAndDebugVPrintSendWhatDebugPrintSends) {
  static const char kName[] = "CricSend";
  const char *format = "%a: ReadCricInterfaceStatus failed! Status = %r\n";
  Run([&] { DebugPrint(DEBUG_ERROR, format, kName, EFI_NOT_READY); });
  const std::vector<std::uint8_t> direct = OnlyMessage().data;
  // Without this, two empty records would count as equal and the comparisons below would prove
  // nothing.
  ASSERT_FALSE(direct.empty());

  const std::vector<std::function<void()>> others = {
      [&] { DEBUG((DEBUG_ERROR, format, kName, EFI_NOT_READY)); },
      [&] { ForwardToDebugVPrint(DEBUG_ERROR, format, kName, EFI_NOT_READY); },
  };
  for (const auto &send : others) {
    Run(send);
    EXPECT_EQ(OnlyMessage().data, direct);
  }
  EXPECT_TRUE(DebugPrintLevelEnabled(DEBUG_VERBOSE));  // the mask is DebugPrint's own test...
  M().WriteNvram(0x275, {1});                          // ...so at DEBUG_ERROR only, DEBUG_INFO stays out
  // Selector 1 stands for mask 0x80000000, which shares no bit with DEBUG_INFO, so the message
  // must be held back even when sent through the macro.
  Run([&] { DEBUG((DEBUG_INFO, format, kName, EFI_NOT_READY)); });
  EXPECT_TRUE(Codes(EFI_DEBUG_CODE).empty());
}
