// The early console with any bytes, any starting cursor word, any attribute and a screen filled from
// the input. The text window must end exactly as the independent layout model says (so nothing outside
// the cells and the cursor word moves), and the serial echo must be the formatted text.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include <EVideoLibInternal.h>

#include "CursorWord.h"
#include "Simulator/Board/PlatformBoard.h"
#include "Simulator/Core/Machine.h"
#include "Tests/Support/ConsoleModel.h"
#include "Tests/Support/LinkedModule.h"

namespace {

uint8_t *Window() { return reinterpret_cast<uint8_t *>(uintptr_t{sim::kVgaBase}); }

[[noreturn]] void Fail(const char *what, long detail) {
  std::fprintf(stderr, "fuzz_early_video: %s (%ld)\n", what, detail);
  std::abort();
}

sim::Machine &Platform() {
  static sim::Machine *machine = [] {
    sim::MachineConfig config;
    sim::BoardConfig board;
    config.record_accesses = false;
    config.assert_action = 0;  // a refused cell asserts; the console must go on after it
    board.debug_level = 1;
    // One machine serves every input, so its clock only grows: a stuck poll is still caught by the
    // spin limit, but the limit on total platform time would end the campaign.
    config.hang_limit_ns = ~0ull;
    return new sim::Machine(test::Linked(config), sim::OnPlatform(board));
  }();
  return *machine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider in(data, size);
  sim::Machine &m = Platform();
  m.ClearLogs();

  const uint16_t cursor = fuzz::DrawCursorWord(in);
  const uint8_t attribute = in.ConsumeIntegral<uint8_t>();
  const uint8_t mode = in.ConsumeIntegral<uint8_t>();
  // The window: a repeated pattern from the input (a pre-filled screen, stray bytes beyond it), laid into
  // the model first and copied onto the screen once. The model lives for the campaign: a fresh 32 KB of it
  // per input kept the sanitizer busy with its stack.
  std::vector<uint8_t> fill = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 64));
  if (fill.empty()) fill = {0x20, 0x07};
  static rel::ConsoleModel model;
  model.refused_cells = 0;
  model.refused_cursor_stores = 0;
  uint8_t *const laid = model.window.data();
  // Doubling copies of the pattern: a modulo per byte of the 32 KB window cost more than most prints.
  size_t filled = fill.size();
  std::memcpy(laid, fill.data(), filled);
  while (filled < sim::kVgaWindowSize) {
    const size_t more = std::min(filled, sim::kVgaWindowSize - filled);
    std::memcpy(laid + filled, laid, more);
    filled += more;
  }
  model.SetCursor(cursor);
  std::memcpy(Window(), laid, sim::kVgaWindowSize);

  std::string text = in.ConsumeRemainingBytesAsString();
  const bool direct = (mode & 1) != 0;
  // The serial library finds its UART through NVRAM for every register it touches, so an echoed character
  // costs ten written ones: one print in eight echoes.
  const bool echo = (mode & 0x0E) == 0x0E;
  std::string shown;
  if (direct) {
    // Straight to the walk, with no length limit; the NUL ends the string as it would in firmware.
    shown = std::string(text.c_str());
    m.RunModuleCode([&] { WriteStringAtCursor(text.c_str(), attribute); });
  } else {
    shown = std::string(text.c_str()).substr(0, 255);
    m.RunModuleCode([&] { EarlyVideoPrint(echo ? TRUE : FALSE, attribute, "%a", text.c_str()); });
  }
  if (m.LastOutcome().kind != sim::Outcome::completed) Fail("run did not complete", m.LastOutcome().kind);
  model.Write(shown.c_str(), attribute);

  // The whole window against the model, which changes only the text cells and the cursor word: so
  // nothing else on the screen moved either.
  if (std::memcmp(model.window.data(), Window(), model.window.size()) != 0) {
    for (size_t i = 0; i < model.window.size(); ++i)
      if (model.window[i] != Window()[i]) Fail("differs from the layout model at window offset", static_cast<long>(i));
  }
  if (!direct && echo) {
    std::string serial(m.Recorder().Serial().begin(), m.Recorder().Serial().end());
    // The selected UART is COM1 at start; its bytes reach the serial capture as they drain.
    if (serial != shown) Fail("serial echo is not the formatted text", static_cast<long>(serial.size()));
  }
  // What the input recorded is freed with it: an input that ends holding more blocks than it started
  // with is run a second time by the leak check.
  m.ClearLogs();
  return 0;
}
