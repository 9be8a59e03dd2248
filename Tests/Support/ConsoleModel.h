// The early console's layout rules written out once more, from the rules and not from the library: a
// 32 KB text window as bytes, the cursor word inside it. The console's tests, the cursor sweep and the
// console fuzz target compare the library's video memory with this model after every string.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef TESTS_SUPPORT_CONSOLE_MODEL_H_
#define TESTS_SUPPORT_CONSOLE_MODEL_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace rel {

class ConsoleModel {
 public:
  static constexpr size_t kWindowSize = 0x8000;
  static constexpr size_t kCursorOffset = 0x7FD2;
  static constexpr int kColumns = 80;
  static constexpr int kLastRow = 24;
  static constexpr int kFirstScrollRow = 5;

  std::array<uint8_t, kWindowSize> window{};
  size_t refused_cells = 0;          // cells refused as out of range
  size_t refused_cursor_stores = 0;  // final cursor stores refused as out of range

  uint16_t Cursor() const { return static_cast<uint16_t>(window[kCursorOffset] | window[kCursorOffset + 1] << 8); }
  void SetCursor(uint16_t value) {
    window[kCursorOffset] = static_cast<uint8_t>(value);
    window[kCursorOffset + 1] = static_cast<uint8_t>(value >> 8);
  }

  // What the console does with one string at the cursor (the text after formatting).
  void Write(const char *text, uint8_t attribute) {
    uint32_t cursor = Cursor();
    if (cursor == 0xFFFF) return;
    if (cursor >= 2000) {
      cursor = static_cast<uint16_t>(cursor - cursor % kColumns - kColumns);
      SetCursor(static_cast<uint16_t>(cursor));
      Scroll();
    }
    // A row past 255 stays off the screen rather than wrapping back onto it.
    int row = static_cast<int>(std::min<uint32_t>(cursor / kColumns, 255));
    int col = static_cast<int>(cursor % kColumns);
    for (const char *p = text; *p != '\0';) {
      const char c = *p;
      if (c == '\n') {
        NextRow(&row);
        ++p;
      } else if (c == '\r') {
        col = 0;
        ++p;
      } else if (c == ' ') {
        Put(row, col, ' ', attribute);
        if (++col > kColumns) {
          col = 0;
          NextRow(&row);
        }
        ++p;
      } else {
        int n = 0;
        while (n < kColumns && !Separator(p[n])) ++n;
        if (col + n > kColumns) {
          col = 0;
          NextRow(&row);
        }
        for (int i = 0; i < n; ++i) Put(row, col++, p[i], attribute);
        p += n;
      }
    }
    if (row <= kLastRow && col <= kColumns) {
      SetCursor(static_cast<uint16_t>(row * kColumns + col));
    } else {
      ++refused_cursor_stores;
    }
  }

 private:
  static bool Separator(char c) { return c == '\0' || c == '\n' || c == '\r' || c == ' '; }

  void Put(int row, int col, char c, uint8_t attribute) {
    if (row > kLastRow || col > kColumns) {
      ++refused_cells;
      return;
    }
    size_t cell = static_cast<size_t>(row * kColumns + col);
    window[2 * cell] = static_cast<uint8_t>(c);
    if (attribute != 0) window[2 * cell + 1] = attribute;
  }

  void NextRow(int *row) {
    if (*row + 1 <= kLastRow) {
      ++*row;
    } else {
      Scroll();
    }
  }

  void Scroll() {
    constexpr size_t kRow = 2 * kColumns;
    for (int r = kFirstScrollRow; r < kLastRow; ++r) std::memcpy(&window[r * kRow], &window[(r + 1) * kRow], kRow);
    for (size_t i = 0; i < kRow; i += 2) {
      window[kLastRow * kRow + i] = 0x20;
      window[kLastRow * kRow + i + 1] = 0x07;
    }
  }
};

}  // namespace rel

#endif
