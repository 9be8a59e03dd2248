// A fixture that boots the module on a configured simulated platform. Set up config_ (in SetUp or at
// the start of a test) before the first call that needs the machine; the machine is built lazily.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef TESTS_SUPPORT_BOOT_FIXTURE_H_
#define TESTS_SUPPORT_BOOT_FIXTURE_H_

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Simulator/Board/PlatformBoard.h"
#include "Simulator/Core/Machine.h"

class BootFixture : public ::testing::Test {
 protected:
  // The platform of the next machine; changing it after the machine exists has no effect.
  sim::MachineConfig config_;
  sim::BoardConfig board_;

  sim::Machine &M();  // builds the machine from config_ on first use
  void Rebuild();     // drops the machine; the next M() builds a fresh one (a new boot)

  EFI_STATUS Boot();  // dispatches the module; expects the run to complete
  sim::SendRecord Send(uint16_t type, const std::vector<uint8_t> &data);
  sim::SendRecord Send(uint16_t type, const std::string &text);
  sim::SendRecord Send(uint16_t type, uint16_t length, const void *data);  // data may be null

  std::vector<uint8_t> NvramBytes(uint32_t offset, uint32_t count);
  std::vector<uint8_t> CricStatus();  // the two bytes at 0x4FE in NVRAM order
  std::string ScreenRow(int row);     // 80 characters
  std::string ScreenRowTrimmed(int row);
  uint16_t Cursor();
  std::string SerialText();

  // Status code values of type 0x80000002 (the platform error events), in order.
  std::vector<uint32_t> EventValues();
  std::vector<std::string> DebugTexts();
  std::vector<std::string> DebugTexts(uint32_t level_mask);  // messages whose level shares a bit
  std::vector<std::string> AssertionExpressions();

  // Hex bytes "02 00 41" for readable failure output.
  static std::string Hex(const std::vector<uint8_t> &bytes);

  void TearDown() override;

 private:
  std::unique_ptr<sim::Machine> machine_;
};

#endif
