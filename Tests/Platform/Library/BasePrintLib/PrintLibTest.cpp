// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/PrintLib.h>
#include <LogKel/StatusSymbols.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr EFI_GUID kGuid = {0x335984bd, 0xe805, 0x409a, {0xb8, 0xf8, 0xd2, 0x7e, 0xce, 0x5f, 0xf7, 0xa6}};
constexpr CHAR16 kWide[] = {'W', 'i', 'd', 'e', 0x4100 | 'x', 0};

template <typename... Args>
std::string Format(const char *FormatString, Args... Arguments) {
  char Buffer[256];
  UINTN Count = AsciiSPrint(Buffer, sizeof(Buffer), FormatString, Arguments...);
  EXPECT_EQ(Count, std::strlen(Buffer)) << FormatString;
  return std::string(Buffer);
}

struct Case {
  std::string Expected;
  std::string Actual;
};

TEST(PrintLibTest, Conversions) {
  const Case Cases[] = {
      // A line feed of the format goes out as CR LF, LF CR and CR LF as one CR LF, as EDK II's PrintLib
      // writes them; a lone CR stays, and line feeds inside an argument stay as they are.
      {"plain text\r\n", Format("plain text\n")},
      {"a\r\nb\r\nc\r\nd\re", Format("a\n\rb\r\nc\nd\re")},
      {"x\ny", Format("%a", "x\ny")},
      {"[abc] [   abc] [abc   ] [ab]", Format("[%a] [%6a] [%-6a] [%.2a]", "abc", "abc", "abc", "abc")},
      {"<null string>|<null string>", Format("%a|%s", (const char *)nullptr, (const CHAR16 *)nullptr)},
      {"Widex", Format("%s", kWide)},  // CHAR16 shown by its low bytes
      {"Z|  Z", Format("%c|%3c", 'Z', (CHAR16)'Z')},
      {"-42 42 0 2147483647 -2147483648", Format("%d %i %d %d %d", -42, 42, 0, 2147483647, (INT32)0x80000000)},
      {"4294967295 3000000000", Format("%u %u", 0xFFFFFFFFu, 3000000000u)},
      {"  -42|-42  |-0042|+42| 42|00042", Format("%5d|%-5d|%05d|%+d|% d|%.5d", -42, -42, -42, 42, 42, 42)},
      {"1,234,567|-1,000|999", Format("%,d|%,d|%,d", 1234567, -1000, 999)},
      {"abc|ABC|00abc|0000ABC|  abc|abc  ",
       Format("%x|%X|%05x|%7X|%5x|%-5x", 0xabcu, 0xABCu, 0xabcu, 0xABCu, 0xabcu, 0xabcu)},
      {"deadbeef|DEADBEEF", Format("%x|%X", 0xDEADBEEFu, 0xDEADBEEFu)},
      {"00001234|DEADBEEF", Format("%p|%p", (void *)0x1234, (void *)0xDEADBEEF)},
      {"335984bd-e805-409a-b8f8-d27ece5ff7a6|<null guid>", Format("%g|%g", &kGuid, (const EFI_GUID *)nullptr)},
      // 64-bit values need 'l'; the argument after them must still line up.
      {"123456789abcdef0 18446744073709551615 -9000000000 next",
       Format("%lx %lu %ld %a", 0x123456789abcdef0ull, 0xFFFFFFFFFFFFFFFFull, -9000000000ll, "next")},
      {"-9223372036854775808 FFFFFFFFFFFFFFFF", Format("%Ld %LX", (INT64)0x8000000000000000ull, ~0ull)},
      {"[   42] [42   ] [ab   ]", Format("[%*d] [%*d] [%-*.*a]", 5, 42, -5, 42, 5, 2, "abcdef")},
      {"100% done|%", Format("100%% done|%%")},
      {"q|", Format("%q|%")},  // an unknown conversion shows its character; a trailing % shows nothing
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(C.Expected, C.Actual);
  }
}

TEST(PrintLibTest, StatusNames) {
  const Case Cases[] = {
      {"Success", Format("%r", EFI_SUCCESS)},
      {"Invalid Parameter", Format("%r", EFI_INVALID_PARAMETER)},
      {"Unsupported", Format("%r", EFI_UNSUPPORTED)},
      {"Not Ready", Format("%r", EFI_NOT_READY)},
      {"Device Error", Format("%r", EFI_DEVICE_ERROR)},
      {"Out of Resources", Format("%r", EFI_OUT_OF_RESOURCES)},
      {"Not Found", Format("%r", EFI_NOT_FOUND)},
      // EDK II 2022.11's spelling, as a firmware listener prints it.
      {"Time out", Format("%r", EFI_TIMEOUT)},
      {"Aborted", Format("%r", EFI_ABORTED)},
      {"Incompatible Version", Format("%r", EFI_INCOMPATIBLE_VERSION)},
      {"Compromised Data", Format("%r", EFI_COMPROMISED_DATA)},
      {"Warning Unknown Glyph", Format("%r", EFI_WARN_UNKNOWN_GLYPH)},
      {"Warning Stale Data", Format("%r", EFI_WARN_STALE_DATA)},
      // Codes newer than the table show in hex.
      {"00000006", Format("%r", EFI_WARN_FILE_SYSTEM)},
      {"80000023", Format("%r", EFI_HTTP_ERROR)},
      // Around the unassigned errors 29 and 30, where the names must not slip by one.
      {"End of Media", Format("%r", EFI_END_OF_MEDIA)},
      {"Reserved (30)", Format("%r", (EFI_STATUS)0x8000001Eu)},
      {"End of File", Format("%r", EFI_END_OF_FILE)},
      {"80000022", Format("%r", (EFI_STATUS)0x80000022u)},
      {"80000000", Format("%r", (EFI_STATUS)0x80000000u)},
      {"00000008", Format("%r", (EFI_STATUS)8)},
      // Values the table does not name show their bits, the error bit included.
      {"80000063", Format("%r", (EFI_STATUS)0x80000063u)},
      {"0000001D", Format("%r", (EFI_STATUS)29)},
      {"A0000002", Format("%r", EFI_NOT_AVAILABLE_YET)},
      {"Failed, Status Device Error\r\n", Format("%a Failed, Status %r\n", "", EFI_DEVICE_ERROR).substr(1)},
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(C.Expected, C.Actual);
  }
}

TEST(PrintLibTest, StatusSymbolsRoundTrip) {
  for (const EFI_STATUS_NAME &Entry : gEfiStatusNames) {
    EFI_STATUS Parsed = 0x12345678;
    ASSERT_TRUE(EfiStatusFromSymbol(Entry.Symbol, &Parsed)) << Entry.Symbol;
    EXPECT_EQ(Entry.Status, Parsed) << Entry.Symbol;
    EXPECT_STREQ(Entry.Symbol, EfiStatusSymbol(Entry.Status));
  }
  EFI_STATUS Untouched = 7;
  EXPECT_FALSE(EfiStatusFromSymbol("EFI_NOT_READ", &Untouched));
  EXPECT_FALSE(EfiStatusFromSymbol("EFI_NOT_READYX", &Untouched));
  EXPECT_FALSE(EfiStatusFromSymbol("Not Ready", &Untouched));
  EXPECT_FALSE(EfiStatusFromSymbol(nullptr, &Untouched));
  EXPECT_EQ(7u, Untouched);
  EXPECT_EQ(nullptr, EfiStatusSymbol(0x80000063u));
}

// Every buffer size from 0 up: the text is cut after BufferSize - 1 characters, NUL-terminated,
// and nothing past BufferSize is touched.
TEST(PrintLibTest, TruncatesAtEveryBufferSize) {
  const char *FormatString = "%a: %r at %08x, %-6d|%g|%,ld%%";
  char Reference[256];
  UINTN Full = AsciiSPrint(Reference, sizeof(Reference), FormatString, "QorReadNvram", EFI_DEVICE_ERROR, 0x4FEu, -7,
                           &kGuid, 12345678901ll);
  ASSERT_EQ(std::string(
                "QorReadNvram: Device Error at 000004fe, -7    |335984bd-e805-409a-b8f8-d27ece5ff7a6|12,345,678,901%"),
            std::string(Reference));

  constexpr UINTN kGuard = 16;
  for (UINTN Size = 0; Size <= Full + 2; Size++) {
    std::vector<char> Buffer(Size + kGuard, '\x5A');
    UINTN Count = AsciiSPrint(Buffer.data(), Size, FormatString, "QorReadNvram", EFI_DEVICE_ERROR, 0x4FEu, -7, &kGuid,
                              12345678901ll);
    UINTN Stored = Size == 0 ? 0 : std::min<UINTN>(Size - 1, Full);
    EXPECT_EQ(Stored, Count) << "size " << Size;
    EXPECT_EQ(0, std::memcmp(Buffer.data(), Reference, Stored)) << "size " << Size;
    if (Size > 0) {
      EXPECT_EQ('\0', Buffer[Stored]) << "size " << Size;
    }
    for (UINTN Index = std::max<UINTN>(Size, Stored + (Size > 0 ? 1 : 0)); Index < Buffer.size(); Index++) {
      ASSERT_EQ('\x5A', Buffer[Index]) << "size " << Size << " byte " << Index;
    }
  }
}

TEST(PrintLibTest, HugeWidthStopsAtTheBufferEnd) {
  char Buffer[8 + 4];
  std::memset(Buffer, 0x5A, sizeof(Buffer));
  EXPECT_EQ(7u, AsciiSPrint(Buffer, 8, "%*d", 0x7FFFFFFF, 1));
  EXPECT_EQ(std::string(7, ' '), std::string(Buffer));
  EXPECT_EQ('\x5A', Buffer[8]);
}

}  // namespace
