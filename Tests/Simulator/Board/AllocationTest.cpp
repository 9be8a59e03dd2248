// What a warm machine allocates while module code runs on it: nothing. The fuzz targets run millions of
// sends and prints, and under the sanitizers every allocation costs more than a port access; a record that
// allocates again (a new buffer per status code, a std::function too big for itself) shows here. This
// program replaces the global operator new to count.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <cstdlib>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include <Library/EarlyVideoLib.h>

#include "Simulator/Board/PlatformBoard.h"
#include "Simulator/Core/Machine.h"
#include "Tests/Support/LinkedModule.h"

namespace {

unsigned gNews = 0;

// The calls to operator new that fn makes.
template <typename Fn>
unsigned NewsDuring(Fn &&fn) {
  const unsigned before = gNews;
  fn();
  return gNews - before;
}

}  // namespace

// GCC pairs the replaced operator new with free() below and warns of a mismatch that is not one.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void *operator new(std::size_t size) {
  ++gNews;
  if (void *p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

namespace {

struct SendCase {
  const char *name;
  sim::MpConfig::Ack ack;
  uint16_t type;
  uint16_t length;
};

// A healthy log entry and silent message, and a processor that never clears the handshake: the first
// send times out after its 3,000 polls, the second shows the failure notice on the screen.
const SendCase kSends[] = {
    {"log entry", sim::MpConfig::after_us, 1, 32},
    {"silent message", sim::MpConfig::after_us, 2, 3},
    {"processor never clears", sim::MpConfig::never, 1, 512},
};

TEST(WarmMachine, SendAllocatesNothing) {
  for (const SendCase &c : kSends) {
    SCOPED_TRACE(c.name);
    sim::MachineConfig config;
    config.record_accesses = false;
    sim::BoardConfig board;
    board.mp.ack = c.ack;
    sim::Machine m(test::Linked(config), sim::OnPlatform(board));
    ASSERT_EQ(m.Boot(), EFI_SUCCESS);
    const std::vector<uint8_t> data(c.length, 'x');
    // The warm-up: the records grow to what a send needs, then the cleared ones' buffers are kept.
    for (int i = 0; i < 2; ++i) {
      m.Send(c.type, c.length, data.data());
      m.ClearLogs();
    }
    sim::SendRecord sent;
    EXPECT_EQ(NewsDuring([&] { sent = m.Send(c.type, c.length, data.data()); }), 0u);
    EXPECT_EQ(sent.outcome.kind, sim::Outcome::completed);
    EXPECT_FALSE(m.Recorder().StatusCodes().empty());  // it did report, into reused buffers
  }
}

// The early console with the cursor off the screen: a message and an assertion for every character. The
// long print comes back after a short one and after logs cleared twice (as the console's fuzz target
// clears them before and after each input): the buffers the long one needed are still kept.
TEST(WarmMachine, PrintOffTheScreenAllocatesNothing) {
  sim::MachineConfig config;
  config.record_accesses = false;
  config.assert_action = 0;  // an assertion goes on
  config.cursor = 0x2000;
  sim::Machine m(test::Linked(config), sim::OnPlatform());
  auto print = [](const char *text) { return [text] { EarlyVideoPrint(FALSE, 0x07, "%a", text); }; };
  const auto long_print = print("off the screen, and on for a while");
  for (int i = 0; i < 2; ++i) {
    m.RunModuleCode(long_print);
    m.ClearLogs();
  }
  m.RunModuleCode(print("off"));
  m.ClearLogs();
  m.ClearLogs();
  EXPECT_EQ(NewsDuring([&] { m.RunModuleCode(long_print); }), 0u);
  EXPECT_EQ(m.LastOutcome().kind, sim::Outcome::completed);
  EXPECT_GE(m.Recorder().Assertions().size(), 30u);
}

}  // namespace
