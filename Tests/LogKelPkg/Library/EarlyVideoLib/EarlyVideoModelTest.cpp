// Pseudo-random strings and starting cursors, checked against the reference model: the page, the cell
// after it and the cursor word match, and nothing else in the 32 KB text window moves.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <random>
#include <string>
#include <vector>

#include "EarlyVideoTestSupport.h"
#include "Tests/Support/ConsoleModel.h"

namespace {

std::string RandomText(std::mt19937 &rng) {
  static const char kWordChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,:!\t\x01\x7F\xB0";
  std::string text;
  size_t length = std::uniform_int_distribution<size_t>(0, 220)(rng);
  while (text.size() < length) {
    switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
      case 0: text += '\n'; break;
      case 1: text += '\r'; break;
      case 2:
      case 3: text += std::string(std::uniform_int_distribution<size_t>(1, 3)(rng), ' '); break;
      case 4: text += std::string(std::uniform_int_distribution<size_t>(60, 170)(rng), 'L'); break;
      default: {
        size_t n = std::uniform_int_distribution<size_t>(1, 12)(rng);
        for (size_t i = 0; i < n; ++i) {
          text += kWordChars[std::uniform_int_distribution<size_t>(0, sizeof(kWordChars) - 2)(rng)];
        }
      }
    }
  }
  text.resize(length);
  return text;
}

uint16_t RandomCursor(std::mt19937 &rng) {
  switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
    case 0: return static_cast<uint16_t>(std::uniform_int_distribution<int>(1900, 2079)(rng));
    case 1: return static_cast<uint16_t>(std::uniform_int_distribution<int>(2080, 2400)(rng));
    case 2: return static_cast<uint16_t>(std::uniform_int_distribution<int>(2400, 0xFFFE)(rng));
    case 3: return 0xFFFF;
    default: return static_cast<uint16_t>(std::uniform_int_distribution<int>(0, 1999)(rng));
  }
}

}  // namespace

TEST_F(EarlyVideoTest, MatchesTheReferenceModelAndTouchesNothingElse) {
  std::mt19937 rng(20240611u);
  const uint8_t kAttributes[] = {0x00, 0x07, 0x1F, 0x4E};
  for (int trial = 0; trial < 500; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    Rebuild();
    uint8_t *const window = Window();
    for (uint32_t i = 0; i < sim::kVgaWindowSize; i += 4) {
      const uint32_t r = rng();
      std::memcpy(window + i, &r, 4);
    }
    SetCursor(RandomCursor(rng));

    rel::ConsoleModel model;
    std::copy(window, window + model.window.size(), model.window.begin());
    std::string echoed;

    int strings = std::uniform_int_distribution<int>(1, 4)(rng);
    std::string history;
    for (int s = 0; s < strings; ++s) {
      const std::string text = RandomText(rng);
      const uint8_t attribute = kAttributes[rng() % 4];
      const bool echo = (rng() & 1) != 0;
      history += "cursor " + std::to_string(model.Cursor()) + " attr " + std::to_string(attribute) + " [" + text +
                 "]\n";
      model.Write(text.c_str(), attribute);
      Print(text, attribute, echo);
      if (echo) echoed += text;
    }
    SCOPED_TRACE(history);

    // The model holds the whole window, so a byte moved outside the page shows as a difference too.
    EXPECT_EQ(CursorWord(), model.Cursor());
    for (size_t i = 0; i < model.window.size(); ++i) {
      if (window[i] != model.window[i]) {
        ADD_FAILURE() << "byte " << i << " (row " << i / 160 << ", col " << (i % 160) / 2 << ")";
        break;
      }
    }
    EXPECT_EQ(Serial(), echoed);

    // Off-screen cells and cursor stores are refused one by one, never written.
    int cells = 0, stores = 0;
    for (const auto &e : AssertionExpressions()) {
      if (e == "Row <= (25-1)") ++cells;
      else if (e == "row <= (25-1)") ++stores;
      else ADD_FAILURE() << "unexpected assertion " << e;
    }
    EXPECT_EQ(static_cast<size_t>(cells), model.refused_cells);
    EXPECT_EQ(static_cast<size_t>(stores), model.refused_cursor_stores);
  }
}
