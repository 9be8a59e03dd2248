// Scenario files: what they set up, the mistakes they report with file, line and key, and the report
// of a run.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <gtest/gtest.h>

#include "Simulator/Core/FaultPoint.h"
#include "Simulator/Board/PlatformBoard.h"
#include "Simulator/Report/Report.h"
#include "Simulator/Scenario/Scenario.h"
#include "Tests/Support/LinkedModule.h"

namespace {

// Feeds scenario text to ParseScenario and checks the settings it yields, the place and wording of
// the ScenarioError for bad input, and the outcome of running a scenario. For a run, the parsed
// config and board build a Machine, RunScenario drives it, and the results are read from the
// machine or its recorder. MakeReport combines scenario, run and machine into one model that both
// the JSON and the text report are made from, so the machine must outlive the run.
TEST(ScenarioFile, SetsUpThePlatformAndTheSends) {
  sim::Scenario s = sim::ParseScenario(R"(
[platform]
scan_chain_ppi = false
generic_bmc_notice = true
cursor = 0x0320

[screen]
rows = ["BIOS v1", "Memory OK"]

[nvram]
"0x4FE" = "02 00"
"1024" = "aa BB"

[mp]
ack = "after_reads"
ack_after_reads = 3
fail_read_at = 2
fail_read_status = "EFI_TIMEOUT"

[[fault]]
call = "LocatePpi:Pcd"
nth = 2
status = "EFI_NOT_FOUND"

[[send]]
type = 2
hex = "41 42 43"
length = 5

[[send]]
data = "hi"
null_data = true
mp_ack = "never"
)",
                                       "t.toml");
  // The reader splits the file in two: config takes the cursor, screen, NVRAM contents and faults,
  // while board takes the PPIs and the processor's behaviour. Keys of one table, such as
  // [platform], can land in either.
  const sim::MachineConfig &c = s.config;
  const sim::BoardConfig &b = s.board;
  EXPECT_FALSE(b.scan_chain_ppi);
  // The file does not set this one, so it checks the default.
  EXPECT_TRUE(b.nvram_ppi);
  EXPECT_TRUE(b.generic_bmc_notice);
  EXPECT_EQ(c.cursor, 0x320);
  EXPECT_EQ(c.screen_rows, (std::vector<std::string>{"BIOS v1", "Memory OK"}));
  EXPECT_EQ(c.nvram.at(0x4FE), (std::vector<uint8_t>{2, 0}));
  // The key "1024" has no 0x prefix and is read as decimal, that is 0x400; hex digits of the data
  // may be in either case.
  EXPECT_EQ(c.nvram.at(1024), (std::vector<uint8_t>{0xAA, 0xBB}));
  EXPECT_EQ(b.mp.ack, sim::MpConfig::after_reads);
  EXPECT_EQ(b.mp.ack_after_reads, 3u);
  EXPECT_EQ(b.mp.fail_read_at, 2u);
  EXPECT_EQ(b.mp.fail_read_status, EFI_TIMEOUT);
  ASSERT_EQ(c.faults.size(), 1u);
  EXPECT_EQ(c.faults[0].call, sim::FaultPoint::kLocatePpiPcd);
  EXPECT_EQ(c.faults[0].nth, 2u);
  EXPECT_EQ(c.faults[0].status, EFI_NOT_FOUND);
  ASSERT_EQ(s.sends.size(), 2u);
  EXPECT_EQ(s.sends[0].type, 2);
  EXPECT_EQ(s.sends[0].data, (std::vector<uint8_t>{0x41, 0x42, 0x43}));
  // The data has three bytes but the length stays 5: the reader keeps the two apart and neither
  // pads nor cuts the data.
  EXPECT_EQ(s.sends[0].length, 5);
  // This send names no type, so 1 is the default.
  EXPECT_EQ(s.sends[1].type, 1);
  EXPECT_TRUE(s.sends[1].null_data);
  // A send's own acknowledgement setting is stored with the send and leaves the [mp] one, checked
  // above, as it was.
  EXPECT_EQ(s.sends[1].mp_ack, sim::MpConfig::never);
}

TEST(ScenarioFile, MistakesNameFileLineAndKey) {
  struct Case {
    const char *text;
    uint32_t line;
    const char *key;
    // A std::string rather than a char pointer, because some cases append the list of fault point
    // names at run time.
    std::string problem;
  } cases[] = {
      {"[platform]\nnvram_ppi = true\nnvram_ppy = true\n", 3, "platform.nvram_ppy", "unknown key"},
      {"[platform]\n\ncursor = \"top\"\n", 3, "platform.cursor", "expected an integer"},
      {"[platform]\npcd_ppi = 1\n", 2, "platform.pcd_ppi", "expected true or false"},
      {"[[fault]]\ncall = \"GpoRead\"\nstatus = \"EFI_BROKEN\"\n", 3, "fault.status", "unknown status name"},
      {"[mp]\nack = \"sometimes\"\n", 2, "mp.ack", "expected \"after_us\""},
      {"[nvram]\n\"0x4FE\" = \"2 00\"\n", 2, "nvram.0x4FE", "expected hex bytes"},
      {"[nvram]\n\"0xC0000\" = \"00\"\n", 2, "nvram.0xC0000", "beyond the NVRAM"},
      {"[[send]]\ntype = 70000\n", 2, "send.type", "out of range"},
      {"\n\n[sends]\n", 3, "sends", "unknown key"},
      {"[platform\n", 1, "(syntax)", ""},
      // Fault points: only the table's names, the list of them in the message.
      {"[[fault]]\ncall = \"GpoReed\"\n", 2, "fault.call",
       "unknown fault point \"GpoReed\"; expected one of: " + sim::FaultPointNames()},
      {"[[fault]]\ncall = \"ScanChain.GpoRead\"\n", 2, "fault.call", "(the trace's name of \"GpoRead\")"},
      {"[[fault]]\nnth = 1\n", 1, "fault.call", "missing; expected one of: " + sim::FaultPointNames()},
      // Offsets are hexadecimal or decimal, never octal.
      {"[nvram]\n\"0400\" = \"01\"\n", 2, "nvram.0400",
       "a leading 0 is not read as octal: write \"0x400\" for hexadecimal or \"400\" for decimal"},
      {"[nvram]\n\"0x\" = \"01\"\n", 2, "nvram.0x", "expected an offset"},
      {"[nvram]\n\"-1\" = \"01\"\n", 2, "nvram.-1", "expected an offset"},
      {"[nvram]\n\" 12\" = \"01\"\n", 2, "nvram. 12", "expected an offset"},
      {"[nvram]\n\"08x\" = \"01\"\n", 2, "nvram.08x", "expected an offset"},
      {"[nvram]\n\"0x1000000000000000000\" = \"01\"\n", 2, "nvram.0x1000000000000000000", "beyond the NVRAM"},
      {"[nvram]\n\"99999999999999999999999\" = \"01\"\n", 2, "nvram.99999999999999999999999", "beyond the NVRAM"},
      // Two keys on one NVRAM byte: the later line is named, with the earlier one.
      {"[platform]\nuart = 2\n[nvram]\n\"0x274\" = \"01\"\n", 4, "nvram.0x274",
       "sets NVRAM byte 0x274, which platform.uart (line 2) sets too"},
      {"[nvram]\n\"0x270\" = \"00 00 00 00 00 00\"\n[platform]\ndebug_level = 3\n", 4, "platform.debug_level",
       "sets NVRAM byte 0x275, which nvram.0x270 (line 2) sets too"},
      {"[platform]\ncustom_debug_mask = 1\n[nvram]\n\"0x42A\" = \"01\"\n", 4, "nvram.0x42A",
       "sets NVRAM byte 0x42A, which platform.custom_debug_mask (line 2) sets too"},
      {"[platform]\ndebug_level = 3\ndebug_print_mask = 2\n", 3, "platform.debug_print_mask",
       "sets NVRAM byte 0x275, which platform.debug_level (line 2) sets too"},
      {"[nvram]\n\"0x4FE\" = \"02 02\"\n\"0x4FF\" = \"00\"\n", 3, "nvram.0x4FF",
       "sets NVRAM byte 0x4FF, which nvram.0x4FE (line 2) sets too"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    try {
      sim::ParseScenario(c.text, "bad.toml");
      // Does not end the test, so one wrongly accepted text does not hide the results of the
      // others.
      ADD_FAILURE() << "accepted";
    } catch (const sim::ScenarioError &e) {
      EXPECT_EQ(e.file, "bad.toml");
      EXPECT_EQ(e.line, c.line);
      EXPECT_EQ(e.key, c.key);
      EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
      // The printed message must start with the same place as the members, for example
      // "bad.toml:3: platform.nvram_ppy".
      EXPECT_EQ(std::string(e.what()).rfind("bad.toml:" + std::to_string(c.line) + ": " + c.key, 0), 0u) << e.what();
    }
  }
}

std::string Repeat(const std::string &piece, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// What the reader refuses so that no file can take the stack or the memory: each limit with the line
// and key it names. toml++ itself would overflow the stack on the deep key (it frees trees recursively).
TEST(ScenarioFile, LimitsAreMistakesWithTheirPlace) {
  struct Case {
    std::string text;
    uint32_t line;
    std::string key;  // the start of it
    std::string problem;
  } cases[] = {
      {Repeat("a.", 100'000) + "a = 1\n", 1, "a.a.a.", "a key of more than 32 dotted parts"},  // 200 KB
      {"\n[" + Repeat("t.", 32) + "t]\n", 2, "t.t.t.", "a key of more than 32 dotted parts"},
      {"[[send]]\nx = {" + Repeat("b . ", 40) + "b = 1}\n", 2, "b . b", "a key of more than 32 dotted parts"},
      {"x = [\n" + Repeat("[", 33) + "\n", 2, "(syntax)", "arrays and inline tables nested more than 32 deep"},
      {"x = " + Repeat("{y = ", 33) + "\n", 1, "(syntax)", "arrays and inline tables nested more than 32 deep"},
      {"[[send]]\nhex = \"" + Repeat("41 ", 65'536) + "\"\n", 2, "send.hex",
       "65536 bytes, more than a send's 16-bit length can say (at most 65535)"},
      {"[[send]]\ndata = \"" + std::string(70'000, 'x') + "\"\n", 2, "send.data", "70000 bytes"},
      {Repeat("[[send]]\n", 10'001), 10'001, "send", "more than 10000 [[send]] tables"},
      {std::string(sim::kMaxScenarioBytes + 1, '#'), 0, "(file)", "larger than 16 MiB"},
  };
  for (const Case &c : cases) {
    // Some texts are megabytes long, so only their start goes into the trace.
    SCOPED_TRACE(c.text.substr(0, 60));
    try {
      sim::ParseScenario(c.text, "big.toml");
      ADD_FAILURE() << "accepted";
    } catch (const sim::ScenarioError &e) {
      EXPECT_EQ(e.line, c.line);
      // A prefix is enough, since the first key has 100,001 parts; the failure text is cut for the
      // same reason.
      EXPECT_EQ(e.key.rfind(c.key, 0), 0u) << e.key.substr(0, 80);
      EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
      // However long the offending key or value is, the message stays short.
      EXPECT_LT(std::string(e.what()).size(), 400u);
    }
  }
}

TEST(ScenarioFile, NvramOffsetsAreHexadecimalOrDecimal) {
  // Covers an upper-case 0X with lower-case digits, plain decimal, and a lone "0", which is valid
  // although a longer number with a leading 0 is refused.
  const sim::Scenario s = sim::ParseScenario(
      "[nvram]\n\"0x400\" = \"01\"\n\"0X4fe\" = \"02\"\n\"700000\" = \"03\"\n\"0\" = \"04\"\n"
      "[platform]\nuart = 2\ndebug_level = 3\n",  // beside, not on, 0x274 and 0x275
      "t.toml");
  EXPECT_EQ(s.config.nvram.at(0x400), (std::vector<uint8_t>{1}));
  EXPECT_EQ(s.config.nvram.at(0x4FE), (std::vector<uint8_t>{2}));
  EXPECT_EQ(s.config.nvram.at(700000), (std::vector<uint8_t>{3}));
  EXPECT_EQ(s.config.nvram.at(0), (std::vector<uint8_t>{4}));
}

// The nesting scan follows TOML's strings and comments: the dots and brackets in them are text.
TEST(ScenarioFile, NestingScanLeavesStringsAndCommentsAlone) {
  // Two rows hold 52 brackets together, and the dots of one alone exceed 32, so counting them as
  // structure would break the limits although each row fits the screen with 78 characters.
  const std::string row = Repeat("..[", 26);   // 52 dots, 26 brackets: a screen row holds 80 characters
  const std::string text = Repeat(".[{", 40);  // 40 dots, 80 brackets
  // Goes through TOML's four string forms, basic and literal, each on one line and on several,
  // with comments between them. The escaped quote in the description must not end the string, or
  // the brackets after it would count as nesting.
  const std::string scenario = "description = \"" + text + "\\\" " + text + "\"  # " + text + "\n" +  // 1
                               "[screen] # " + text + "\n" +                                          // 2
                               "rows = ['" + row + "', \"" + row + "\"]\n" +                          // 3
                               "[expect]\n" +                                                         // 4
                               "screen_contains = [\n" +                                              // 5
                               "  \"\"\"\n" + text + "\n" + text + "\"\"\",\n" +                      // 6-8
                               "  '''" + text + "\n''',  # " + text + "\n" +                          // 9-10
                               "]\n";                                                                 // 11
  const sim::Scenario s = sim::ParseScenario(scenario, "ok.toml");
  EXPECT_EQ(s.description, text + "\" " + text);
  EXPECT_EQ(s.config.screen_rows, (std::vector<std::string>{row, row}));
  ASSERT_TRUE(s.expect.screen_contains);
  // TOML drops a line break directly after the opening quotes and keeps the others, so the first
  // value has one only in the middle and the second one at its end.
  EXPECT_EQ(s.expect.screen_contains->value, (std::vector<std::string>{text + "\n" + text, text + "\n"}));
  try {
    // 31 quoted parts and x make 32, the most that is allowed; counting the dots inside the quotes
    // would give 63 and the wrong error.
    sim::ParseScenario(scenario + Repeat("\"k.k\".", 31) + "x = 1\n", "ok.toml");
    ADD_FAILURE() << "accepted";
  } catch (const sim::ScenarioError &e) {
    // A key of 32 parts, quoted ones with dots inside, passes the scan; the reader then refuses it.
    EXPECT_EQ(e.line, 12u) << e.what();
    EXPECT_NE(std::string(e.what()).find("expect.k.k: unknown key"), std::string::npos) << e.what();
  }
}

// Messages reach a terminal: a scenario's control characters come out escaped, its long keys cut.
TEST(ScenarioFile, ErrorMessagesAreSafeToPrint) {
  try {
    // The TOML escapes decode to real control characters in the key, and the file name carries one
    // too, so both parts of the message are tested.
    sim::ParseScenario("[platform]\n\"\\u001b]0;owned\\u0007\" = 1\n", "m\x1b[2J.toml");
    ADD_FAILURE() << "accepted";
  } catch (const sim::ScenarioError &e) {
    EXPECT_EQ(std::string(e.what()), "m\\x1B[2J.toml:2: platform.\\x1B]0;owned\\x07: unknown key");
  }
  const std::string key(10'000'000, 'k');
  try {
    sim::ParseScenario(key + " = 2\n", "m.toml");
    ADD_FAILURE() << "accepted";
  } catch (const sim::ScenarioError &e) {
    // The message shows the first 64 bytes and the full size.
    EXPECT_EQ(std::string(e.what()), "m.toml:1: " + std::string(64, 'k') + "... (10000000 bytes): unknown key");
    EXPECT_EQ(e.key, key) << "the member keeps the key whole";
  }
}

TEST(ScenarioRun, DefaultScenarioEndsWithTheNoticeAndARefusal) {
  // Uses the scenario supplied by the code rather than a text, so a change to it can require new
  // numbers below.
  sim::Scenario s = sim::DefaultScenario();
  s.config.record_accesses = false;
  sim::Machine machine(test::Linked(s.config), sim::OnPlatform(s.board));
  sim::ScenarioRun run = sim::RunScenario(s, machine);
  const sim::RunReport model = sim::MakeReport(s, run, machine);
  nlohmann::json report = sim::ReportJson(model);

  EXPECT_EQ(report["entry_status"], "EFI_SUCCESS");
  EXPECT_EQ(report["ppi_installed"], true);
  EXPECT_EQ(report["outcome"], "completed");
  EXPECT_EQ(report["cric_status"], "02 02");
  ASSERT_EQ(report["sends"].size(), 4u);
  EXPECT_EQ(report["sends"][0]["status"], "EFI_SUCCESS");
  EXPECT_EQ(report["sends"][2]["polls"], 3000);
  EXPECT_EQ(report["sends"][3]["status"], "EFI_ABORTED");
  // One fewer than the sends: the aborted fourth one did not reach the processor.
  EXPECT_EQ(report["mp_received"].size(), 3u);
  EXPECT_EQ(report["mp_received"][1]["data"], "41 42 43");
  // 516 bytes as two digits each with a space between them: 516 * 3 - 1 = 1547 characters.
  EXPECT_EQ(report["mailbox"].get<std::string>().size(), 516u * 3 - 1);
  // Starts with the same two bytes that cric_status shows.
  EXPECT_EQ(report["cric_region"].get<std::string>().rfind("02 02 01 00 00 14", 0), 0u);
  ASSERT_EQ(report["screen"].size(), 25u);
  for (const auto &row : report["screen"]) EXPECT_EQ(row.get<std::string>().size(), 80u);
  EXPECT_NE(report["serial"]["0x3F8"].get<std::string>(), "");
  EXPECT_EQ(report["serial"]["0x2F8"].get<std::string>(), "");

  std::string text = sim::RenderTextReport(model);
  std::string border;
  // Appended as a string because the character takes several bytes in UTF-8; the frame is 80
  // characters wide, one for each screen column.
  for (int i = 0; i < 80; ++i) border += "\u2500";
  EXPECT_NE(text.find("\u250C" + border + "\u2510"), std::string::npos);
}

// The longest data a length can say goes out with that length, not with its size modulo 65,536.
TEST(ScenarioRun, LongestDataKeepsItsLength) {
  // 65,535 is the largest 16-bit value and the longest data the reader accepts; one byte more is
  // refused in the limits test above.
  sim::Scenario s = sim::ParseScenario("[[send]]\ndata = \"" + std::string(65'535, 'x') + "\"\n", "t.toml");
  sim::Machine machine(test::Linked(s.config), sim::OnPlatform(s.board));
  sim::RunScenario(s, machine);
  ASSERT_EQ(machine.Recorder().Sends().size(), 1u);
  // The recorder lists a send even when the module refuses it, so the length can be checked here.
  EXPECT_EQ(machine.Recorder().Sends()[0].length, 65'535);
  EXPECT_EQ(machine.Recorder().Sends()[0].status, EFI_UNSUPPORTED) << "longer than the mailbox holds";
}

TEST(ScenarioRun, LengthBeyondTheDataSendsZerosAndNullDataIsPassedOn) {
  sim::Scenario s = sim::ParseScenario(R"(
[[send]]
type = 2
data = "AB"
length = 4
[[send]]
type = 2
null_data = true
)",
                                       "t.toml");
  sim::Machine machine(test::Linked(s.config), sim::OnPlatform(s.board));
  sim::RunScenario(s, machine);
  // Two sends but one message: the null-data send is refused before anything reaches the
  // processor.
  ASSERT_EQ(sim::BoardOf(machine).Calls().MpReceived().size(), 1u);
  // Two bytes of data with a length of 4: the rest is filled with zeros.
  EXPECT_EQ(sim::BoardOf(machine).Calls().MpReceived()[0].data, (std::vector<uint8_t>{'A', 'B', 0, 0}));
  ASSERT_EQ(machine.Recorder().Sends().size(), 2u);
  EXPECT_EQ(machine.Recorder().Sends()[1].status, EFI_UNSUPPORTED);
}

// A send that ends in the dead loop never returned: the report must not show the status field's leftovers.
TEST(ScenarioRun, SendThatNeverReturnsIsReportedAsTheDeadLoop) {
  // The fault makes the second NvramWriteRepeat call fail, the module asserts on that status, and
  // assert_action = 1 turns the assertion into an endless loop inside the send.
  sim::Scenario s = sim::ParseScenario(R"(
[platform]
assert_action = 1
[[fault]]
call = "NvramWriteRepeat"
nth = 2
status = "EFI_DEVICE_ERROR"
[[send]]
type = 1
data = "entry"
)",
                                       "t.toml");
  sim::Machine machine(test::Linked(s.config), sim::OnPlatform(s.board));
  const sim::ScenarioRun run = sim::RunScenario(s, machine);
  const nlohmann::json report = sim::ReportJson(sim::MakeReport(s, run, machine));
  ASSERT_EQ(report["sends"].size(), 1u);
  // A text of its own in place of a status name, because the call produced no status.
  EXPECT_EQ(report["sends"][0]["status"], "dead loop");
  EXPECT_EQ(
      report["outcome"].get<std::string>().rfind("dead loop after assertion \"!EFI_ERROR (Status)\" (CricSend.cpp:", 0),
      0u)
      << report["outcome"];
}

TEST(Report, SerialEscapesNonPrintableBytes) {
  // The line feed stays a real line break so the log keeps its lines, while the carriage return is
  // spelled out. The backslash is doubled so that one in the data cannot be mistaken for the start
  // of an escape.
  EXPECT_EQ(sim::EscapeSerial({'a', '\r', '\n', 0x1B, '\\', '\t', 0xB0}), "a\\r\n\\x1B\\\\\\t\\xB0");
}

}  // namespace
