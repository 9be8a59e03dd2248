// CricSend through the log PPI on the simulated platform: the record in the NVRAM mailbox, the GPO
// handshake as the management processor sees it, the interface status and the failure notice.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <algorithm>
#include <string>
#include <vector>

#include "CricNotices.h"
#include "Simulator/Diagnostics/StatusCodeDecoder.h"
#include "Tests/Support/BootFixture.h"

#include <Library/DebugLib.h>

namespace {

// Drives sends through the simulated platform and checks what they leave behind. A test sets the
// processor's behaviour in board_, calls BootWithProcessor, which boots and then clears the logs,
// and calls Send. A handshake that fails after the GPO went up still returns EFI_SUCCESS and is
// remembered in the two status bytes at 0x4FE; once that flag is stored, the next send is refused
// with EFI_ABORTED. Earlier failures return their error and set no flag. Type 1 is a log entry,
// which can bring up the notice; type 2 is a silent send, which does not.
constexpr uint32_t kMailbox = 0x500;
// A 4-byte header and up to 512 data bytes.
constexpr uint32_t kRecordSize = 516;

// Builds the expected mailbox image. Byte 1, the high half of the type, stays zero since the valid
// types are 1 and 2. The two length bytes are separate arguments so that each caller spells out
// their order. The copy is not bounded, so data must not exceed 512 bytes.
std::vector<uint8_t> Record(uint8_t type_lo, uint8_t len_hi, uint8_t len_lo, const std::vector<uint8_t> &data) {
  std::vector<uint8_t> record(kRecordSize, 0);
  record[0] = type_lo;
  record[2] = len_hi;
  record[3] = len_lo;
  std::copy(data.begin(), data.end(), record.begin() + 4);
  return record;
}

class CricSendTest : public BootFixture {
 protected:
  // Default for these tests: the processor has cleared the GPO by the first read. Only the board
  // description is set here, so a test can still change it before it boots.
  void SetUp() override {
    board_.mp.ack = sim::MpConfig::after_reads;
    board_.mp.ack_after_reads = 0;
  }
  // Clearing the logs takes the boot's own NVRAM calls out of later counts. Fault rules are
  // different: they still count the boot's clearing write as call 1, although they are added after
  // it.
  void BootWithProcessor(sim::MpConfig::Ack ack) {
    board_.mp.ack = ack;
    ASSERT_EQ(Boot(), EFI_SUCCESS);
    M().ClearLogs();
  }
  std::vector<uint8_t> Mailbox() { return NvramBytes(kMailbox, kRecordSize); }
  size_t MailboxWrites() {
    return std::count_if(sim::BoardOf(M()).Calls().NvramCalls().begin(), sim::BoardOf(M()).Calls().NvramCalls().end(),
                         [](const sim::NvramPpiCall &c) { return c.op == "WriteRepeat" && c.offset == kMailbox; });
  }
  bool Contains(const std::vector<std::string> &texts, const std::string &text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  std::string ScreenText() {
    std::string all;
    for (int row = 0; row < 25; ++row) all += ScreenRow(row) + "\n";
    return all;
  }
};

// --- the record ---

TEST_F(CricSendTest, RecordIsTypeLittleEndianLengthBigEndianAndZeroFilled) {
  BootWithProcessor(sim::MpConfig::after_reads);
  // A full record first, so that the zero tail of the next one has something to overwrite.
  ASSERT_EQ(Send(2, std::vector<uint8_t>(512, 0xEE)).status, EFI_SUCCESS);
  M().ClearLogs();

  EXPECT_EQ(Send(2, "ABC").status, EFI_SUCCESS);

  EXPECT_EQ(Mailbox(), Record(0x02, 0x00, 0x03, {0x41, 0x42, 0x43})) << Hex(Mailbox());
  // The record goes out as one write of 516 bytes, zero tail included, so nothing of the previous
  // full record survives.
  ASSERT_EQ(MailboxWrites(), 1u);
  for (const auto &call : sim::BoardOf(M()).Calls().NvramCalls()) {
    if (call.offset == kMailbox) {
      EXPECT_EQ(call.size, kRecordSize);
      EXPECT_EQ(call.count, 1u);
    }
  }
  ASSERT_EQ(sim::BoardOf(M()).Calls().MpReceived().size(), 1u);
  EXPECT_FALSE(sim::BoardOf(M()).Calls().MpReceived()[0].malformed);
}

TEST_F(CricSendTest, LengthLimitsAndByteOrders) {
  BootWithProcessor(sim::MpConfig::after_reads);

  std::vector<uint8_t> full(512);
  // Since 7 is odd, any 256 neighbouring bytes all differ (1, 8, 15 and so on), so a shifted or
  // dropped byte shows up.
  for (size_t i = 0; i < full.size(); ++i) full[i] = static_cast<uint8_t>(i * 7 + 1);
  EXPECT_EQ(Send(1, full).status, EFI_SUCCESS);
  EXPECT_EQ(Mailbox(), Record(0x01, 0x02, 0x00, full));

  // 0x0102 has two different length bytes, so a swapped order would give 02 01 instead of 01 02.
  std::vector<uint8_t> odd(0x0102, 0x3C);
  EXPECT_EQ(Send(2, odd).status, EFI_SUCCESS);
  EXPECT_EQ(Mailbox(), Record(0x02, 0x01, 0x02, odd));

  // Length 0: the data pointer must not be read, so it points nowhere valid.
  EXPECT_EQ(Send(2, 0, reinterpret_cast<const void *>(0x10)).status, EFI_SUCCESS);
  EXPECT_EQ(Mailbox(), Record(0x02, 0x00, 0x00, {}));
  EXPECT_EQ(sim::BoardOf(M()).Calls().MpReceived().size(), 3u);
}

// --- refused calls ---

struct Refusal {
  const char *name;
  uint16_t type;
  uint16_t length;
  bool null_data;
  const char *message;
};

class CricSendRefusalTest : public CricSendTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(CricSendRefusalTest, RefusedBeforeTouchingNvramOrTheGpo) {
  const Refusal &r = GetParam();
  BootWithProcessor(sim::MpConfig::after_reads);
  const std::vector<uint8_t> before = Mailbox();
  std::vector<uint8_t> data(600, 0x77);

  const sim::SendRecord sent = Send(r.type, r.length, r.null_data ? nullptr : data.data());

  EXPECT_EQ(sent.status, EFI_UNSUPPORTED);
  EXPECT_EQ(DebugTexts(DEBUG_ERROR),
            (std::vector<std::string>{r.message, "\nASSERT_EFI_ERROR (Status = Unsupported)\n"}));
  EXPECT_EQ(AssertionExpressions(), std::vector<std::string>{"!EFI_ERROR (Status)"});
  // Empty means that not even the interface status was read: the arguments are checked before it.
  // A refused call does not count as an interface failure either, so the status bytes stay clear.
  EXPECT_TRUE(sim::BoardOf(M()).Calls().NvramCalls().empty());
  EXPECT_TRUE(sim::BoardOf(M()).Calls().ScanChainCalls().empty());
  EXPECT_EQ(Mailbox(), before);
  EXPECT_EQ(CricStatus(), (std::vector<uint8_t>{0, 0}));
}

// The checks run in the order length, pointer, type. LengthBeforeNull breaks all three rules and
// NullBeforeType the last two; 513 is the first length over the limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, CricSendRefusalTest,
    ::testing::Values(Refusal{"Length513", 1, 513, false,
                              "CricSend: Message exceeds CRIC mailbox size! Status = Unsupported\n"},
                      Refusal{"NullData", 1, 4, true, "CricSend: Data must not be NULL! Status = Unsupported\n"},
                      Refusal{"TypeZero", 0, 3, false, "CricSend: Invalid message type! Status = Unsupported\n"},
                      Refusal{"TypeThree", 3, 3, false, "CricSend: Invalid message type! Status = Unsupported\n"},
                      // The type is a 16-bit value: a valid low byte does not make a valid type.
                      Refusal{"TypeWithTheLogTypeInItsLowByte", 0x0101, 3, false,
                              "CricSend: Invalid message type! Status = Unsupported\n"},
                      // Several broken rules: only the first in order is reported.
                      Refusal{"LengthBeforeNull", 0, 600, true,
                              "CricSend: Message exceeds CRIC mailbox size! Status = Unsupported\n"},
                      Refusal{"NullBeforeType", 9, 2, true, "CricSend: Data must not be NULL! Status = Unsupported\n"}),
    [](const ::testing::TestParamInfo<Refusal> &info) { return std::string(info.param.name); });

// --- the handshake ---

TEST_F(CricSendTest, ProcessorClearingByTheFirstPollTakesOneDelayAndOneRead) {
  BootWithProcessor(sim::MpConfig::after_reads);

  const sim::SendRecord sent = Send(1, "entry");

  EXPECT_EQ(sent.status, EFI_SUCCESS);
  EXPECT_EQ(sent.polls, 1u);
  const auto &calls = sim::BoardOf(M()).Calls().ScanChainCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].op, "GpoWrite");
  EXPECT_EQ(calls[0].value, 1);
  EXPECT_EQ(calls[1].op, "GpoRead");
  // The delay comes before the read, never after the last one.
  EXPECT_GE(calls[1].time_ns - calls[0].time_ns, 1'000'000u);
  // One poll takes about 2 ms, the 1 ms delay and the timer's 1 ms calibration; a second poll
  // would already bring the send to about this limit.
  EXPECT_LT(sent.duration_ns, 4'000'000u);
  // The record is complete in NVRAM before the GPO goes up.
  const auto &nv = sim::BoardOf(M()).Calls().NvramCalls();
  ASSERT_FALSE(nv.empty());
  EXPECT_LT(nv.back().time_ns, calls[0].time_ns);
  EXPECT_EQ(DebugTexts(DEBUG_INFO), (std::vector<std::string>{
                                        "CricSend\n",
                                        "CricSend: GPO handshake set.  Waiting for Kerrin FW\n",
                                        "CricSend: Kerrin FW cleared the GPO handshake.  Success!\n",
                                    }));
  EXPECT_TRUE(DebugTexts(DEBUG_ERROR).empty());
  EXPECT_EQ(CricStatus(), (std::vector<uint8_t>{0, 0}));
}

// Without the LPC function (QEMU's pc) the PM timer never counts: every delay still ends, and still waits
// at least what it was asked (a port read costs 1 us here), so a send ends as it would with a working timer.
TEST_F(CricSendTest, BoardWithoutAPmTimerStillEndsEverySend) {
  const struct {
    sim::MpConfig::Ack ack;
    uint32_t polls;
    std::vector<uint8_t> status;
    // The lower bound is 1 ms per poll, so 3000 polls give 3 seconds. The upper bound shows that
    // the delays end although the timer stands still.
    uint64_t min_ns, max_ns;
  } cases[] = {{sim::MpConfig::after_reads, 1, {0x00, 0x00}, 1'000'000, 3'000'000},
               {sim::MpConfig::never, 3000, {0x02, 0x02}, 3'000'000'000, 7'000'000'000}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.polls);
    board_.lpc_bridge = false;
    config_.record_accesses = false;
    Rebuild();
    BootWithProcessor(c.ack);

    const sim::SendRecord sent = Send(1, "no timer");

    EXPECT_EQ(sent.outcome.kind, sim::Outcome::completed) << sent.outcome.text;
    EXPECT_EQ(sent.status, EFI_SUCCESS);
    EXPECT_EQ(sent.polls, c.polls);
    EXPECT_GE(sent.duration_ns, c.min_ns);
    EXPECT_LE(sent.duration_ns, c.max_ns);
    EXPECT_EQ(CricStatus(), c.status);
    // Within this table 3000 polls stands for a timeout. The count alone does not prove one, as
    // the next test shows.
    EXPECT_EQ(SerialText(), c.polls == 3000 ? kKerrinNotice : "");
  }
}

// A clear seen by the 3000th and last read is an answer, not a timeout.
TEST_F(CricSendTest, ProcessorClearingAtTheLastPollIsNoTimeout) {
  // 2999 reads still find the GPO up and the 3000th finds it down. One more would let the wait run
  // out.
  board_.mp.ack_after_reads = 2999;
  BootWithProcessor(sim::MpConfig::after_reads);

  const sim::SendRecord sent = Send(1, "late");

  EXPECT_EQ(sent.status, EFI_SUCCESS);
  EXPECT_EQ(sent.polls, 3000u);
  EXPECT_EQ(DebugTexts(DEBUG_INFO).back(), "CricSend: Kerrin FW cleared the GPO handshake.  Success!\n");
  EXPECT_TRUE(DebugTexts(DEBUG_ERROR).empty());
  EXPECT_EQ(CricStatus(), (std::vector<uint8_t>{0, 0}));
  EXPECT_EQ(SerialText(), "");
}

TEST_F(CricSendTest, ProcessorThatNeverClearsFlagsTheInterfaceAndShowsTheNoticeOnce) {
  BootWithProcessor(sim::MpConfig::never);

  const sim::SendRecord sent = Send(1, "lost");

  // The caller is not told of the timeout; it shows only in the status bytes, the messages and the
  // notice.
  EXPECT_EQ(sent.status, EFI_SUCCESS);
  EXPECT_EQ(sent.polls, 3000u);
  EXPECT_EQ(sim::BoardOf(M()).CricGpoReads(), 3000u);
  // 3000 delays of 1 ms, each with the timer's 1 ms calibration in front: about six seconds.
  EXPECT_GT(sent.duration_ns, 5'900'000'000ull);
  EXPECT_LT(sent.duration_ns, 6'600'000'000ull);
  EXPECT_TRUE(Contains(DebugTexts(DEBUG_ERROR), "CricSend: Send CRIC timed-out!\n"));
  EXPECT_TRUE(AssertionExpressions().empty());
  // The first 0x02 is the failed bit, the second the mark that the notice was shown.
  EXPECT_EQ(CricStatus(), (std::vector<uint8_t>{0x02, 0x02}));
  EXPECT_TRUE(sim::BoardOf(M()).CricGpo());  // the host never lowers it
  EXPECT_EQ(SerialText(), kKerrinNotice);
  EXPECT_EQ(ScreenRowTrimmed(5), kNoticeFirstLine);

  // Refused at once afterwards; the notice is called again but has already been shown.
  M().ClearLogs();
  const sim::SendRecord again = Send(1, "next");
  // The failed bit stops the send before the mailbox is touched, so the lost record is not
  // overwritten.
  EXPECT_EQ(again.status, EFI_ABORTED);
  EXPECT_EQ(again.polls, 0u);
  EXPECT_EQ(SerialText(), "");
  EXPECT_TRUE(sim::BoardOf(M()).Calls().ScanChainCalls().empty());
  EXPECT_EQ(MailboxWrites(), 0u);
  EXPECT_EQ(DebugTexts(DEBUG_ERROR),
            std::vector<std::string>{"CricSend: Aborting - CRIC was previously flagged as failed!\n"});
  EXPECT_EQ(sim::BoardOf(M()).Calls().MpReceived().size(), 0u);
}

TEST_F(CricSendTest, FailedSilentSendLeavesTheNoticeToTheNextLogEntry) {
  BootWithProcessor(sim::MpConfig::never);

  EXPECT_EQ(Send(2, "silent").status, EFI_SUCCESS);
  // Failed but not shown: the second byte stays 0 because a silent send does not ask for the
  // notice. That is what lets the later log entry still print it.
  EXPECT_EQ(CricStatus(), (std::vector<uint8_t>{0x02, 0x00}));
  EXPECT_EQ(SerialText(), "");

  // A refused silent send reads the status and nothing else.
  M().ClearLogs();
  EXPECT_EQ(Send(2, "silent").status, EFI_ABORTED);
  EXPECT_EQ(sim::BoardOf(M()).Calls().NvramCalls().size(), 1u);
  EXPECT_EQ(SerialText(), "");

  const sim::SendRecord logged = Send(1, "entry");
  // The entry is refused, yet the notice comes out: a log entry asks for it on the refusal path as
  // well.
  EXPECT_EQ(logged.status, EFI_ABORTED);
  EXPECT_EQ(CricStatus(), (std::vector<uint8_t>{0x02, 0x02}));
  EXPECT_EQ(SerialText(), kKerrinNotice);
  // The searched words are in the notice's third line, so this shows that the text reached the
  // screen beyond its first row.
  EXPECT_NE(ScreenText().find("call Ostrel"), std::string::npos);
}

TEST_F(CricSendTest, FlagKeepsTheOtherStatusBitsAsRead) {
  BootWithProcessor(sim::MpConfig::never);
  // Written after the boot because the boot clears these bytes. 0x81 lacks the failed bit 0x02, so
  // the send goes ahead, and flagging it gives 0x81 | 0x02 = 0x83. The second byte is not the
  // flag's concern and stays 0x40.
  M().Memory().WriteNvram(0x4FE, {0x81, 0x40});

  EXPECT_EQ(Send(2, "x").status, EFI_SUCCESS);

  EXPECT_EQ(CricStatus(), (std::vector<uint8_t>{0x83, 0x40}));
}

TEST_F(CricSendTest, FailedGpoReadEndsTheWaitAtOnce) {
  board_.mp.fail_read_at = 1;
  board_.mp.fail_read_status = EFI_DEVICE_ERROR;
  // With a processor that does not answer, only the failing read can end the wait after one poll;
  // ignoring the error would take all 3000.
  BootWithProcessor(sim::MpConfig::never);

  const sim::SendRecord sent = Send(1, "entry");

  // Towards the caller and the interface a read error is treated like a timeout: success is
  // returned, the flag is set and the notice is shown. Unlike a timeout, it also raises an
  // assertion.
  EXPECT_EQ(sent.status, EFI_SUCCESS);
  EXPECT_EQ(sent.polls, 1u);
  EXPECT_EQ(DebugTexts(DEBUG_ERROR), (std::vector<std::string>{
                                         "CricSend: ScanChainReadCricGpo failed! Status = Device Error\n",
                                         "\nASSERT_EFI_ERROR (Status = Device Error)\n",
                                     }));
  EXPECT_EQ(AssertionExpressions(), std::vector<std::string>{"!EFI_ERROR (Status)"});
  EXPECT_EQ(CricStatus(), (std::vector<uint8_t>{0x02, 0x02}));
  EXPECT_EQ(SerialText(), kKerrinNotice);
}

TEST_F(CricSendTest, NoScanChainPpiLeavesTheRecordButNoFlag) {
  board_.scan_chain_ppi = false;
  BootWithProcessor(sim::MpConfig::after_reads);

  const sim::SendRecord sent = Send(1, "ABC");

  // Here raising the GPO fails, and that error does reach the caller, unlike a failure during the
  // wait. The record was written earlier and stays in the mailbox, while the status stays clear,
  // so a later send is not refused.
  EXPECT_EQ(sent.status, EFI_NOT_FOUND);
  EXPECT_EQ(Mailbox(), Record(0x01, 0x00, 0x03, {0x41, 0x42, 0x43}));
  EXPECT_FALSE(sim::BoardOf(M()).CricGpo());
  EXPECT_EQ(CricStatus(), (std::vector<uint8_t>{0, 0}));
  EXPECT_EQ(DebugTexts(DEBUG_ERROR), (std::vector<std::string>{
                                         "ScanChainLibGpoWrite: Unable to locate scan chain protocol, Not Found\n",
                                         "CricSend: ScanChainWriteCricGpo failed! Status = Not Found\n",
                                         "\nASSERT_EFI_ERROR (Status = Not Found)\n",
                                     }));
  EXPECT_EQ(SerialText(), "");
}

TEST_F(CricSendTest, FailingStatusReadIsReturnedUnchanged) {
  BootWithProcessor(sim::MpConfig::after_reads);
  M().Faults().Rules().push_back({"LocatePpi:NvramAccess", 0, EFI_NOT_FOUND});

  const sim::SendRecord sent = Send(1, "entry");

  // EFI_NOT_FOUND from locating the PPI has become EFI_NOT_READY by the time the status read
  // returns, and CricSend passes that on as it is.
  EXPECT_EQ(sent.status, EFI_NOT_READY);
  EXPECT_EQ(EventValues(), (std::vector<uint32_t>{0x8000009C, 0x8000009D}));
  // The assertion text stands before CricSend's own message: it is raised inside the status read,
  // and CricSend adds none.
  EXPECT_EQ(DebugTexts(DEBUG_ERROR),
            (std::vector<std::string>{
                "ReadCricInterfaceStatus: QorReadNvram failed reading CRIC Interface Status! Status = Not Ready\n",
                "\nASSERT_EFI_ERROR (Status = Not Ready)\n",
                "CricSend: ReadCricInterfaceStatus failed! Status = Not Ready\n",
            }));
  EXPECT_EQ(AssertionExpressions(), std::vector<std::string>{"!EFI_ERROR (Status)"});
  EXPECT_TRUE(sim::BoardOf(M()).Calls().ScanChainCalls().empty());
  EXPECT_EQ(SerialText(), "");
}

// A warning is not an error, so the send goes on; if the PPI left the buffer alone, the status copy must
// read as clear rather than as whatever the stack held.
TEST_F(CricSendTest, StatusReadWarningWithoutDataLeavesTheInterfaceClear) {
  BootWithProcessor(sim::MpConfig::after_reads);
  M().Faults().Rules().push_back({"NvramRead", 0, EFI_WARN_STALE_DATA});

  const sim::SendRecord sent = Send(1, "entry");

  EXPECT_EQ(sent.status, EFI_SUCCESS);
  EXPECT_EQ(MailboxWrites(), 1u);
  EXPECT_EQ(CricStatus(), (std::vector<uint8_t>{0, 0}));
  EXPECT_EQ(AssertionExpressions(), std::vector<std::string>{});
}

TEST_F(CricSendTest, FailingMailboxWriteRaisesNothing) {
  BootWithProcessor(sim::MpConfig::after_reads);
  M().Faults().Rules().push_back({"NvramWriteRepeat", 2, EFI_DEVICE_ERROR});  // 1: the boot's clearing

  const sim::SendRecord sent = Send(1, "entry");

  EXPECT_EQ(sent.status, EFI_DEVICE_ERROR);
  // Events, messages and assertions as one stream: the wrapper's event and message come before CricSend's own.
  std::vector<std::string> codes;
  // Each code is tried as a debug message, then as an assertion; what is neither counts as an
  // event and is kept as its decimal value.
  for (const auto &code : M().Recorder().StatusCodes()) {
    if (const auto message = sim::DecodeDebugMessage(code)) {
      codes.push_back(message->text);
    } else if (const auto assertion = sim::DecodeAssertion(code)) {
      codes.push_back("assert " + assertion->expression);
    } else {
      codes.push_back("event " + std::to_string(code.value));
    }
  }
  EXPECT_EQ(codes, (std::vector<std::string>{
                       "CricSend\n",
                       "event " + std::to_string(0x8000009Eu),
                       "QorWriteNvram Failed, Status Device Error\n",
                       "CricSend: Failed copying data to NVRAM mailbox! Status = Device Error\n",
                       "\nASSERT_EFI_ERROR (Status = Device Error)\n",
                       "assert !EFI_ERROR (Status)",
                   }));
  // Without the new record in the mailbox the GPO must stay down, or the processor would be told
  // to fetch something that was not written. The interface is not flagged either, so the next send
  // may try.
  EXPECT_TRUE(sim::BoardOf(M()).Calls().ScanChainCalls().empty());
  EXPECT_EQ(CricStatus(), (std::vector<uint8_t>{0, 0}));
}

TEST_F(CricSendTest, FailedFlagWriteShowsNoNoticeAndTheNextSendTriesAgain) {
  BootWithProcessor(sim::MpConfig::never);
  // 1: the boot's clearing, 2: the record, 3: the flag.
  M().Faults().Rules().push_back({"NvramWriteRepeat", 3, EFI_DEVICE_ERROR});

  const sim::SendRecord sent = Send(1, "entry");

  EXPECT_EQ(sent.status, EFI_SUCCESS);
  const auto errors = DebugTexts(DEBUG_ERROR);
  EXPECT_TRUE(Contains(errors, "CricSend: Send CRIC timed-out!\n"));
  EXPECT_TRUE(Contains(errors,
                       "WriteCricInterfaceStatus: QorWriteNvram failed writing CRIC Interface Status! Status = Device "
                       "Error\n"));
  EXPECT_TRUE(Contains(errors, "CricSend: WriteCricInterfaceStatus failed! Status = Device Error\n"));
  // The timeout was seen but not stored, so nothing refuses the next send, and without the failed
  // bit no notice is due.
  EXPECT_EQ(CricStatus(), (std::vector<uint8_t>{0, 0}));
  EXPECT_EQ(SerialText(), "");

  // Changed on the running board instead of through board_ and a rebuild, so that the retry meets
  // the state the failed send left. The fault rule has already hit its third write, so the retry's
  // record gets through.
  sim::BoardOf(M()).Processor().Settings().ack = sim::MpConfig::after_reads;
  sim::BoardOf(M()).Processor().Settings().ack_after_reads = 0;
  M().ClearLogs();
  const sim::SendRecord retry = Send(1, "again");
  EXPECT_EQ(retry.status, EFI_SUCCESS);
  EXPECT_EQ(MailboxWrites(), 1u);
  EXPECT_EQ(CricStatus(), (std::vector<uint8_t>{0, 0}));
}

// With a bit the module does not own set and the flag write lost, nothing was flagged: no notice.
TEST_F(CricSendTest, ForeignStatusBitWithTheFlagWriteLostShowsNoNotice) {
  board_.mp.fail_read_at = 1;  // ends the wait at the first poll
  BootWithProcessor(sim::MpConfig::never);
  // 0x01 is not the failed bit, so it must not block the send. A notice decided on any non-zero
  // status would be printed here, with no failure on record.
  M().Memory().WriteNvram(0x4FE, {0x01, 0x00});
  // 1: the boot's clearing, 2: the record, 3: the flag.
  M().Faults().Rules().push_back({"NvramWriteRepeat", 3, EFI_DEVICE_ERROR});

  EXPECT_EQ(Send(1, "entry").status, EFI_SUCCESS);

  EXPECT_EQ(CricStatus(), (std::vector<uint8_t>{0x01, 0x00}));
  EXPECT_EQ(SerialText(), "");
  EXPECT_EQ(ScreenRowTrimmed(5), "");
  EXPECT_TRUE(Contains(DebugTexts(DEBUG_ERROR), "CricSend: WriteCricInterfaceStatus failed! Status = Device Error\n"));
}

}  // namespace
