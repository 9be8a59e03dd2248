// CricSend on a booted simulated platform: the platform's configuration, the management processor's
// behaviour, injected service faults and the sends themselves all come from the input. After every
// send: the run completed (or stopped in the assertion dead loop the CMOS byte asked for), NVRAM and
// video memory changed only where the module may write, a refused argument touched nothing, and a
// success was only reported once the handshake line had been raised.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "CursorWord.h"
#include "Simulator/Board/PlatformBoard.h"
#include "Simulator/Core/Machine.h"
#include "Tests/Reliability/Support/Invariants.h"
#include "Tests/Support/LinkedModule.h"

namespace {

constexpr EFI_STATUS kStatuses[] = {
    EFI_DEVICE_ERROR,    EFI_NOT_FOUND, EFI_INVALID_PARAMETER, EFI_OUT_OF_RESOURCES,   EFI_UNSUPPORTED,
    EFI_NOT_READY,       EFI_TIMEOUT,   EFI_NOT_AVAILABLE_YET, EFI_WARN_UNKNOWN_GLYPH, EFI_WARN_BUFFER_TOO_SMALL,
    EFI_WARN_STALE_DATA, EFI_SUCCESS};
constexpr sim::NvramDevice::Mode kWindows[] = {sim::NvramDevice::Mode::kMmio, sim::NvramDevice::Mode::kMmioNoAnswer,
                                               sim::NvramDevice::Mode::kAbsent};

[[noreturn]] void Fail(const char *what, long detail) {
  std::fprintf(stderr, "fuzz_cric_send: %s (%ld)\n", what, detail);
  std::abort();
}

// The machine and its board as the input draws them.
struct Platform {
  sim::MachineConfig config;
  sim::BoardConfig board;
};

Platform DrawPlatform(FuzzedDataProvider &in) {
  Platform drawn;
  sim::MachineConfig &config = drawn.config;
  sim::BoardConfig &board = drawn.board;
  config.record_accesses = false;
  const uint8_t ppis = in.ConsumeIntegral<uint8_t>();
  // Mostly present: a missing PPI ends most inputs early.
  board.nvram_ppi = (ppis & 0x07) != 0;
  board.scan_chain_ppi = (ppis & 0x38) != 0;
  board.pcd_ppi = (ppis & 0x40) == 0;
  board.generic_bmc_notice = in.ConsumeBool();
  board.nvram_window = kWindows[in.ConsumeIntegralInRange<size_t>(0, 2)];
  board.uart = in.ConsumeIntegralInRange<uint8_t>(0, 4);
  board.debug_level = in.ConsumeIntegral<uint8_t>();
  const uint8_t action = in.ConsumeIntegralInRange<uint8_t>(0, 3);
  config.assert_action = action == 3 ? 0xFF : action;
  config.cursor = fuzz::DrawCursorWord(in);
  // A processor that never clears the GPO, or clears it around the last of the send's 3,000 polls, makes
  // a send poll for the whole 6-second wait, a hundred times the cost of any other input: each is one
  // selector value of 256.
  constexpr uint32_t kPollsAroundTheLimit = 3000 - 3;
  const uint8_t ack = in.ConsumeIntegral<uint8_t>();
  board.mp.ack = ack % 4 == 0 ? sim::MpConfig::after_us : sim::MpConfig::after_reads;
  if (ack == 0xFF) board.mp.ack = sim::MpConfig::never;
  board.mp.ack_after_us = in.ConsumeIntegralInRange<uint64_t>(0, 8000);
  board.mp.ack_after_reads = in.ConsumeIntegralInRange<uint32_t>(0, 6);
  if (ack == 0xFE) board.mp.ack_after_reads += kPollsAroundTheLimit;
  board.mp.fail_read_at = in.ConsumeIntegralInRange<uint32_t>(0, 8);
  board.mp.fail_read_status = kStatuses[in.ConsumeIntegralInRange<size_t>(0, std::size(kStatuses) - 1)];
  const size_t faults = in.ConsumeIntegralInRange<size_t>(0, 3);
  for (size_t i = 0; i < faults; ++i) {
    sim::FaultRule rule;
    rule.call = sim::kFaultPoints[in.ConsumeIntegralInRange<size_t>(0, sim::kFaultPointCount - 1)].point;
    rule.nth = in.ConsumeIntegralInRange<uint32_t>(0, 12);
    rule.status = kStatuses[in.ConsumeIntegralInRange<size_t>(0, std::size(kStatuses) - 1)];
    rule.after_work = in.ConsumeBool();
    config.faults.push_back(rule);
  }
  return drawn;
}

// What one healthy boot and send teach a clock about the module's delay loops, learned once: every input
// starts from the same hints, so an input still runs the same way alone as in the campaign.
const std::vector<sim::SpinHint> &DelayHints() {
  static const std::vector<sim::SpinHint> hints = [] {
    sim::MachineConfig config;
    config.record_accesses = false;
    sim::Machine first(test::Linked(config), sim::OnPlatform());
    first.Boot();
    first.Send(1, std::vector<uint8_t>{'P'});
    return first.Clock().SpinHints();
  }();
  return hints;
}

bool RaisedDuring(const sim::Machine &m, size_t first_call) {
  const auto &calls = sim::BoardOf(m).Calls().ScanChainCalls();
  for (size_t i = first_call; i < calls.size(); ++i)
    if (calls[i].op == "GpoWrite" && calls[i].value == 1 && !EFI_ERROR(calls[i].status)) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider in(data, size);
  Platform drawn = DrawPlatform(in);
  sim::MachineConfig &config = drawn.config;
  const sim::BoardConfig &board = drawn.board;
  config.spin_hints = DelayHints();
  const bool clean_platform = config.faults.empty() && board.mp.fail_read_at == 0 && board.nvram_ppi &&
                              board.scan_chain_ppi && board.pcd_ppi && config.assert_action == 0;
  const uint32_t assert_action = config.assert_action;
  // The machine takes the drawn configuration whole, and lives in storage kept for the campaign; it goes
  // with the input, so an input ends holding what it started with.
  static std::optional<sim::Machine> machine;
  machine.emplace(test::Linked(std::move(config)), sim::OnPlatform(board));
  sim::Machine &m = *machine;
  struct Gone {
    std::optional<sim::Machine> &machine;
    ~Gone() { machine.reset(); }
  } gone{machine};

  // The snapshots live for the whole campaign: a fresh 768 KB block per input cost more than the input.
  // Of the store only the part below the written end can differ (every write the module makes goes
  // through the platform, which tracks it); past it, both sides are zero. Copying and comparing all of
  // it took half the time of a cheap input.
  static uint8_t nvram_before[sim::kNvramSize];
  static uint8_t vga_before[sim::kVgaWindowSize];
  const sim::Machine &view = m;
  const uint32_t set_up_end = view.Memory().NvramWrittenEnd();
  std::memcpy(nvram_before, view.Memory().Nvram(), set_up_end);
  std::memcpy(vga_before, reinterpret_cast<const void *>(uintptr_t{sim::kVgaBase}), sim::kVgaWindowSize);

  m.Boot();
  if (m.LastOutcome().kind == sim::Outcome::hung) Fail("entry hung", 0);

  const size_t sends = in.ConsumeIntegralInRange<size_t>(1, 3);
  for (size_t s = 0; s < sends && m.LastOutcome().kind == sim::Outcome::completed; ++s) {
    const uint8_t shape = in.ConsumeIntegral<uint8_t>();
    uint16_t type = (shape & 0x03) == 0 ? in.ConsumeIntegral<uint16_t>() : static_cast<uint16_t>(1 + (shape & 1));
    uint16_t length = (shape & 0x0C) == 0 ? in.ConsumeIntegral<uint16_t>()
                                          : in.ConsumeIntegralInRange<uint16_t>(0, 512);
    const bool null_data = (shape & 0x70) == 0x70;
    // Exactly the bytes the caller owns, so a read beyond them is caught; none when Length is refused.
    const size_t owned = length <= 512 ? length : 0;
    // Kept for the campaign, as the snapshots below are: only the caller's buffer is a block of its own.
    static std::vector<uint8_t> bytes;
    bytes.assign(owned, 0);
    if (owned != 0) in.ConsumeData(bytes.data(), owned);
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[owned]);
    if (owned != 0) std::memcpy(buffer.get(), bytes.data(), owned);

    static uint8_t cric_before[rel::kCricRegion.end - rel::kCricRegion.begin];
    std::memcpy(cric_before, view.Memory().Nvram() + rel::kCricRegion.begin, sizeof(cric_before));
    const size_t scan_before = sim::BoardOf(m).Calls().ScanChainCalls().size();
    const size_t mp_before = sim::BoardOf(m).Calls().MpReceived().size();
    sim::SendRecord r = m.Send(type, length, null_data ? nullptr : buffer.get());

    if (r.outcome.kind == sim::Outcome::hung) Fail("send hung", static_cast<long>(s));
    // Only an assertion action other than 0 (go on) and 2 (breakpoint, go on) may stop in the dead loop.
    if (r.outcome.kind == sim::Outcome::dead_loop && (assert_action == 0 || assert_action == 2))
      Fail("dead loop although the assertion action goes on", static_cast<long>(s));
    if (!r.located || r.outcome.kind != sim::Outcome::completed) continue;

    const bool refused = length > 512 || null_data || (type != 1 && type != 2);
    if (refused) {
      if (r.status != EFI_UNSUPPORTED) Fail("refused argument not EFI_UNSUPPORTED", static_cast<long>(r.status));
      if (std::memcmp(view.Memory().Nvram() + rel::kCricRegion.begin, cric_before, sizeof(cric_before)) != 0)
        Fail("refused argument changed NVRAM", 0);
      if (sim::BoardOf(m).Calls().ScanChainCalls().size() != scan_before) Fail("refused argument touched the GPO", 0);
      continue;
    }
    if (r.status == EFI_SUCCESS && !RaisedDuring(m, scan_before)) Fail("success without a raised GPO", 0);
    if (clean_platform && r.status == EFI_SUCCESS && sim::BoardOf(m).Calls().MpReceived().size() == mp_before + 1) {
      const sim::MpMessage &got = sim::BoardOf(m).Calls().MpReceived().back();
      if (got.type != type || got.length != length || got.data != bytes || got.malformed)
        Fail("the processor took another message than the one sent", 0);
    }
  }

  const uint32_t written_end = view.Memory().NvramWrittenEnd();
  std::memset(nvram_before + set_up_end, 0, written_end - set_up_end);
  long at = rel::FirstChangeOutside(nvram_before, view.Memory().Nvram(), written_end,
                                    {rel::kProbeDword, rel::kCricRegion});
  if (at >= 0) Fail("NVRAM changed outside the CRIC region and the probe dword", at);
  at = rel::FirstChangeOutside(vga_before, reinterpret_cast<const uint8_t *>(uintptr_t{sim::kVgaBase}),
                               sim::kVgaWindowSize, {rel::kTextCells, rel::kCursorWord});
  if (at >= 0) Fail("video memory changed outside the text cells and the cursor word", at);
  return 0;
}
