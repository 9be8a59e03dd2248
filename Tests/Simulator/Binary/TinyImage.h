// Tiny built images for the binary mode's tests: a PE32 IA32 PEIM of one code section, written to a
// temporary file and opened as the module an emulated CPU runs.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef TESTS_SIMULATOR_BINARY_TINY_IMAGE_H_
#define TESTS_SIMULATOR_BINARY_TINY_IMAGE_H_

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "Simulator/Binary/ImageModule.h"

namespace test {

// A PE32 IA32 image of one code section at RVA 0x200 (file offset 0x200) that holds `code`.
inline std::vector<uint8_t> TinyPe(const std::vector<uint8_t> &code) {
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

inline std::string WriteTemp(const std::vector<uint8_t> &bytes) {
  char path[] = "/tmp/logkel-binary-XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
  return path;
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

}  // namespace test

#endif
