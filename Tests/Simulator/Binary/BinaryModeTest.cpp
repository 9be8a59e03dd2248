// A built image on the emulated CPU: what is refused before anything runs, and how the image's own
// instructions reach the machine (port I/O, int3, a dead loop, a wild pointer). The module's behaviour on
// both built images is compared with the linked module scenario by scenario (compare_images.py).
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "Simulator/Binary/ImageModule.h"
#include "Simulator/Binary/PeImage.h"
#include "Simulator/Core/Machine.h"

namespace {

// A PE32 IA32 image of one code section at RVA 0x200 (file offset 0x200) that holds `code`.
std::vector<uint8_t> TinyPe(const std::vector<uint8_t> &code) {
  std::vector<uint8_t> f(0x200 + ((code.size() + 0x1F) & ~size_t{0x1F}), 0);
  auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&f[at], &v, 2); };
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
  f[0] = 'M';
  f[1] = 'Z';
  put32(0x3C, 0x40);
  std::memcpy(&f[0x40], "PE\0\0", 4);
  put16(0x44, 0x014C);  // i386
  put16(0x46, 1);       // one section
  put16(0x54, 0xE0);    // optional header size
  const size_t opt = 0x58;
  put16(opt, 0x010B);
  put32(opt + 16, 0x200);                            // entry
  put32(opt + 56, static_cast<uint32_t>(f.size()));  // SizeOfImage
  put32(opt + 60, 0x200);                            // SizeOfHeaders
  put16(opt + 68, 11);                               // EFI boot service driver
  put32(opt + 92, 16);                               // data directories
  const size_t sec = opt + 0xE0;
  std::memcpy(&f[sec], ".text", 5);
  put32(sec + 8, static_cast<uint32_t>(code.size()));        // virtual size
  put32(sec + 12, 0x200);                                    // RVA
  put32(sec + 16, static_cast<uint32_t>(f.size() - 0x200));  // raw size
  put32(sec + 20, 0x200);                                    // raw offset
  put32(sec + 36, 0x60000020);                               // code, executable, readable
  std::memcpy(&f[0x200], code.data(), code.size());
  return f;
}

std::string WriteTemp(const std::vector<uint8_t> &bytes) {
  char path[] = "/tmp/logkel-binary-XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
  return path;
}

TEST(PeImageTest, RefusesWhatIsNotAWholeIa32Peim) {
  const std::vector<uint8_t> good = TinyPe({0xC3});
  struct Case {
    const char *what;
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

// Boots a tiny image as the module on a machine with the board.
struct TinyRun {
  explicit TinyRun(const std::vector<uint8_t> &code) {
    path = WriteTemp(TinyPe(code));
    std::string error;
    module = sim::ImageModule::Open(path, &error);
    EXPECT_NE(module, nullptr) << error;
  }
  ~TinyRun() { std::remove(path.c_str()); }
  std::string path;
  std::unique_ptr<sim::ImageModule> module;
};

TEST(BinaryModeTest, TheImagesInstructionsReachTheMachine) {
  // in al, 0x80; int3; mov eax, 0x1234; ret
  TinyRun run({0xE4, 0x80, 0xCC, 0xB8, 0x34, 0x12, 0x00, 0x00, 0xC3});
  sim::MachineConfig config;
  config.module = run.module.get();
  sim::Machine m(config);
  EXPECT_EQ(m.Boot(), 0x1234u);
  EXPECT_EQ(m.LastOutcome().kind, sim::Outcome::completed);
  ASSERT_FALSE(m.PortLog().empty());
  EXPECT_EQ(m.PortLog().back().port, 0x80);
  EXPECT_FALSE(m.PortLog().back().write);
  EXPECT_EQ(m.Breakpoints().size(), 1u);
}

TEST(BinaryModeTest, ADeadLoopAndAWildPointerEndTheRunAsTheyWould) {
  struct Case {
    const char *what;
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
    sim::Machine m(config);
    EXPECT_EQ(m.Boot(), EFI_ABORTED) << c.what;
    EXPECT_EQ(m.LastOutcome().kind, c.kind) << c.what << ": " << m.LastOutcome().text;
    EXPECT_EQ(m.LastOutcome().text.rfind(c.text, 0), 0u) << c.what << ": " << m.LastOutcome().text;
  }
}

}  // namespace
