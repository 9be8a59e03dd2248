// logkel-sim as a user runs it: exit statuses, messages, and the files it writes.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "Simulator/Core/FaultPoint.h"
#include "Simulator/Scenario/Builtin.h"
#include "SimProgram.h"

namespace {

using simtest::Result;
using simtest::Sim;
using simtest::Slurp;
using simtest::TempPath;
using simtest::WriteFile;

// With no arguments the simulator still performs a run and prints the full report. Output is
// captured here, not shown on a terminal, so the checks for the escape byte and for an empty error
// stream pin down the non-interactive behaviour.
TEST(CommandLine, DefaultRunShowsWhatThePlatformShows) {
  const Result r = Sim("");
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char *section : {"Screen (80 x 25 text", "Serial console", "Debug log", "Sends through the log PPI",
                              "Management processor received", "CRIC interface status", "platform time"}) {
    EXPECT_NE(r.out.find(section), std::string::npos) << section;
  }
  EXPECT_NE(r.out.find(" 5 \u2502300-IMPORTANT: Unable to log an entry to the Keldane (KEL)."), std::string::npos);
  EXPECT_NE(r.out.find("02 02: failed: later sends are refused; failure notice shown"), std::string::npos);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "no colours into a file";
  EXPECT_EQ(r.err, "") << "no progress into a file";
}

TEST(CommandLine, ListNamesEveryBuiltinScenarioOnALineOfItsOwn) {
  const Result r = Sim("list");
  EXPECT_EQ(r.status, 0);
  std::istringstream lines(r.out);
  unsigned n = 0;
  // n counts lines and indexes the built-in table at once. The assertion in the body stops an
  // extra line from reading past the table, and the comparison after the loop catches a list that
  // is too short.
  for (std::string line; std::getline(lines, line); ++n) {
    ASSERT_LT(n, sim::kBuiltinScenarioCount);
    // rfind with position 0 can match only at the start, so this is a prefix test: the lines must
    // come in table order, each beginning with its scenario's name.
    EXPECT_EQ(line.rfind(sim::kBuiltinScenarios[n].name, 0), 0u) << line;
    EXPECT_GT(line.size(), std::string(sim::kBuiltinScenarios[n].name).size() + 10) << "has a description";
  }
  EXPECT_EQ(n, sim::kBuiltinScenarioCount);
}

TEST(CommandLine, BadScenarioFilesStopBeforeAnythingRuns) {
  struct Case {
    const char *text;
    std::string message;  // after "<file>:"
  };
  const Case cases[] = {
      {"[platform]\nnvram_ppi = true\ncolour = 3\n", "3: platform.colour: unknown key"},
      {"[platform]\nnvram_ppi = \"yes\"\n", "2: platform.nvram_ppi: expected true or false"},
      {"[platform]\nuart = 256\n", "2: platform.uart: out of range 0..255"},
      {"[[fault]]\ncall = \"GpoRead\"\nstatus = \"EFI_BROKEN\"\n",
       "3: fault.status: unknown status name \"EFI_BROKEN\""},
      {"[expect]\nsend_status = [\"EFI_SUCESS\"]\n", "2: expect.send_status: unknown status name \"EFI_SUCESS\""},
      {"[[fault]]\ncall = \"GpoReed\"\n",
       "2: fault.call: unknown fault point \"GpoReed\"; expected one of: " + sim::FaultPointNames()},
      {"[nvram]\n\"0400\" = \"01\"\n",
       "2: nvram.0400: a leading 0 is not read as octal: write \"0x400\" for hexadecimal or \"400\" for decimal"},
      {"[platform]\nuart = 2\n[nvram]\n\"0x274\" = \"01\"\n",
       "4: nvram.0x274: sets NVRAM byte 0x274, which platform.uart (line 2) sets too; give one of them"},
  };
  for (const Case &c : cases) {
    const std::string path = WriteFile("bad_scenario.toml", c.text);
    // Both spellings are tried, with and without the "run" word. The second also asks for JSON,
    // which must not turn the error into a report on standard output.
    for (const std::string &args : {"run " + path, path + " --json"}) {
      const Result r = Sim(args);
      // Status 2 means unusable input. It stays distinct from 1, a run that failed its
      // expectations, and 3, out of memory.
      EXPECT_EQ(r.status, 2) << c.text;
      EXPECT_EQ(r.err, "logkel-sim: " + path + ":" + c.message + "\n");
      EXPECT_EQ(r.out, "") << "nothing ran";
    }
  }
  EXPECT_EQ(Sim("run no-such-scenario").status, 2);
}

// An input that cannot be read and an output that cannot be written: one line with the system's
// reason, status 2, and nothing runs.
TEST(CommandLine, UnusableFilesAreStatusTwoWithTheReason) {
  const std::string dir = TempPath("_dir.toml");
  // -p makes this succeed when the directory is left over from an earlier run.
  std::system(("mkdir -p " + dir).c_str());
  const std::string missing = TempPath("_missing.toml");
  const struct {
    std::string args;
    std::string err;
  } cases[] = {
      {"run " + dir, dir + ":0: (file): is a directory, not a scenario file"},
      {"run " + missing, missing + ":0: (file): cannot open: No such file or directory"},
      // An endless file is read only to one byte past the limit.
      {"run /dev/zero", "/dev/zero:0: (file): larger than 16 MiB"},
      {"run healthy --screenshot /nonexistent/x.png",
       "screenshot: /nonexistent/x.png: cannot write: No such file or directory"},
      {"run healthy --screenshot " + dir, "screenshot: " + dir + ": cannot write: Is a directory"},
      {"run healthy --trace /nonexistent/x.trace",
       "trace: /nonexistent/x.trace: cannot write: No such file or directory"},
      // An image is checked before anything runs: a text file, a missing one.
      {"run healthy --image " + WriteFile("image.efi", "not a PE32 image\n"),
       "image: " + TempPath("_image.efi") + ": not a PE32 image (no MZ header)"},
      {"run --all --image " + missing, "image: " + missing + ": cannot read: No such file or directory"},
  };
  for (const auto &c : cases) {
    const Result r = Sim(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.err, "logkel-sim: " + c.err + "\n");
    EXPECT_EQ(r.out, "") << "nothing ran";
  }
}

// A path that exists is the user's file even when a built-in has its name.
TEST(CommandLine, ALocalFileIsNeverShadowedByABuiltin) {
  const std::string dir = TempPath("_local");
  std::system(("mkdir -p " + dir).c_str());
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before the simulator starts. The scenario has no sends, which is why a received count
  // of 0 is met.
  std::ofstream(dir + "/hung") << "description = \"the local one\"\n[expect]\nmp_received_count = 0\n";
  // The second argument is shell text placed ahead of the command. Changing directory there makes
  // the bare word "hung" name the local file without moving the test process itself.
  const Result r = Sim("run hung", "cd " + dir + " && ");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Scenario hung: the local one"), std::string::npos) << r.out.substr(0, 200);
  // Run from the root directory, where no file "hung" is expected, the same word selects the
  // built-in. The two reports are told apart by their headings: "Scenario hung:" for the file,
  // "Scenario hung.toml:" for the built-in.
  const Result builtin = Sim("run hung", "cd / && ");
  EXPECT_NE(builtin.out.find("Scenario hung.toml: The management processor never clears"), std::string::npos)
      << builtin.out.substr(0, 200);
}

TEST(CommandLine, ListAsJsonIsAnArrayOfNamesAndDescriptions) {
  const Result r = Sim("list --json");
  EXPECT_EQ(r.status, 0) << r.err;
  const auto list = nlohmann::json::parse(r.out);
  ASSERT_TRUE(list.is_array());
  // This must be fatal: list is const, and the JSON library's const operator[] does not check an
  // index beyond the array.
  ASSERT_EQ(list.size(), sim::kBuiltinScenarioCount);
  for (unsigned i = 0; i < sim::kBuiltinScenarioCount; ++i) {
    EXPECT_EQ(list[i]["name"], sim::kBuiltinScenarios[i].name);
    EXPECT_FALSE(list[i]["description"].get<std::string>().empty());
    // Exactly two keys, so a field added to the listing has to be added here as well.
    EXPECT_EQ(list[i].size(), 2u);
  }
}

// A run that does not complete fails by name even without an [expect] block.
TEST(CommandLine, ARunThatDoesNotCompleteIsANamedFailure) {
  // The first NvramWriteRepeat is the entry clearing the region, so nth = 2 fails the mailbox
  // write of the one send. The assertion that follows ends in the dead loop under assert_action 1.
  const std::string path = WriteFile("dead_loop.toml",
                                     "[platform]\nassert_action = 1\n[[fault]]\n"
                                     "call = \"NvramWriteRepeat\"\nnth = 2\n[[send]]\ndata = \"x\"\n");
  const Result r = Sim("run " + path);
  EXPECT_EQ(r.status, 1);
  // No line number follows the path, unlike a failed [expect] key, because no line of the file
  // asked for this check. The JSON key is likewise plain "outcome", not "expect.outcome".
  EXPECT_NE(r.out.find("FAILED " + path +
                       ": outcome: the run ended in a dead loop after assertion "
                       "\"!EFI_ERROR (Status)\" (CricSend.cpp:"),
            std::string::npos)
      << r.out;
  const Result json = Sim("run " + path + " --json");
  EXPECT_EQ(json.status, 1);
  const auto report = nlohmann::json::parse(json.out);
  ASSERT_EQ(report["expect"]["failures"].size(), 1u);
  EXPECT_EQ(report["expect"]["failures"][0]["key"], "outcome");
}

TEST(CommandLine, FailedExpectationsGiveStatusOneAndSayWhat) {
  const std::string path = WriteFile("failing.toml",
                                     "[mp]\nack = \"never\"\n[[send]]\ntype = 1\ndata = \"x\"\n"
                                     "[expect]\ncric_status = \"00 00\"\noutcome = \"completed\"\n");
  const Result r = Sim("run " + path);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("FAILED " + path + ":7: expect.cric_status: expected \"00 00\", got \"02 02\""),
            std::string::npos)
      << r.out;
  // An expectation that was met must not be listed among the failures.
  EXPECT_EQ(r.out.find("expect.outcome"), std::string::npos);

  const Result json = Sim("run " + path + " --json");
  EXPECT_EQ(json.status, 1);
  const auto report = nlohmann::json::parse(json.out);
  ASSERT_EQ(report["expect"]["failures"].size(), 1u);
  EXPECT_EQ(report["expect"]["failures"][0]["key"], "expect.cric_status");
}

// Bytes that are not UTF-8 reach the report from a file name and from the screen (the notice written
// over half of a two-byte character): the JSON stays valid, with U+FFFD in their place.
TEST(CommandLine, JsonIsValidWhateverTheBytes) {
  const std::string odd_name = WriteFile("odd\xFF.toml", "description = \"x\"\n");
  // U+00E9 is the two bytes C3 A9, in columns 0 and 1. With the cursor at 1 the notice overwrites
  // A9 and leaves a lone C3, which is not valid UTF-8.
  const std::string notice = WriteFile("notice.toml",
                                       "[platform]\ncursor = 1\n[screen]\nrows = [\"\\u00e9\"]\n"
                                       "[mp]\nack = \"never\"\n[[send]]\ndata = \"x\"\n");
  for (const std::string &path : {odd_name, notice}) {
    const Result r = Sim("run '" + path + "' --json");
    EXPECT_EQ(r.status, 0) << r.err;
    // Declared outside the assertion because the macro puts its statement in a scope of its own,
    // and the checks below need the result.
    nlohmann::json report;
    ASSERT_NO_THROW(report = nlohmann::json::parse(r.out)) << r.out.substr(0, 200);
    if (path == odd_name) {
      // The last six bytes are the bad byte and ".toml". They are cut off and put back with U+FFFD
      // in place of the bad byte.
      EXPECT_EQ(report["scenario"], path.substr(0, path.size() - 6) + "\uFFFD.toml");
    } else {
      EXPECT_EQ(report["screen"][0].get<std::string>().rfind("\uFFFD300-IMPORTANT:", 0), 0u) << report["screen"][0];
    }
  }
}

// What a scenario file says reaches the terminal escaped and cut, in reports and in messages.
TEST(CommandLine, ScenarioTextReachesTheTerminalEscaped) {
  // The escapes are written in TOML form, so the file is plain ASCII and the control characters
  // come into being only when it is parsed. The expectation is meant to fail, so that its text
  // passes through the failure message too.
  const std::string path = WriteFile("escapes.toml",
                                     "description = \"\\u001b[2J\\u001b]0;title\\u0007 wiped\"\n"
                                     "[expect]\nscreen_contains = \"\\u001b[31m\"\n");
  const Result r = Sim("run " + path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_NE(r.out.find("Scenario " + path + ": \\x1B[2J\\x1B]0;title\\x07 wiped\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("expect.screen_contains: expected \"\\x1B[31m\" in a screen row"), std::string::npos);

  // At just over 10,000,000 bytes the file stays below the 16 MiB limit, so it reaches the parser
  // and the key is what gets refused. The message keeps the first 64 bytes and gives the full
  // length.
  const std::string long_key = WriteFile("long_key.toml", std::string(10'000'000, 'k') + " = 1\n");
  const Result error = Sim("run " + long_key);
  EXPECT_EQ(error.status, 2);
  EXPECT_EQ(error.err,
            "logkel-sim: " + long_key + ":1: " + std::string(64, 'k') + "... (10000000 bytes): unknown key\n");
}

// A font that cannot be used is refused before the run, like a scenario that cannot be read; the
// 48-byte font whose glyph table would wrap around the 32-bit address space was once drawn from the heap.
TEST(CommandLine, UnusableFontStopsBeforeAnythingRuns) {
  std::string wrapping = "\x72\xB5\x4A\x86";
  // The seven little-endian fields after the magic complete a 32-byte PSF2 header: version, header
  // size, flags, glyph count, bytes per glyph, height, width. The glyph table would end at
  // 0xFFFFFFF0 + 2 * 16 = 0x100000010, which in 32 bits wraps to 0x10 and seems to lie within the
  // 48 bytes.
  for (uint32_t field : {0u, 0xFFFFFFF0u, 0u, 2u, 16u, 16u, 8u})
    for (int i = 0; i < 4; ++i) wrapping += static_cast<char>(field >> (8 * i));
  wrapping.resize(48, '\0');
  const std::string font = WriteFile("wrapping.psf", wrapping);
  const std::string png = TempPath(".png");
  for (const std::string &path :
       {font, std::string("/dev/zero"), std::string("/usr/share/consolefonts/Lat15-Terminus32x16.psf.gz")}) {
    const Result r = Sim("run healthy --screenshot " + png + " --font " + path);
    EXPECT_EQ(r.status, 2) << path;
    EXPECT_EQ(r.out, "") << "nothing ran";
    // Only the start of the message is compared, since the reason differs from font to font.
    EXPECT_EQ(r.err.rfind("logkel-sim: screenshot: " + path + ": ", 0), 0u) << r.err;
  }
}

// Running out of memory gives its own status and says so; the scenario limits keep real runs far from
// it, so the test takes the memory away (a sanitizer's allocator cannot start in so little).
TEST(CommandLine, OutOfMemoryHasItsOwnStatus) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#else
  std::string sends;
  for (int i = 0; i < 10'000; ++i) sends += "[[send]]\ndata = \"x\"\n";
  const std::string path = WriteFile("many_sends.toml", sends);
  // ulimit -v counts in KiB, so this leaves about 59 MiB of address space. It is set in the shell
  // that starts the simulator and does not limit the test process.
  const Result r = Sim("run " + path + " --json", "ulimit -v 60000; ");
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(r.err, "logkel-sim: out of memory: the run needed more than the process could allocate\n");
  // The control run: it shows that the scenario itself is acceptable and that the limit alone
  // caused status 3.
  EXPECT_EQ(Sim("run " + path + " --json").status, 0) << "the same run with the memory it needs";
#endif
}

TEST(CommandLine, ScreenshotAndTraceOfTheHungProcessor) {
  const std::string png = TempPath(".png"), trace = TempPath(".trace");
  // Removes a picture left by an earlier run, which could otherwise satisfy the checks below.
  std::remove(png.c_str());
  const Result r = Sim("run hung --screenshot " + png + " --trace " + trace);
  ASSERT_EQ(r.status, 0) << r.err;

  const std::string image = Slurp(png);
  // The height is read from bytes 20 to 23, so anything shorter would be indexed out of bounds.
  ASSERT_GT(image.size(), 24u);
  EXPECT_EQ(image.substr(1, 3), "PNG");
  // PNG stores integers with the high byte first. The casts to uint8_t keep bytes of 0x80 and
  // above from being sign-extended over the others.
  auto be32 = [&](size_t at) {
    return (uint8_t(image[at]) << 24) | (uint8_t(image[at + 1]) << 16) | (uint8_t(image[at + 2]) << 8) |
           uint8_t(image[at + 3]);
  };
  // Width and height stand at offsets 16 and 20, after the 8-byte signature and the header chunk's
  // length and type. 80 columns of 9 pixels give 720, and 25 rows of 16 give 400.
  EXPECT_EQ(be32(16), 720u);
  EXPECT_EQ(be32(20), 400u);

  // In order: the region cleared through the NVRAM PPI, then the PPI installed, then the GPO raised.
  const std::string text = Slurp(trace);
  // The count is the whole CRIC region: 0x800 - 0x4FE = 770 single bytes.
  const size_t clear = text.find("ppi   NvramAccess.WriteRepeat offset 0x4FE size 1 count 770 -> EFI_SUCCESS");
  const size_t install = text.find("pei   InstallPpi -> EFI_SUCCESS");
  const size_t raise = text.find("ppi   ScanChain.GpoWrite (0, 15, 15) value 1");
  // These come before the order checks because npos is the largest size_t: a missing later event
  // would otherwise pass as coming after the earlier one.
  ASSERT_NE(clear, std::string::npos);
  ASSERT_NE(install, std::string::npos);
  ASSERT_NE(raise, std::string::npos);
  EXPECT_LT(clear, install);
  EXPECT_LT(install, raise);
  EXPECT_NE(text.find(" us  io    in  0x0408/4 -> "), std::string::npos) << "the PM timer polls at the base set";
  // The search starts at the GPO raise, so a write of the flag before it would not count. Size 2,
  // count 1 sets this write apart from the clearing at the same offset.
  EXPECT_NE(text.find("ppi   NvramAccess.WriteRepeat offset 0x4FE size 2 count 1", raise), std::string::npos)
      << "the failed flag written after the wait";
}

}  // namespace
