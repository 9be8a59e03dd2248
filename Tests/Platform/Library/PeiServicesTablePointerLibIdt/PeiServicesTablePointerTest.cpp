// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/PeiServicesTablePointerLib.h>

#include <gtest/gtest.h>

#include <string>

#include "FakePei.h"

namespace {

using namespace platform_test;

TEST(PeiServicesTablePointerTest, ReadsTheCellBelowTheIdtAtEveryCall) {
  TestCpu Cpu;
  FakePei Pei(Cpu);
  ClearDebugRecords();
  EXPECT_EQ(Pei.Pointer(), GetPeiServicesTablePointer());

  // The Foundation may move the table (e.g. after memory arrives): nothing stale may be returned.
  const EFI_PEI_SERVICES *Moved = &Pei.Table();
  // Moved is a second cell holding the same table address, so only the cell's own address tells
  // the two answers apart. A pointer cached by the first call would fail the next check.
  Pei.SetSlot(&Moved);
  EXPECT_EQ(&Moved, GetPeiServicesTablePointer());
  Pei.SetSlot(Pei.Pointer());
  EXPECT_EQ(Pei.Pointer(), GetPeiServicesTablePointer());
  EXPECT_TRUE(DebugAssertions().empty());
}

TEST(PeiServicesTablePointerTest, NullSlotAsserts) {
  TestCpu Cpu;
  FakePei Pei(Cpu);
  Pei.SetSlot(nullptr);
  ClearDebugRecords();
  // The test DebugAssert returns, so the NULL from the slot is handed on to the caller.
  EXPECT_EQ(nullptr, GetPeiServicesTablePointer());
  ASSERT_EQ(1u, DebugAssertions().size());
  EXPECT_EQ("PeiServices != ((void *) 0)",
            std::string(DebugAssertions()[0].Description.begin(), DebugAssertions()[0].Description.end()));
  // File is a plain char pointer; the std::string makes this compare the characters and not the
  // addresses. The name carries no directory.
  EXPECT_EQ(std::string("PeiServicesTablePointer.cpp"), DebugAssertions()[0].File);
}

}  // namespace
