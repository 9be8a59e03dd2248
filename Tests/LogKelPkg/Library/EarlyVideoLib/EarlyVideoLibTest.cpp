// The console as the platform sees it: cells and the cursor word in video memory, serial bytes, and
// the assertions and messages of a refused position.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <string>
#include <vector>

#include "EarlyVideoTestSupport.h"

namespace {

std::string Dots(const std::string &prefix) {
  std::string row = prefix;
  row.resize(80, '.');
  return row;
}

std::string Sequence(char first, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += static_cast<char>(first + i % 26);
  return text;
}

struct LayoutCase {
  const char *name;
  uint16_t cursor;
  std::vector<std::string> strings;
  std::vector<std::pair<int, std::string>> rows;  // rows that change; every other row stays dots
  uint16_t final_cursor;
};

}  // namespace

TEST_F(EarlyVideoTest, LaysOutTextWithWordWrap) {
  const std::string a77(77, 'a'), a80(80, 'a');
  const std::string run85 = Sequence('A', 85);
  const LayoutCase cases[] = {
      {"line feed keeps the column, the next word wraps",
       5 * 80,
       {a77 + "\n" + "wordword"},
       {{5, a77 + "..."}, {7, Dots("wordword")}},
       7 * 80 + 8},
      {"carriage return goes to column 0 of the same row", 8 * 80, {"abcdef\rXY"}, {{8, Dots("XYcdef")}}, 8 * 80 + 2},
      {"a full row leaves the end-of-line position", 10 * 80, {a80}, {{10, a80}}, 10 * 80 + 80},
      {"a space at the end-of-line position lands on the next row",
       10 * 80,
       {a80 + " "},
       {{10, a80}, {11, Dots(" ")}},
       11 * 80},
      {"the next character overwrites that space",
       10 * 80,
       {a80 + " ", "Z"},
       {{10, a80}, {11, Dots("Z")}},
       11 * 80 + 1},
      {"a long word goes out in pieces of 80",
       9 * 80 + 18,
       {run85},
       {{10, run85.substr(0, 80)}, {11, Dots(run85.substr(80))}},
       11 * 80 + 5},
      {"81 spaces wrap once",
       3 * 80,
       {std::string(81, ' ') + "W"},
       {{3, std::string(80, ' ')}, {4, Dots("W")}},
       4 * 80 + 1},
      {"a word that ends in column 79 fits, the space wraps",
       12 * 80 + 76,
       {"abcd efgh"},
       {{12, std::string(76, '.') + "abcd"}, {13, Dots("efgh")}},
       13 * 80 + 4},
      {"a word that does not fit starts the next row", 14 * 80 + 77, {"abcd"}, {{15, Dots("abcd")}}, 15 * 80 + 4},
      {"tab and other control codes are word characters",
       16 * 80,
       {"a\tb\x01 c"},
       {{16, Dots("a\tb\x01 c")}},
       16 * 80 + 6},
      {"no line feed is added", 17 * 80 + 3, {"x", "y"}, {{17, Dots("...xy")}}, 17 * 80 + 5},
      {"the last cell of the page is written without a scroll", 1999, {"z"}, {{24, std::string(79, '.') + "z"}}, 2000},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Rebuild();
    FillPage('.', 0x07);
    SetCursor(c.cursor);
    for (const auto &s : c.strings) Print(s);
    for (int row = 0; row < 25; ++row) {
      std::string expected = Dots("");
      for (const auto &r : c.rows) {
        if (r.first == row) expected = r.second;
      }
      EXPECT_EQ(Row(row), expected) << "row " << row;
    }
    EXPECT_EQ(CursorWord(), c.final_cursor);
    EXPECT_TRUE(M().Recorder().Assertions().empty());
  }
}

struct ScrollCase {
  const char *name;
  uint16_t cursor;
  std::string text;
  int scrolls;
  std::string last_row;  // row 24 after the string, on the blank row the scroll left
  uint16_t final_cursor;
};

TEST_F(EarlyVideoTest, ScrollsOnlyTheLowerTwentyRows) {
  const std::string a80(80, 'a');
  const ScrollCase cases[] = {
      {"line feed on row 24 keeps the column", 24 * 80 + 33, "\n", 1, "", 24 * 80 + 33},
      {"empty string at the end-of-page position", 2000, "", 1, "", 1920},
      {"cursor words up to 2079 act like 2000", 2079, "next", 1, "next", 1924},
      {"a word that does not fit on row 24", 24 * 80 + 79, "ab", 1, "ab", 1922},
      {"each line feed on row 24 scrolls again", 2000, "\n\nx", 3, "x", 1921},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Rebuild();
    LabelRows();
    const std::vector<uint8_t> before = WindowCopy();
    SetCursor(c.cursor);
    Print(c.text, 0x4E);

    for (int row = 0; row < 5; ++row) {
      EXPECT_EQ(RowBytes(row), std::string(reinterpret_cast<const char *>(&before[row * 160]), 160));
    }
    for (int row = 5; row < 24; ++row) {
      int from = row + c.scrolls;
      std::string expected;
      if (from < 25) {
        expected.assign(reinterpret_cast<const char *>(&before[from * 160]), 160);
      } else {
        for (int col = 0; col < 80; ++col) expected += " ";
      }
      EXPECT_EQ(RowBytes(row), expected) << "row " << row;
    }
    // The blank row is space on light grey whatever attribute the text uses.
    std::string blank;
    for (int col = 0; col < 80; ++col) {
      bool text = col < static_cast<int>(c.last_row.size());
      blank += text ? c.last_row[col] : ' ';
      blank += text ? '\x4E' : '\x07';
    }
    EXPECT_EQ(RowBytes(24), blank);
    EXPECT_EQ(CursorWord(), c.final_cursor);
  }
}

TEST_F(EarlyVideoTest, FlushEndOfRow24LeavesCursor2000AndNextStringScrolls) {
  LabelRows();
  SetCursor(24 * 80);
  Print(std::string(80, 'e'));
  EXPECT_EQ(CursorWord(), 2000);
  EXPECT_EQ(Row(24), std::string(80, 'e'));
  EXPECT_EQ(Row(23), "row23" + std::string(75, '-'));

  Print("go");
  EXPECT_EQ(Row(23), std::string(80, 'e'));
  EXPECT_EQ(Row(24), "go" + std::string(78, ' '));
  EXPECT_EQ(CursorWord(), 1922);
}

TEST_F(EarlyVideoTest, AttributeZeroKeepsEachCellsColour) {
  for (uint32_t i = 0; i < sim::kVgaPageBytes; i += 2) {
    Window()[i] = '.';
    Window()[i + 1] = static_cast<uint8_t>(i / 2);
  }
  const std::vector<uint8_t> before = WindowCopy();
  SetCursor(6 * 80 + 10);
  Print("keep colours", 0);
  Print(" red", 0x4C);

  for (int col = 0; col < 80; ++col) {
    uint32_t cell = 6 * 80 + col;
    uint8_t expected = before[cell * 2 + 1];
    if (col >= 23 && col < 26) expected = 0x4C;  // "red"
    if (col == 22) expected = 0x4C;              // its leading space
    EXPECT_EQ(Window()[cell * 2 + 1], expected) << "col " << col;
  }
  EXPECT_EQ(Row(6), std::string(10, '.') + "keep colours red" + std::string(54, '.'));
}

TEST_F(EarlyVideoTest, SerialEchoIsTheFormattedTextByteForByte) {
  FillPage('.', 0x07);
  SetCursor(5 * 80);
  Run([] { EarlyVideoPrint(TRUE, 0x07, "%a=%d\r\n\tend", "count", 42); });
  EXPECT_EQ(Serial(), "count=42\r\n\tend");
  EXPECT_EQ(Row(5), Dots("count=42"));
  EXPECT_EQ(Row(6), Dots("\tend"));

  M().ClearLogs();
  Run([] { EarlyVideoPrint(FALSE, 0x07, "quiet"); });
  EXPECT_EQ(Serial(), "");
  Run([] { EarlyVideoPrint(0x80, 0x07, "loud"); });  // any non-zero byte asks for the echo
  EXPECT_EQ(Serial(), "loud");
}

TEST_F(EarlyVideoTest, DisabledConsoleDropsTheStringButStillEchoes) {
  LabelRows();
  SetCursor(0xFFFF);
  const std::vector<uint8_t> before = WindowCopy();
  Print("console off\n", 0x07, true);
  EXPECT_EQ(WindowCopy(), before);
  EXPECT_EQ(Serial(), "console off\n");
  EXPECT_TRUE(M().Recorder().Assertions().empty());
}

TEST_F(EarlyVideoTest, FormattedTextIsCutAt255Characters) {
  FillPage('.', 0x07);
  SetCursor(5 * 80);
  const std::string first(200, 'x'), second(100, 'y');
  Run([&] { EarlyVideoPrint(TRUE, 0x07, "%a%a", first.c_str(), second.c_str()); });
  const std::string shown = (first + second).substr(0, 255);
  EXPECT_EQ(Serial(), shown);
  EXPECT_EQ(Row(5) + Row(6) + Row(7), shown.substr(0, 240));
  EXPECT_EQ(Row(8), Dots(shown.substr(240)));
  EXPECT_EQ(Row(9), Dots(""));
  EXPECT_EQ(CursorWord(), 8 * 80 + 15);
}

struct RefusalCase {
  const char *name;
  bool cursor_store;  // WriteCursorPosition, else WriteCharAtLocation
  uint8_t row, col;
  std::vector<std::string> assertions;
};

TEST_F(EarlyVideoTest, RefusesPositionsOffTheScreen) {
  const RefusalCase cases[] = {
      {"cell column 81", false, 24, 81, {"Col <= 80"}},
      {"cell row 25", false, 25, 0, {"Row <= (25-1)"}},
      {"cell both, column first", false, 255, 255, {"Col <= 80", "Row <= (25-1)"}},
      {"cursor column 81", true, 0, 81, {"col <= 80"}},
      {"cursor row 25", true, 25, 80, {"row <= (25-1)"}},
      {"cursor both, column first", true, 30, 200, {"col <= 80", "row <= (25-1)"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Rebuild();
    LabelRows();
    SetCursor(1234);
    const std::vector<uint8_t> before = WindowCopy();
    Run([&] {
      if (c.cursor_store) {
        WriteCursorPosition(c.row, c.col);
      } else {
        WriteCharAtLocation('Q', 0x1F, c.row, c.col);
      }
    });
    EXPECT_EQ(WindowCopy(), before);
    EXPECT_EQ(AssertionExpressions(), c.assertions);
    const std::string who = c.cursor_store ? "WriteCursorPosition" : "WriteCharAtLocation";
    ASSERT_EQ(M().Recorder().DebugLog().size(), 1u);
    EXPECT_EQ(M().Recorder().DebugLog()[0].level, DEBUG_ERROR);
    EXPECT_EQ(M().Recorder().DebugLog()[0].text, who + ": Invalid cursor setting\n");
    for (const auto &a : M().Recorder().Assertions()) EXPECT_EQ(a.file, "EVideoLib.cpp");
  }
}

TEST_F(EarlyVideoTest, EndOfLinePositionOnRow24IsAccepted) {
  LabelRows();
  Run([] {
    WriteCharAtLocation('Q', 0x1F, 24, 80);
    WriteCursorPosition(24, 80);
  });
  EXPECT_EQ(Window()[4000], 'Q');
  EXPECT_EQ(Window()[4001], 0x1F);
  EXPECT_EQ(CursorWord(), 2000);
  EXPECT_TRUE(M().Recorder().Assertions().empty());
  EXPECT_TRUE(M().Recorder().DebugLog().empty());
}

TEST_F(EarlyVideoTest, StrayCursorWordClimbsBackOneRowPerString) {
  LabelRows();
  SetCursor(2160);
  const std::vector<uint8_t> start = WindowCopy();

  Print("one");
  EXPECT_EQ(CursorWord(), 2080);
  // Three refused cells and the refused cursor store; only the scroll reached the screen.
  EXPECT_EQ(AssertionExpressions(),
            (std::vector<std::string>{"Row <= (25-1)", "Row <= (25-1)", "Row <= (25-1)", "row <= (25-1)"}));
  EXPECT_EQ(RowBytes(5), std::string(reinterpret_cast<const char *>(&start[6 * 160]), 160));
  EXPECT_EQ(Row(24), std::string(80, ' '));

  M().ClearLogs();
  Print("two");
  EXPECT_EQ(CursorWord(), 2000);
  EXPECT_EQ(AssertionExpressions().size(), 4u);
  EXPECT_EQ(RowBytes(5), std::string(reinterpret_cast<const char *>(&start[7 * 160]), 160));

  M().ClearLogs();
  Print("three");
  EXPECT_TRUE(M().Recorder().Assertions().empty());
  EXPECT_EQ(Row(24), "three" + std::string(75, ' '));
  EXPECT_EQ(RowBytes(5), std::string(reinterpret_cast<const char *>(&start[8 * 160]), 160));
  EXPECT_EQ(CursorWord(), 1925);
}

TEST_F(EarlyVideoTest, StrayCursorFarOffScreenNeverWrapsOntoIt) {
  // Row 256 of a cursor word would read as row 0 if the row were cut to a byte.
  // Each string climbs the cursor to the start of the row above the one it was on.
  const struct {
    uint16_t cursor;
    uint16_t moved;
  } cases[] = {{20560, 20480}, {22407, 22320}, {0xFFFE, 65440}};  // rows 257, 280 col 7, 819 col 14
  for (const auto &c : cases) {
    SCOPED_TRACE(c.cursor);
    Rebuild();
    LabelRows();
    SetCursor(c.cursor);
    const std::vector<uint8_t> before = WindowCopy();
    Print("X\nY");
    EXPECT_EQ(CursorWord(), c.moved);
    for (int row = 0; row < 5; ++row) {
      EXPECT_EQ(RowBytes(row), std::string(reinterpret_cast<const char *>(&before[row * 160]), 160));
    }
    // Scrolled twice (string start and line feed), nothing written.
    EXPECT_EQ(RowBytes(5), std::string(reinterpret_cast<const char *>(&before[7 * 160]), 160));
    EXPECT_EQ(Row(23), std::string(80, ' '));
    EXPECT_EQ(Row(24), std::string(80, ' '));
    EXPECT_EQ(AssertionExpressions().size(), 3u);
  }
}
