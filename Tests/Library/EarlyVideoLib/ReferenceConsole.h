// A plain model of the console's layout rules, written from the rules and not from the firmware code,
// so that a fault shared by both is unlikely. Rows are ints here: nothing wraps.
#ifndef TESTS_EARLY_VIDEO_REFERENCE_CONSOLE_H_
#define TESTS_EARLY_VIDEO_REFERENCE_CONSOLE_H_

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace evtest {

class ReferenceConsole {
 public:
  static constexpr int kCols = 80;
  static constexpr int kRows = 25;
  // Cells 0..1999 plus the one after the page that column 80 of row 24 reaches.
  static constexpr int kCells = kCols * kRows + 1;

  std::array<uint8_t, kCells * 2> bytes{};
  uint16_t cursor = 0;
  int refused_cells = 0;
  int refused_cursor_stores = 0;

  void Print(const std::string& text, uint8_t attribute) {
    if (cursor == 0xFFFF) return;
    if (cursor >= 2000) {
      cursor = static_cast<uint16_t>(cursor / kCols * kCols - kCols);
      Scroll();
    }
    int row = cursor / kCols;
    int col = cursor % kCols;
    for (size_t i = 0; i < text.size() && text[i] != '\0';) {
      char c = text[i];
      if (c == '\n') {
        NextRow(row);
        ++i;
      } else if (c == '\r') {
        col = 0;
        ++i;
      } else if (c == ' ') {
        Put(row, col, ' ', attribute);
        if (++col > kCols) {
          col = 0;
          NextRow(row);
        }
        ++i;
      } else {
        size_t n = 0;
        while (i + n < text.size() && n < 80 && !IsSeparator(text[i + n])) ++n;
        if (col + static_cast<int>(n) > kCols) {
          col = 0;
          NextRow(row);
        }
        for (size_t k = 0; k < n; ++k) Put(row, col++, text[i + k], attribute);
        i += n;
      }
    }
    if (row < kRows && col <= kCols) {
      cursor = static_cast<uint16_t>(row * kCols + col);
    } else {
      ++refused_cursor_stores;
    }
  }

 private:
  static bool IsSeparator(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\0'; }

  void Put(int row, int col, char c, uint8_t attribute) {
    if (row >= kRows || col > kCols) {
      ++refused_cells;
      return;
    }
    size_t at = static_cast<size_t>(row * kCols + col) * 2;
    bytes[at] = static_cast<uint8_t>(c);
    if (attribute != 0) bytes[at + 1] = attribute;
  }

  void NextRow(int& row) {
    if (row < kRows - 1) {
      ++row;
    } else {
      Scroll();
    }
  }

  void Scroll() {
    std::memmove(&bytes[5 * kCols * 2], &bytes[6 * kCols * 2], 19 * kCols * 2);
    for (int c = 0; c < kCols; ++c) {
      bytes[(24 * kCols + c) * 2] = 0x20;
      bytes[(24 * kCols + c) * 2 + 1] = 0x07;
    }
  }
};

}  // namespace evtest

#endif
