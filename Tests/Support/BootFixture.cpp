// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "BootFixture.h"

#include "Simulator/Board/PlatformBoard.h"
#include "Tests/Support/LinkedModule.h"

#include <cstdio>

// Runs every helper against one machine, built on first use from config_ and board_ and kept until
// Rebuild() or TearDown() drops it. Even the helpers that only read go through M(), so calling one
// builds the machine and fixes its configuration before Boot(). A reference taken from M() dangles
// once the machine is dropped.
sim::Machine &BootFixture::M() {
  if (!machine_) machine_ = std::make_unique<sim::Machine>(test::Linked(config_), sim::OnPlatform(board_));
  return *machine_;
}

void BootFixture::Rebuild() { machine_.reset(); }

// GoogleTest calls this before it destroys the fixture, so the machine goes while a derived
// fixture's members still exist.
void BootFixture::TearDown() { machine_.reset(); }

EFI_STATUS BootFixture::Boot() {
  EFI_STATUS status = M().Boot();
  // A failed expectation does not stop the test, so the caller still gets the status.
  EXPECT_EQ(M().LastOutcome().kind, sim::Outcome::completed) << M().LastOutcome().text;
  return status;
}

sim::SendRecord BootFixture::Send(uint16_t type, const std::vector<uint8_t> &data) { return M().Send(type, data); }

sim::SendRecord BootFixture::Send(uint16_t type, const std::string &text) {
  // The length wraps at 16 bits: 65537 characters would be sent as length 1.
  return M().Send(type, static_cast<uint16_t>(text.size()), text.data());
}

sim::SendRecord BootFixture::Send(uint16_t type, uint16_t length, const void *data) {
  return M().Send(type, length, data);
}

std::vector<uint8_t> BootFixture::NvramBytes(uint32_t offset, uint32_t count) {
  return M().Memory().NvramBytes(offset, count);
}

std::vector<uint8_t> BootFixture::CricStatus() { return M().Memory().NvramBytes(0x4FE, 2); }

std::string BootFixture::ScreenRow(int row) { return M().Memory().ScreenRow(row); }

std::string BootFixture::ScreenRowTrimmed(int row) {
  std::string text = M().Memory().ScreenRow(row);
  // In a row of spaces the search gives npos, and adding 1 wraps to 0, so the whole row is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

uint16_t BootFixture::Cursor() { return M().Memory().Vga().cursor; }

std::string BootFixture::SerialText() {
  return std::string(M().Recorder().Serial().begin(), M().Recorder().Serial().end());
}

std::vector<uint32_t> BootFixture::EventValues() {
  std::vector<uint32_t> values;
  for (const auto &code : M().Recorder().StatusCodes())
    if (code.type == 0x80000002u) values.push_back(code.value);
  return values;
}

std::vector<std::string> BootFixture::DebugTexts() {
  std::vector<std::string> texts;
  for (const auto &message : M().Recorder().DebugLog()) texts.push_back(message.text);
  return texts;
}

std::vector<std::string> BootFixture::DebugTexts(uint32_t level_mask) {
  std::vector<std::string> texts;
  // A mask of 0 selects nothing.
  for (const auto &message : M().Recorder().DebugLog())
    if ((message.level & level_mask) != 0) texts.push_back(message.text);
  return texts;
}

std::vector<std::string> BootFixture::AssertionExpressions() {
  std::vector<std::string> expressions;
  for (const auto &assertion : M().Recorder().Assertions()) expressions.push_back(assertion.expression);
  return expressions;
}

std::string BootFixture::Hex(const std::vector<uint8_t> &bytes) { return sim::HexBytes(bytes); }
