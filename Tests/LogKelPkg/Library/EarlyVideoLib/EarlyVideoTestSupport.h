// Shared set-up for the console tests: the simulated platform's text window, filled by the test the way
// earlier firmware would leave it, and the console's operations run as module code.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef TESTS_EARLY_VIDEO_TEST_SUPPORT_H_
#define TESTS_EARLY_VIDEO_TEST_SUPPORT_H_

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Tests/Support/BootFixture.h"

#include <Library/DebugLib.h>
#include <Library/EarlyVideoLib.h>

#include "EVideoLibInternal.h"

class EarlyVideoTest : public BootFixture {
 protected:
  static constexpr uint32_t kCursorOffset = sim::kCursorAddress - sim::kVgaBase;

  uint8_t *Window() {
    M();
    return reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(sim::kVgaBase));
  }
  std::vector<uint8_t> WindowCopy() { return {Window(), Window() + sim::kVgaWindowSize}; }

  void SetCursor(uint16_t cursor) { std::memcpy(Window() + kCursorOffset, &cursor, 2); }
  uint16_t CursorWord() {
    uint16_t cursor;
    std::memcpy(&cursor, Window() + kCursorOffset, 2);
    return cursor;
  }

  void FillPage(uint8_t ch, uint8_t attribute) {
    for (uint32_t i = 0; i < sim::kVgaPageBytes; i += 2) {
      Window()[i] = ch;
      Window()[i + 1] = attribute;
    }
  }
  // Each row shows its own number, so a scroll's moves can be traced.
  void LabelRows() {
    for (int row = 0; row < 25; ++row) {
      std::string label = "row" + std::to_string(row);
      label.resize(80, '-');
      for (int col = 0; col < 80; ++col) {
        Window()[(row * 80 + col) * 2] = static_cast<uint8_t>(label[col]);
        Window()[(row * 80 + col) * 2 + 1] = static_cast<uint8_t>(0x10 + row);
      }
    }
  }
  std::string Row(int row) {
    std::string text(80, ' ');
    for (int col = 0; col < 80; ++col) text[col] = static_cast<char>(Window()[(row * 80 + col) * 2]);
    return text;
  }
  std::string RowBytes(int row) { return std::string(reinterpret_cast<char *>(Window()) + row * 160, 160); }

  void Run(const std::function<void()> &fn) {
    sim::Outcome outcome = M().RunModuleCode(fn);
    EXPECT_EQ(outcome.kind, sim::Outcome::completed) << outcome.text;
  }
  void Print(const std::string &text, uint8_t attribute = 0x07, bool echo = false) {
    Run([&] { EarlyVideoPrint(echo ? TRUE : FALSE, attribute, "%a", text.c_str()); });
  }

  std::string Serial() {
    const auto &bytes = M().Recorder().Serial();
    return std::string(bytes.begin(), bytes.end());
  }
};

#endif
