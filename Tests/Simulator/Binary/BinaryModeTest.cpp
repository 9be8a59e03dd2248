// A built image on the emulated CPU: what is refused before anything runs, and how the image's own
// instructions reach the machine (port I/O, int3, a dead loop, a wild pointer). The module's behaviour on
// both built images is compared with the linked module scenario by scenario (compare_images.py).
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Simulator/Binary/PeImage.h"
#include "Simulator/Board/PlatformBoard.h"
#include "Simulator/Core/Machine.h"
#include "Tests/Support/LinkedModule.h"
#include "TinyImage.h"

namespace {

using test::TinyPe;
using test::TinyRun;

// Feeds tiny hand-made images to the parser and to the emulated CPU. The parser test damages one
// good image in one place per case and expects the matching error text. The other tests wrap raw
// machine code in a TinyRun, pass its module to a Machine through the config, boot it, and read
// the result from Boot(), LastOutcome() and the recorder.
TEST(PeImageTest, RefusesWhatIsNotAWholeIa32Peim) {
  const std::vector<uint8_t> good = TinyPe({0xC3});
  struct Case {
    const char *what;
    // Offsets follow the PE layout: signature at 0x40, machine field 4 bytes on, optional header
    // at 0x58, section table at 0x58 + 0xE0 = 0x138. Cutting at 0x100 therefore loses the section
    // table, while cutting at 0x200 leaves it whole.
    size_t at;
    std::vector<uint8_t> bytes;  // written at `at`; empty: cut the file to `at` bytes
    const char *error;
  } cases[] = {
      {"no MZ", 0, {'X'}, "not a PE32 image (no MZ header)"},
      {"no PE signature", 0x40, {'N'}, "not a PE32 image (no PE signature)"},
      {"x64 machine", 0x44, {0x64, 0x86}, "not an IA32 image (machine is not i386)"},
      {"PE32+ optional header", 0x58, {0x0B, 0x02}, "not a PE32 image (no PE32 optional header)"},
      {"not an EFI subsystem", 0x58 + 68, {3, 0}, "not an EFI image (its subsystem is not an EFI one)"},
      {"entry outside the code", 0x58 + 16, {0x00, 0x01, 0, 0}, "the entry point is not in an executable section"},
      {"section past the image", 0x58 + 0xE0 + 12, {0x00, 0x10, 0, 0}, "a section lies outside the image"},
      {"file cut inside the code", 0x200, {}, "image file cut short"},
      {"file cut inside the headers", 0x100, {}, "section table cut short"},
  };
  for (const Case &c : cases) {
    // A fresh copy per case keeps one case's damage out of the next.
    std::vector<uint8_t> bad = good;
    if (c.bytes.empty()) {
      bad.resize(c.at);
    } else {
      std::memcpy(&bad[c.at], c.bytes.data(), c.bytes.size());
    }
    sim::PeImage image;
    std::string error;
    EXPECT_FALSE(image.Parse(bad, &error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
  sim::PeImage image;
  std::string error;
  EXPECT_TRUE(image.Parse(good, &error)) << error;
}

TEST(BinaryModeTest, TheImagesInstructionsReachTheMachine) {
  // in al, 0x80; int3; mov eax, 0x1234; ret
  TinyRun run({0xE4, 0x80, 0xCC, 0xB8, 0x34, 0x12, 0x00, 0x00, 0xC3});
  sim::MachineConfig config;
  // The config gets a raw pointer, so run is declared before the machine and outlives it.
  config.module = run.module.get();
  sim::Machine m(test::Linked(config), sim::OnPlatform());
  // The value left in EAX is the result, which also shows that the run went on past the int3.
  EXPECT_EQ(m.Boot(), 0x1234u);
  EXPECT_EQ(m.LastOutcome().kind, sim::Outcome::completed);
  ASSERT_FALSE(m.Recorder().PortLog().empty());
  EXPECT_EQ(m.Recorder().PortLog().back().port, 0x80);
  EXPECT_FALSE(m.Recorder().PortLog().back().write);
  EXPECT_EQ(m.Recorder().Breakpoints().size(), 1u);
}

TEST(BinaryModeTest, ADeadLoopAndAWildPointerEndTheRunAsTheyWould) {
  struct Case {
    const char *what;
    // The pause loop's EB FC jumps back 4 bytes, onto the pause itself. The halt follows a cli, so
    // no maskable interrupt can wake it. The division clears ECX first and then divides by it.
    std::vector<uint8_t> code;
    sim::Outcome::Kind kind;
    const char *text;
  } cases[] = {
      {"pause loop", {0xF3, 0x90, 0xEB, 0xFC}, sim::Outcome::dead_loop, "dead loop"},
      {"halt", {0xFA, 0xF4}, sim::Outcome::dead_loop, "dead loop"},
      {"read at 0x18",
       {0xA1, 0x18, 0x00, 0x00, 0x00, 0xC3},
       sim::Outcome::fault,
       "the image faulted: read of unmapped address 0x00000018"},
      {"jump to 0x10", {0xB8, 0x10, 0x00, 0x00, 0x00, 0xFF, 0xE0}, sim::Outcome::fault, "the image faulted"},
      {"divide by zero", {0x31, 0xC9, 0xF7, 0xF1, 0xC3}, sim::Outcome::fault, "the image faulted"},
  };
  for (const Case &c : cases) {
    TinyRun run(c.code);
    sim::MachineConfig config;
    config.module = run.module.get();
    sim::Machine m(test::Linked(config), sim::OnPlatform());
    // Dead loops and faults both return EFI_ABORTED; the outcome's kind tells them apart.
    EXPECT_EQ(m.Boot(), EFI_ABORTED) << c.what;
    EXPECT_EQ(m.LastOutcome().kind, c.kind) << c.what << ": " << m.LastOutcome().text;
    // rfind from position 0 matches at the start or not at all, so a case may give just the
    // beginning of the text.
    EXPECT_EQ(m.LastOutcome().text.rfind(c.text, 0), 0u) << c.what << ": " << m.LastOutcome().text;
  }
}

}  // namespace
