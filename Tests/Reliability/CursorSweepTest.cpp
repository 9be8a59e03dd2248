// The failure notice printed from every one of the 65,536 starting cursor words, over a screen of
// arbitrary bytes: video memory must end exactly as the independent layout model says, so nothing
// outside the text cells and the cursor word changes and the cursor ends where the rules put it; the
// serial echo is the text whatever the screen did. Blocks of cursor words run as separate tests.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <EVideoLibInternal.h>

#include "Simulator/Board/PlatformBoard.h"
#include "Simulator/Core/Machine.h"
#include "Tests/Support/ConsoleModel.h"
#include "Tests/Reliability/Support/Invariants.h"
#include "Tests/Support/LinkedModule.h"

namespace {

constexpr char kNotice[] =
    "300-IMPORTANT: Unable to log an entry to the Keldane (KEL).\n"
    "Action:  Remove power.  If issue persists, update Kerrin FW. If issue still\n"
    "persists, call Ostrel service.\n";
constexpr uint32_t kBlock = 4096;

uint8_t *Window() { return reinterpret_cast<uint8_t *>(uintptr_t{sim::kVgaBase}); }

class CursorSweepTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(CursorSweepTest, NoticeLandsWhereTheLayoutRulesSayAndNowhereElse) {
  sim::MachineConfig config;
  config.record_accesses = false;
  config.debug_print_mask = 0;  // the refused cells' messages are dropped ...
  config.assert_action = 0;     // ... and their assertions go on
  sim::Machine m(test::Linked(config), sim::OnPlatform());

  std::mt19937 rng(0x5EEDu + GetParam());
  std::vector<uint8_t> screen(sim::kVgaWindowSize);
  for (uint8_t &b : screen) b = static_cast<uint8_t>(rng());

  uint32_t mismatches = 0;
  for (uint32_t cursor = GetParam() * kBlock; cursor < (GetParam() + 1) * kBlock; ++cursor) {
    std::memcpy(Window(), screen.data(), screen.size());
    Window()[rel::kCursorWord.begin] = static_cast<uint8_t>(cursor);
    Window()[rel::kCursorWord.begin + 1] = static_cast<uint8_t>(cursor >> 8);
    rel::ConsoleModel model;
    std::memcpy(model.window.data(), Window(), model.window.size());
    const std::vector<uint8_t> before(Window(), Window() + sim::kVgaWindowSize);

    m.ClearLogs();
    sim::Outcome outcome = m.RunModuleCode([] { EarlyVideoPrint(TRUE, 0x07, "%a", kNotice); });
    model.Write(kNotice, 0x07);

    const long outside = rel::FirstChangeOutside(before.data(), Window(), sim::kVgaWindowSize,
                                                 {rel::kTextCells, rel::kCursorWord});
    const bool same = std::memcmp(model.window.data(), Window(), model.window.size()) == 0;
    const std::string serial(m.Recorder().Serial().begin(), m.Recorder().Serial().end());
    if (outcome.kind == sim::Outcome::completed && outside < 0 && same && serial == kNotice) continue;
    if (++mismatches > 5) continue;
    const uint16_t got = static_cast<uint16_t>(Window()[rel::kCursorWord.begin] | Window()[rel::kCursorWord.begin + 1]
                                                                                      << 8);
    ADD_FAILURE() << "cursor word " << cursor << ": " << outcome.text << ", first change outside the cells at "
                  << outside << ", cursor " << got << " (model " << model.Cursor() << "), screen "
                  << (same ? "as" : "unlike") << " the model, serial " << (serial == kNotice ? "ok" : serial);
  }
  EXPECT_EQ(mismatches, 0u);
}

INSTANTIATE_TEST_SUITE_P(AllCursorWords, CursorSweepTest, ::testing::Range<uint32_t>(0, 0x10000 / kBlock));

}  // namespace
