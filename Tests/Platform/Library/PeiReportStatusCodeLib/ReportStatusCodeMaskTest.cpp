// Built against the library compiled with a property mask of error codes only.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/ReportStatusCodeLib.h>

#include <gtest/gtest.h>

#include "FakePei.h"

namespace {

using namespace platform_test;

// ReportStatusCodeEx checks the type against the mask before calling the services table, so a
// masked-out type returns EFI_UNSUPPORTED and leaves no record.
TEST(ReportStatusCodeMaskTest, OnlyEnabledTypesReachTheFoundation) {
  TestCpu Cpu;
  FakePei Pei(Cpu);
  EXPECT_FALSE(ReportProgressCodeEnabled());
  EXPECT_TRUE(ReportErrorCodeEnabled());
  EXPECT_FALSE(ReportDebugCodeEnabled());
  EXPECT_EQ(EFI_UNSUPPORTED, ReportStatusCodeEx(EFI_PROGRESS_CODE, 1, 0, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(EFI_UNSUPPORTED, ReportStatusCodeEx(EFI_DEBUG_CODE, 1, 0, nullptr, nullptr, nullptr, 0));
  EXPECT_TRUE(Pei.StatusCodes.empty());
  // EFI_ERROR_MAJOR is a severity in the high bits; the type byte is still 2, so the call passes
  // the mask.
  EXPECT_EQ(EFI_SUCCESS, ReportStatusCodeEx(EFI_ERROR_CODE | EFI_ERROR_MAJOR, 1, 0, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(1u, Pei.StatusCodes.size());
}

}  // namespace
