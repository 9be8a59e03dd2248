// The NVRAM store of a finished machine is handed to the next one: whatever wrote it, and however, the
// next machine must find it all zeros.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/IoLib.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "Simulator/Board/PlatformBoard.h"
#include "Tests/Support/LinkedModule.h"
#include "SimTestUtil.h"

namespace {

// Where the writers below put their bytes; a new machine writes none of these at start.
constexpr uint32_t kWritten[][2] = {{0x9000, 3}, {0x4FE, 0x302}, {0xBFFF0, 4}, {0xA0005, 1}, {sim::kNvramSize - 1, 1}};

bool WrittenPlacesZero(const sim::Machine &m) {
  for (const auto &[offset, count] : kWritten) {
    const uint8_t *at = m.Memory().Nvram() + offset;
    if (!std::all_of(at, at + count, [](uint8_t b) { return b == 0; })) return false;
  }
  return true;
}

TEST(NvramStore, ComesBackZeroedWhateverWroteIt) {
  struct Case {
    const char *writer;
    std::function<void(sim::Machine &)> write;
  } cases[] = {
      {"initial bytes", [](sim::Machine &) {}},  // the config below
      {"the module through the NVRAM PPI", [](sim::Machine &m) { m.Boot(); }},
      {"an MMIO store into the window",
       [](sim::Machine &m) { RunOk(m, [&] { MmioWrite32(m.Memory().NvramAddress() + 0xBFFF0, 0x12345678u); }); }},
      {"the Super I/O window",
       [](sim::Machine &m) {
         RunOk(m, [&] {
           auto set = [](uint8_t reg, uint8_t value) {
             IoWrite8(0x2E, reg);
             IoWrite8(0x2F, value);
           };
           set(0x07, 0x0B);  // the NVRAM logical device
           set(0xA6, 0x00);  // page 0x5000: offsets 0xA0000..0xA001F
           set(0xA7, 0x50);
           set(0x85, 0xA5);  // offset 0xA0005
         });
       }},
      {"a pointer from Nvram()", [](sim::Machine &m) { m.Memory().Nvram()[sim::kNvramSize - 1] = 0x5A; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.writer);
    {
      sim::MachineConfig config;
      sim::BoardConfig board;
      config.nvram[0x9000] = {1, 2, 3};
      board.debug_level = 3;  // selector bytes written at start
      sim::Machine m(test::Linked(config), sim::OnPlatform(board));
      c.write(m);
      EXPECT_FALSE(WrittenPlacesZero(std::as_const(m)));
    }
    // Stores are reused newest first; two machines cover any order of the pool.
    sim::Machine next(test::Linked(), sim::OnPlatform());
    sim::Machine after_next(test::Linked(), sim::OnPlatform());
    EXPECT_TRUE(WrittenPlacesZero(std::as_const(next)));
    EXPECT_TRUE(WrittenPlacesZero(std::as_const(after_next)));
  }
}

}  // namespace
