// Fault rules on their own: which call of a point a rule matches, and counts kept per point.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <gtest/gtest.h>

#include "Simulator/Core/Faults.h"

namespace {

using sim::FaultPoint;

// The status each of the first four GpoRead calls gets, for a set of rules (0: no rule matched).
std::vector<EFI_STATUS> FirstFourGpoReads(std::vector<sim::FaultRule> rules) {
  sim::FaultRules faults(std::move(rules));
  std::vector<EFI_STATUS> got;
  for (int i = 0; i < 4; ++i) {
    faults.Check(FaultPoint::kGpoWrite);  // another point's calls do not count here
    const sim::FaultRule *f = faults.Check(FaultPoint::kGpoRead);
    got.push_back(f != nullptr ? f->status : 0);
  }
  return got;
}

TEST(FaultRules, MatchTheNthCallOfTheirPointOrEveryCall) {
  constexpr EFI_STATUS kDev = EFI_DEVICE_ERROR, kTimeout = EFI_TIMEOUT;
  struct Case {
    const char *name;
    std::vector<sim::FaultRule> rules;
    std::vector<EFI_STATUS> expected;
  } cases[] = {
      {"none", {}, {0, 0, 0, 0}},
      {"every call", {{"GpoRead", 0, kDev}}, {kDev, kDev, kDev, kDev}},
      {"the second", {{"GpoRead", 2, kDev}}, {0, kDev, 0, 0}},
      {"another point", {{"NvramRead", 0, kDev}}, {0, 0, 0, 0}},
      {"the first listed wins", {{"GpoRead", 3, kTimeout}, {"GpoRead", 0, kDev}}, {kDev, kDev, kTimeout, kDev}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FirstFourGpoReads(c.rules), c.expected);
  }
}

TEST(FaultRules, CountsGoOnWhenTheRulesChange) {
  sim::FaultRules faults;
  EXPECT_EQ(faults.Check(FaultPoint::kNvramRead), nullptr);
  EXPECT_EQ(faults.Check(FaultPoint::kNvramRead), nullptr);
  faults.Rules().push_back({"NvramRead", 3, EFI_NOT_READY});
  const sim::FaultRule *third = faults.Check(FaultPoint::kNvramRead);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->status, EFI_NOT_READY);
  EXPECT_EQ(faults.Calls(FaultPoint::kNvramRead), 3u);
  EXPECT_EQ(faults.Calls(FaultPoint::kNvramWriteRepeat), 0u);
}

}  // namespace
