// NVRAM wrappers on the simulated platform: what reaches the NVRAM PPI, which error events go out,
// what the debug log shows, and what the caller gets back.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <cstring>
#include <functional>
#include <vector>

#include "Simulator/Board/PlatformBoard.h"
#include "Simulator/Pei/PeiFoundation.h"
#include "Tests/Support/BootFixture.h"

#include <Library/DebugLib.h>

#include <Guid/PlatformErrorEvent.h>
#include <Library/NvramServiceLib.h>
#include <LogKel/StatusNames.h>

namespace {

// Runs the NVRAM wrappers and the platform event sender as module code on a simulated machine and
// compares the logs it kept with what is expected. A table of cases feeds one parameterised test:
// a row picks the wrapper, its arguments and perhaps a fault, and the status, events and debug
// messages are checked against the logged PPI call. The plain tests after it cover stored bytes,
// the layout of the event record and the sender's own return values. Configuration changes come
// before the first M(), and logs are cleared before any step whose entries are counted.
constexpr uint32_t kNotFound = 0x8000009C;
constexpr uint32_t kReadFailed = 0x8000009D;
constexpr uint32_t kWriteFailed = 0x8000009E;
constexpr uint32_t kInvalidParameter = 0x80100090;

enum class Wrapper { Read, Write, WriteRepeat };

// One row holds what goes in and what should come out. The expected status is not a field: it is
// EFI_NOT_READY when member_op is null, and otherwise whatever status the logged PPI call carries.
struct WrapperCase {
  const char *name;
  Wrapper wrapper;
  uint32_t size;
  uint32_t count;  // WriteRepeat only
  bool null_buffer;
  bool nvram_ppi;
  const char *fault;  // NVRAM PPI member made to fail, or null
  EFI_STATUS fault_status;
  // Lists just the events that do not depend on the member's answer. The test appends OwnEvent
  // itself when the status is an error, so naming that event here for a failing member would
  // expect it twice.
  std::vector<uint32_t> events;  // sent before the member is called (or instead of calling it)
  const char *member_op;         // null: the member is not called
  // Compared only when member_op is WriteRepeat. A plain write reaches the PPI as a repeated write
  // with count 1, so its rows expect 1 here although their count field is 0.
  uint32_t member_count;
};

// A warning leaves the top bit of the status clear, so EFI_ERROR is false for it and neither an
// event nor a message may follow.
constexpr EFI_STATUS kWarning = EFI_WARN_WRITE_FAILURE;

// The wrapper's own event and message, sent when its PPI member answers with an error.
uint32_t OwnEvent(Wrapper w) { return w == Wrapper::Write ? kWriteFailed : kReadFailed; }
// Builds the whole debug line, newline included, because it is compared as an exact string.
// WriteRepeat takes the read branch, so a failed repeated write is expected to log a line that
// begins with QorReadNvram.
std::string FailureMessage(Wrapper w, EFI_STATUS status) {
  return std::string(w == Wrapper::Write ? "QorWriteNvram" : "QorReadNvram") + " Failed, Status " +
         EfiStatusText(status) + "\n";
}

class NvramWrapperTest : public BootFixture, public ::testing::WithParamInterface<WrapperCase> {
 protected:
  EFI_STATUS CallWrapper(const WrapperCase &c) {
    // A row's size has to stay within these 8 bytes; the rows use at most 2.
    uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    VOID *data = c.null_buffer ? nullptr : buffer;
    // No row expects this value, so a wrapper that never ran cannot pass for one that answered.
    EFI_STATUS status = EFI_NOT_STARTED;
    M().RunModuleCode([&] {
      switch (c.wrapper) {
        case Wrapper::Read: status = QorReadNvram(0x600, c.size, data); break;
        case Wrapper::Write: status = QorWriteNvram(0x600, c.size, data); break;
        case Wrapper::WriteRepeat: status = QorWriteRepeatNvram(0x600, c.size, c.count, data); break;
      }
    });
    return status;
  }
};

TEST_P(NvramWrapperTest, EventsMessagesAndResult) {
  const WrapperCase &c = GetParam();
  config_.nvram_ppi = c.nvram_ppi;
  M();  // a machine without a booted module: the wrappers are called directly
  M().ClearLogs();
  if (c.fault != nullptr) {
    M().Faults().push_back({c.fault, 0, c.fault_status});
  }

  const EFI_STATUS status = CallWrapper(c);

  EXPECT_TRUE(AssertionExpressions().empty());
  const auto &calls = M().NvramPpiCalls();
  // With the PPI absent there is nothing to forward to. The wrapper must answer EFI_NOT_READY and
  // send two events, for a read 0x8000009C and then 0x8000009D, but no debug text.
  if (c.member_op == nullptr) {
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(status, EFI_NOT_READY);
    EXPECT_EQ(EventValues(), c.events);
    EXPECT_TRUE(DebugTexts(DEBUG_ERROR).empty());
    return;
  }
  // Ends the test unless exactly one call was logged, since everything below indexes calls[0].
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].op, c.member_op);
  EXPECT_EQ(calls[0].offset, 0x600u);
  EXPECT_EQ(calls[0].size, c.size);
  EXPECT_EQ(calls[0].buffer_null, c.null_buffer);
  if (std::string(c.member_op) == "WriteRepeat") {
    EXPECT_EQ(calls[0].count, c.member_count);
  }
  // Shows that the injected fault really took effect. Without this check a misspelt member name
  // would let the call succeed, and the comparisons below would still agree with each other.
  if (c.fault != nullptr) {
    EXPECT_EQ(calls[0].status, c.fault_status);
  }
  // Whatever the member answered (success, warning or error) is what the caller sees, and only an
  // error adds the wrapper's own event and message.
  EXPECT_EQ(status, calls[0].status);
  std::vector<uint32_t> events = c.events;
  std::vector<std::string> messages;
  // The wrapper's own event goes last because order is compared too. ReadFails starts with an
  // empty list and so expects 0x8000009D alone, while a zero-size read that the member rejects
  // would expect 0x8000009D, 0x80100090, 0x8000009D.
  if (EFI_ERROR(status)) {
    events.push_back(OwnEvent(c.wrapper));
    messages.push_back(FailureMessage(c.wrapper, status));
  }
  EXPECT_EQ(EventValues(), events);
  EXPECT_EQ(DebugTexts(DEBUG_ERROR), messages);
}

// Rows are positional and follow the field order of WrapperCase. A bad argument is reported but
// does not stop the call: the zero-size and null-buffer rows still expect the member to be
// reached, and only the rows without a PPI expect no call. GoogleTest builds each test's name from
// the row's name, which must therefore be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, NvramWrapperTest,
    ::testing::Values(
        WrapperCase{
            "ReadSizeZero", Wrapper::Read, 0, 0, false, true, nullptr, 0, {kReadFailed, kInvalidParameter}, "Read", 1},
        WrapperCase{"WriteSizeZero",
                    Wrapper::Write,
                    0,
                    0,
                    false,
                    true,
                    nullptr,
                    0,
                    {kWriteFailed, kInvalidParameter},
                    "WriteRepeat",
                    1},
        WrapperCase{"WriteNullBuffer",
                    Wrapper::Write,
                    2,
                    0,
                    true,
                    true,
                    nullptr,
                    0,
                    {kWriteFailed, kInvalidParameter},
                    "WriteRepeat",
                    1},
        WrapperCase{"WriteRepeatNullBuffer",
                    Wrapper::WriteRepeat,
                    1,
                    4,
                    true,
                    true,
                    nullptr,
                    0,
                    {kReadFailed, kInvalidParameter},
                    "WriteRepeat",
                    4},
        WrapperCase{
            "ReadPpiAbsent", Wrapper::Read, 2, 0, false, false, nullptr, 0, {kNotFound, kReadFailed}, nullptr, 0},
        WrapperCase{
            "WritePpiAbsent", Wrapper::Write, 2, 0, false, false, nullptr, 0, {kNotFound, kWriteFailed}, nullptr, 0},
        WrapperCase{"WriteRepeatPpiAbsent",
                    Wrapper::WriteRepeat,
                    1,
                    3,
                    false,
                    false,
                    nullptr,
                    0,
                    {kNotFound, kReadFailed},
                    nullptr,
                    0},
        WrapperCase{"ReadFails", Wrapper::Read, 2, 0, false, true, "NvramRead", EFI_DEVICE_ERROR, {}, "Read", 1},
        WrapperCase{"WriteFails",
                    Wrapper::Write,
                    2,
                    0,
                    false,
                    true,
                    "NvramWriteRepeat",
                    EFI_DEVICE_ERROR,
                    {},
                    "WriteRepeat",
                    1},
        // The repeated write reports as a read, event and message alike.
        WrapperCase{"WriteRepeatFails",
                    Wrapper::WriteRepeat,
                    1,
                    3,
                    false,
                    true,
                    "NvramWriteRepeat",
                    EFI_WRITE_PROTECTED,
                    {},
                    "WriteRepeat",
                    3},
        WrapperCase{
            "ReadWarningPassesSilently", Wrapper::Read, 2, 0, false, true, "NvramRead", kWarning, {}, "Read", 1},
        WrapperCase{"WriteWarningPassesSilently",
                    Wrapper::Write,
                    2,
                    0,
                    false,
                    true,
                    "NvramWriteRepeat",
                    kWarning,
                    {},
                    "WriteRepeat",
                    1},
        WrapperCase{"WriteRepeatCountZeroIsNotExamined",
                    Wrapper::WriteRepeat,
                    1,
                    0,
                    false,
                    true,
                    nullptr,
                    0,
                    {},
                    "WriteRepeat",
                    0}),
    [](const ::testing::TestParamInfo<WrapperCase> &info) { return std::string(info.param.name); });

class NvramServiceTest : public BootFixture {};

TEST_F(NvramServiceTest, BytesTravelThroughThePpiAndOffsetsStayFullWidth) {
  M();
  const uint8_t written[3] = {0x11, 0x22, 0x33};
  uint8_t read[3] = {};
  uint8_t pattern = 0x5C;
  EFI_STATUS write = EFI_NOT_STARTED, repeat = EFI_NOT_STARTED, back = EFI_NOT_STARTED;
  M().RunModuleCode([&] {
    write = QorWriteNvram(0x640, sizeof(written), const_cast<uint8_t *>(written));
    repeat = QorWriteRepeatNvram(0x650, 1, 5, &pattern);
    back = QorReadNvram(0x640, sizeof(read), read);
  });
  EXPECT_EQ(write, EFI_SUCCESS);
  EXPECT_EQ(repeat, EFI_SUCCESS);
  EXPECT_EQ(back, EFI_SUCCESS);
  EXPECT_EQ(NvramBytes(0x640, 3), (std::vector<uint8_t>{0x11, 0x22, 0x33}));
  // The range 0x64F to 0x655 takes in one neighbour on each side of the five bytes written at
  // 0x650, so a write that ran over at either end would show. It relies on both neighbours being
  // zero beforehand.
  EXPECT_EQ(NvramBytes(0x64F, 7), (std::vector<uint8_t>{0, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0}));
  EXPECT_EQ(std::vector<uint8_t>(read, read + 3), (std::vector<uint8_t>{0x11, 0x22, 0x33}));

  // The wrappers neither narrow nor check an offset: the PPI decides about one beyond the NVRAM.
  M().ClearLogs();
  // Only the logged offset matters here, so the status is dropped. Had the wrapper cut the offset
  // to 16 bits, the log would show 0x5678.
  M().RunModuleCode([&] { (void)QorReadNvram(0x12345678u, 1, read); });
  ASSERT_EQ(M().NvramPpiCalls().size(), 1u);
  EXPECT_EQ(M().NvramPpiCalls()[0].offset, 0x12345678u);
}

TEST_F(NvramServiceTest, EveryEventCarriesThePlatformErrorRecord) {
  // Without the PPI a single read sends two events, which gives the loop below two records to
  // inspect.
  config_.nvram_ppi = false;
  M();
  M().ClearLogs();
  uint8_t buffer[2];
  M().RunModuleCode([&] { (void)QorReadNvram(0x4FE, 2, buffer); });

  const auto &codes = M().StatusCodes();
  ASSERT_EQ(codes.size(), 2u);
  const uint8_t *guid = reinterpret_cast<const uint8_t *>(&gPlatformErrorEventGuid);
  for (const auto &code : codes) {
    SCOPED_TRACE(code.value);
    EXPECT_EQ(code.type, 0x80000002u);
    EXPECT_EQ(code.instance, 0u);
    ASSERT_TRUE(code.has_caller);
    EXPECT_TRUE(sim::GuidEqual(code.caller, gPlatformErrorEventGuid));
    // The whole 32-byte record as passed, though its header announces no data behind itself.
    ASSERT_EQ(code.data.size(), 32u);
    // The header is 20 bytes: two for its own size, two for the data size and 16 for the GUID.
    // Sizes are little-endian, so the low byte comes first.
    EXPECT_EQ(code.data[0], 20);  // HeaderSize
    EXPECT_EQ(code.data[1], 0);
    EXPECT_EQ(code.data[2], 0);  // Size: no data announced
    EXPECT_EQ(code.data[3], 0);
    EXPECT_EQ(0, std::memcmp(code.data.data() + 4, guid, 16));
    // EventByte, the padding (zeroed so no stack bytes leave), EventData1 and EventData2.
    EXPECT_EQ(Hex(std::vector<uint8_t>(code.data.begin() + 20, code.data.end())),
              "00 00 00 00 00 00 00 00 00 00 00 00");
  }
}

TEST_F(NvramServiceTest, ReportingRulesOfTheEventSender) {
  M();
  M().ClearLogs();
  EFI_STATUS zero_value = EFI_NOT_STARTED, progress = EFI_NOT_STARTED, no_type = EFI_NOT_STARTED;
  M().RunModuleCode([&] {
    zero_value = ReportPlatformErrorEvent(0x80000002u, 0, 0, 0, 0, 0);
    // The low part of this type is 4, so the set top bit alone does not get an event through.
    no_type = ReportPlatformErrorEvent(0x80000004u, 0x1234, 0, 0, 0, 0);
    progress = ReportPlatformErrorEvent(0x00000001u, 0x5678, 7, 0x01020304, 0x05060708, 0);
  });
  EXPECT_EQ(zero_value, EFI_INVALID_PARAMETER);
  EXPECT_EQ(no_type, EFI_ABORTED);  // a type outside 1..3 is never sent
  EXPECT_EQ(progress, EFI_SUCCESS);
  // Of the three calls just the progress one may arrive; the two refused ones must leave no record
  // behind.
  ASSERT_EQ(M().StatusCodes().size(), 1u);
  EXPECT_EQ(M().StatusCodes()[0].value, 0x5678u);
  // The event fields at their offsets, little-endian, with the padding zero.
  const std::vector<uint8_t> &record = M().StatusCodes()[0].data;
  ASSERT_EQ(record.size(), 32u);
  EXPECT_EQ(Hex(std::vector<uint8_t>(record.begin() + 20, record.end())), "07 00 00 00 04 03 02 01 08 07 06 05");

  // DataSize goes into the header's Size and nowhere else.
  const uint8_t *guid = reinterpret_cast<const uint8_t *>(&gPlatformErrorEventGuid);
  M().ClearLogs();
  // The last argument, 12, appears as 0C 00 in bytes 2 and 3. The record keeps its 32 bytes: 4 of
  // sizes, 16 of GUID, then the event byte, three bytes of padding and two 4-byte fields.
  M().RunModuleCode([&] { (void)ReportPlatformErrorEvent(0x80000002u, 0x9ABC, 0xA5, 0xFFFFFFFFu, 1, 12); });
  ASSERT_EQ(M().StatusCodes().size(), 1u);
  EXPECT_EQ(Hex(M().StatusCodes()[0].data),
            "14 00 0C 00 " + Hex(std::vector<uint8_t>(guid, guid + 16)) + " A5 00 00 00 FF FF FF FF 01 00 00 00");

  // A failing status code service turns into EFI_ABORTED and leaves the NVRAM operation's result alone.
  M().ClearLogs();
  M().Faults().push_back({"ReportStatusCode", 0, EFI_DEVICE_ERROR});
  EFI_STATUS failed_report = EFI_NOT_STARTED, read = EFI_NOT_STARTED;
  uint8_t buffer[1];
  M().RunModuleCode([&] {
    failed_report = ReportPlatformErrorEvent(0x80000002u, 0x8000009Du, 0, 0, 0, 0);
    // A size of zero makes the wrapper send events while the status code service is failing, and
    // the read must still reach the PPI.
    read = QorReadNvram(0x600, 0, buffer);
  });
  EXPECT_EQ(failed_report, EFI_ABORTED);
  // Comparing with the last logged PPI call keeps the test independent of which status the PPI
  // gives a zero size.
  EXPECT_EQ(read, M().NvramPpiCalls().back().status);
}

// The code type is the low byte of Type; only 1 to 3 exist, each sent when its bit of the property mask
// (0x07 here) is set. Types 1, 2 and 4 are covered above.
TEST_F(NvramServiceTest, EventsOfTypeZeroOrAboveThreeAreNeverSent) {
  M();
  const struct {
    uint32_t type;
    EFI_STATUS result;
  } cases[] = {{0x80000000u, EFI_ABORTED}, {0x00000003u, EFI_SUCCESS}, {0x800000FFu, EFI_ABORTED}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.type);
    M().ClearLogs();
    EFI_STATUS status = EFI_NOT_STARTED;
    M().RunModuleCode([&] { status = ReportPlatformErrorEvent(c.type, 0x4321, 0, 0, 0, 0); });
    EXPECT_EQ(status, c.result);
    ASSERT_EQ(M().StatusCodes().size(), c.result == EFI_SUCCESS ? 1u : 0u);
    if (c.result == EFI_SUCCESS) {
      EXPECT_EQ(M().StatusCodes()[0].type, c.type);
      EXPECT_EQ(M().StatusCodes()[0].value, 0x4321u);
    }
  }
}

// A Foundation that reports the NVRAM PPI found but hands back no interface: a missing PPI to every
// wrapper, never called through.
TEST_F(NvramServiceTest, PpiFoundWithoutAnInterfaceIsAMissingPpi) {
  config_.nvram_ppi = false;
  M();
  ASSERT_EQ(sim::BoardOf(M()).Foundation().InstallNullInterface(gNvramAccessPpiGuid), EFI_SUCCESS);
  const struct {
    Wrapper wrapper;
    uint32_t own_event;
  } cases[] = {{Wrapper::Read, kReadFailed}, {Wrapper::Write, kWriteFailed}, {Wrapper::WriteRepeat, kReadFailed}};
  for (const auto &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.wrapper));
    M().ClearLogs();
    uint8_t buffer[2] = {};
    EFI_STATUS status = EFI_NOT_STARTED;
    const sim::Outcome outcome = M().RunModuleCode([&] {
      switch (c.wrapper) {
        case Wrapper::Read: status = QorReadNvram(0x4FE, 2, buffer); break;
        case Wrapper::Write: status = QorWriteNvram(0x4FE, 2, buffer); break;
        case Wrapper::WriteRepeat: status = QorWriteRepeatNvram(0x4FE, 1, 2, buffer); break;
      }
    });
    EXPECT_EQ(outcome.kind, sim::Outcome::completed) << outcome.text;
    EXPECT_EQ(status, EFI_NOT_READY);
    EXPECT_EQ(EventValues(), (std::vector<uint32_t>{kNotFound, c.own_event}));
    EXPECT_TRUE(M().NvramPpiCalls().empty());
  }
}

// With no services table below the IDT an event cannot be sent: it is dropped, and the wrapper still
// answers (the PPI cannot be located either).
TEST_F(NvramServiceTest, WithoutAServicesTableEventsAreDroppedAndTheWrapperStillAnswers) {
  M();
  M().ClearLogs();
  uint32_t *const slot = reinterpret_cast<uint32_t *>(
      static_cast<uintptr_t>(sim::BoardOf(M()).Foundation().IdtBase() - 4));
  const uint32_t table = *slot;
  *slot = 0;
  EFI_STATUS event = EFI_NOT_STARTED, read = EFI_NOT_STARTED;
  uint8_t buffer[2] = {};
  const sim::Outcome outcome = M().RunModuleCode([&] {
    event = ReportPlatformErrorEvent(0x80000002u, kReadFailed, 0, 0, 0, 0);
    read = QorReadNvram(0x4FE, 2, buffer);
  });
  *slot = table;
  EXPECT_EQ(outcome.kind, sim::Outcome::completed) << outcome.text;
  EXPECT_EQ(event, EFI_ABORTED);
  EXPECT_EQ(read, EFI_NOT_READY);
  EXPECT_TRUE(M().StatusCodes().empty());
  EXPECT_TRUE(M().NvramPpiCalls().empty());
}

}  // namespace
