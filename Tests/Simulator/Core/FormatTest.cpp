// Status names, GUID and hex text as reports and traces print them.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <gtest/gtest.h>

#include "Simulator/Core/Format.h"

namespace {

TEST(Format, StatusNamesPrintAndParseBack) {
  const struct {
    EFI_STATUS status;
    const char *name;
  } cases[] = {
      {EFI_SUCCESS, "EFI_SUCCESS"},
      {EFI_DEVICE_ERROR, "EFI_DEVICE_ERROR"},
      {EFI_WARN_STALE_DATA, "EFI_WARN_STALE_DATA"},
      {0x8000FFFFu, "0x8000FFFF"},  // an error without a name
      {0x00000077u, "0x00000077"},  // a warning without one
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sim::StatusName(c.status), c.name);
    // Matches no case, so a parse that reports success without storing a status is caught.
    EFI_STATUS parsed = 0x12345678u;
    // Symbolic names start with E and the hexadecimal fallback with 0. The fallback is for
    // printing only: ParseStatusName must refuse it.
    const bool named = c.name[0] == 'E';
    EXPECT_EQ(sim::ParseStatusName(c.name, &parsed), named);
    if (named) {
      EXPECT_EQ(parsed, c.status);
    }
  }
}

TEST(Format, SendResultNamesARunThatNeverReturned) {
  sim::SendRecord send{1, 0, true, EFI_TIMEOUT, 0, 0, {}};
  EXPECT_EQ(sim::SendResultName(send), "EFI_TIMEOUT");
  // The status is still EFI_TIMEOUT, so this shows that the outcome kind takes precedence over it.
  send.outcome.kind = sim::Outcome::dead_loop;
  EXPECT_EQ(sim::SendResultName(send), "dead loop");
  send.outcome.kind = sim::Outcome::hung;
  EXPECT_EQ(sim::SendResultName(send), "hung");
}

TEST(Format, GuidTextAndHexBytes) {
  constexpr EFI_GUID kGuid = {0x0102A0B0, 0x0C0D, 0xE00F, {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87}};
  // The first two bytes of Data4 form the fourth group and the other six the last.
  EXPECT_EQ(sim::GuidText(kGuid), "0102A0B0-0C0D-E00F-1021-324354657687");
  EFI_GUID other = kGuid;
  EXPECT_TRUE(sim::GuidEqual(kGuid, other));
  // Flips one bit of the very last byte, so a comparison that stops early would still call the two
  // equal.
  other.Data4[7] ^= 1;
  EXPECT_FALSE(sim::GuidEqual(kGuid, other));

  EXPECT_EQ(sim::HexBytes({}), "");
  EXPECT_EQ(sim::HexBytes({0x0A}), "0A");
  // Spaces go between bytes only, and each byte keeps its leading zero.
  EXPECT_EQ(sim::HexBytes({0x02, 0x00, 0xFF}), "02 00 FF");
}

}  // namespace
