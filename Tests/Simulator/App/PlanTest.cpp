// logkel-sim plan --json: what a tool that runs a scenario elsewhere reads instead of the file.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <gtest/gtest.h>

#include "Simulator/Board/BoardConfig.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include <LogKel/StatusSymbols.h>

#include "Simulator/Core/Machine.h"
#include "SimProgram.h"

namespace {

// Runs the real program on small TOML scenarios and checks the JSON plan it prints. Plan() writes
// the text to a temporary file, runs the program on it and hands back the exit status, the parsed
// output and the error text. The tests compare chosen keys with default-constructed configs,
// literal values or the status table. Where a plan is expected, exit status 0 is asserted first,
// so a refusal ends the test with the program's own message.
struct Result {
  int status;
  nlohmann::json plan;
  std::string err;
};

Result Plan(const std::string &toml) {
  const simtest::Result r = simtest::Sim("plan " + simtest::WriteFile("plan.toml", toml) + " --json");
  // Parsing an empty string would throw, so a run that printed nothing gives a null value, which
  // the refusal test checks for.
  return {r.status, r.out.empty() ? nlohmann::json() : nlohmann::json::parse(r.out), r.err};
}

TEST(Plan, EverySettingWithItsDefault) {
  const Result r = Plan("description = \"d\"\n");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char *key :
       {"scenario", "description", "platform", "mp", "sends", "faults", "nvram", "screen", "expect", "statuses"})
    EXPECT_TRUE(r.plan.contains(key)) << key;
  // Most expected values are read from default-constructed configs, so changing one of those
  // defaults needs no edit here.
  const sim::MachineConfig defaults;
  const sim::BoardConfig board;
  const nlohmann::json &p = r.plan["platform"];
  EXPECT_EQ(p["debug_level"], board.debug_level);
  EXPECT_EQ(p["uart"], board.uart);
  EXPECT_EQ(p["cursor"], defaults.cursor);
  EXPECT_EQ(p["nvram_window"], "mmio");
  EXPECT_EQ(p["debug_print_mask"], defaults.debug_print_mask);
  EXPECT_EQ(p["hang_limit_s"], defaults.hang_limit_ns / 1000000000u);
  EXPECT_EQ(r.plan["mp"]["ack"], "after_us");
  EXPECT_EQ(r.plan["mp"]["ack_after_us"], board.mp.ack_after_us);
  EXPECT_EQ(r.plan["mp"]["fail_read_status"],
            (nlohmann::json{{"value", EFI_DEVICE_ERROR}, {"name", "EFI_DEVICE_ERROR"}}));
  EXPECT_EQ(r.plan["expect"], nlohmann::json::object()) << "only the keys the file gives";
}

TEST(Plan, SendBuffersAsTheRunPassesThem) {
  struct Case {
    const char *send;
    unsigned length;
    // The buffer may be longer than length: "ABCD" with length 1 keeps its four bytes, while "01
    // 02" with length 4 is filled up with zeros.
    const char *buffer;
  } cases[] = {
      {"data = \"AB\"", 2, "41 42"},
      {"data = \"\"", 0, "00"},  // never an empty buffer
      {"data = \"ABCD\"\nlength = 1", 1, "41 42 43 44"},
      {"hex = \"01 02\"\nlength = 4", 4, "01 02 00 00"},
      {"length = 3", 3, "00 00 00"},
  };
  for (const Case &c : cases) {
    const Result r = Plan(std::string("[[send]]\ntype = 7\n") + c.send + "\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json &s = r.plan["sends"].at(0);
    EXPECT_EQ(s["type"], 7) << c.send;
    EXPECT_EQ(s["length"], c.length) << c.send;
    EXPECT_EQ(s["buffer"], c.buffer) << c.send;
  }
}

TEST(Plan, StatusesAreValuesWithTheNamesOfTheOneTable) {
  const Result r = Plan(
      "[mp]\nfail_read_status = \"EFI_WARN_FILE_SYSTEM\"\n[[fault]]\ncall = \"GpoWrite\"\nnth = 2\nstatus = "
      "\"EFI_TIMEOUT\"\n[[send]]\n[[send]]\n[expect]\nsend_status = [\"EFI_SUCCESS\", \"hung\"]\nentry_status = "
      "\"EFI_NOT_FOUND\"\ncric_status = \"02 02\"\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // A warning has no top bit, so its value is a plain 6; the error below is 0x80000000 + 18 =
  // 2147483666, in 32 bits.
  EXPECT_EQ(r.plan["mp"]["fail_read_status"], (nlohmann::json{{"value", 6}, {"name", "EFI_WARN_FILE_SYSTEM"}}));
  EXPECT_EQ(r.plan["faults"], (nlohmann::json::parse(R"([{"call": "GpoWrite", "nth": 2,
            "status": {"value": 2147483666, "name": "EFI_TIMEOUT"}}])")));
  // "hung" is an ending and not a status, so its value is null.
  EXPECT_EQ(r.plan["expect"]["send_status"], (nlohmann::json::parse(R"([{"value": 0, "name": "EFI_SUCCESS"},
            {"value": null, "name": "hung"}])")));
  EXPECT_EQ(r.plan["expect"]["entry_status"]["value"], EFI_NOT_FOUND);
  EXPECT_EQ(r.plan["expect"]["cric_status"], "02 02");
  // The loop indexes both lists up to the table's size, so a different size must end the test
  // here.
  ASSERT_EQ(r.plan["statuses"].size(), ARRAY_SIZE(gEfiStatusNames));
  for (size_t i = 0; i < ARRAY_SIZE(gEfiStatusNames); ++i) {
    EXPECT_EQ(r.plan["statuses"][i]["value"], gEfiStatusNames[i].Status);
    EXPECT_EQ(r.plan["statuses"][i]["name"], gEfiStatusNames[i].Symbol);
  }
}

TEST(Plan, AFileTheReaderRefusesIsOneLineAndExit2) {
  const Result r = Plan("[mp]\nfail_read_status = \"EFI_NO_SUCH\"\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.plan.is_null());
  // The refused key stands on the second line of the TOML, hence ":2:".
  EXPECT_NE(r.err.find(":2: mp.fail_read_status: unknown status name"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

}  // namespace
