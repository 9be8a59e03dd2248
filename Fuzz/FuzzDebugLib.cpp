// DebugPrint and DebugAssert of the module's status-code DebugLib with any level, format, argument list,
// file name, description, print selector and assertion action. Every record that leaves must fit its
// buffer and carry what was given (the format whole, the strings cut only as far as the record needs);
// the simulator's decoder reads each record as a listener would.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include <Library/DebugLib.h>
#include <Pi/PiStatusCode.h>

#include "Simulator/Board/PlatformBoard.h"
#include "Simulator/Core/Machine.h"
#include "Simulator/Devices/Cmos.h"
#include "Simulator/Diagnostics/DiagnosticsDevices.h"
#include "Tests/Support/LinkedModule.h"

namespace {

constexpr size_t kArguments = 28;  // more than the 96-byte area can take
constexpr size_t kHeader = 20;

[[noreturn]] void Fail(const char *what, long detail) {
  std::fprintf(stderr, "fuzz_debug_lib: %s (%ld)\n", what, detail);
  std::abort();
}

sim::Machine &Platform() {
  static sim::Machine *machine = [] {
    sim::MachineConfig config;
    config.record_accesses = false;
    // One machine serves every input, so its clock only grows: a stuck poll is still caught by the
    // spin limit, but the limit on total platform time would end the campaign.
    config.hang_limit_ns = ~0ull;
    return new sim::Machine(test::Linked(config), sim::OnPlatform());
  }();
  return *machine;
}

// The string as the record carries it: NUL-terminated within limit bytes.
std::string Field(const std::vector<uint8_t> &data, size_t offset, size_t limit) {
  if (offset >= data.size()) Fail("record shorter than its strings", static_cast<long>(offset));
  size_t end = offset;
  while (end < data.size() && end - offset < limit && data[end] != 0) ++end;
  if (end == data.size() || end - offset == limit) Fail("record string without its NUL", static_cast<long>(offset));
  return std::string(reinterpret_cast<const char *>(data.data() + offset), end - offset);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider in(data, size);
  sim::Machine &m = Platform();
  m.ClearLogs();

  const uint32_t level = in.ConsumeIntegral<uint32_t>();
  const uint8_t selector = in.ConsumeIntegral<uint8_t>();
  const uint32_t custom_mask = in.ConsumeIntegral<uint32_t>();
  const uint8_t action = in.ConsumeIntegral<uint8_t>();
  const uint32_t line = in.ConsumeIntegral<uint32_t>();
  const uint8_t what = in.ConsumeIntegral<uint8_t>();
  uint32_t a[kArguments];
  for (uint32_t &v : a) v = in.ConsumeIntegral<uint32_t>();
  const std::string file = in.ConsumeRandomLengthString(400);
  const std::string description = in.ConsumeRandomLengthString(400);
  const std::string format = in.ConsumeRemainingBytesAsString();

  m.Memory().WriteNvram(0x275, {selector});
  m.Memory().WriteNvram(0x427, {static_cast<uint8_t>(custom_mask), static_cast<uint8_t>(custom_mask >> 8),
                                static_cast<uint8_t>(custom_mask >> 16), static_cast<uint8_t>(custom_mask >> 24)});
  sim::BoardOf(m).Diagnostics().cmos->SetExtended(sim::Cmos::kAssertActionIndex, action);
  const size_t breakpoints = m.Recorder().Breakpoints().size();

  // Heap copies of exactly their size, so a read past a string is caught.
  std::unique_ptr<char[]> f(new char[file.size() + 1]), d(new char[description.size() + 1]),
      fmt(new char[format.size() + 1]);
  std::memcpy(f.get(), file.c_str(), file.size() + 1);
  std::memcpy(d.get(), description.c_str(), description.size() + 1);
  std::memcpy(fmt.get(), format.c_str(), format.size() + 1);
  const bool assert_path = (what & 1) != 0;
  const bool null_format = (what & 6) == 6;

  sim::Outcome outcome = m.RunModuleCode([&] {
    if (assert_path) {
      DebugAssert(f.get(), line, d.get());
    } else {
      DebugPrint(level, null_format ? nullptr : fmt.get(), a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9],
                 a[10], a[11], a[12], a[13], a[14], a[15], a[16], a[17], a[18], a[19], a[20], a[21], a[22], a[23],
                 a[24], a[25], a[26], a[27]);
    }
  });
  if (outcome.kind == sim::Outcome::hung) Fail("hung", 0);

  bool asserted = false;
  for (const sim::StatusCodeRecord &r : m.Recorder().StatusCodes()) {
    if (r.data.size() < kHeader) Fail("status code without its data header", static_cast<long>(r.data.size()));
    const size_t body = r.data.size() - kHeader;
    if (r.type == EFI_DEBUG_CODE) {
      if (assert_path || null_format) Fail("message reported without a format", 0);
      if (body > 204) Fail("message record over 204 bytes", static_cast<long>(body));
      uint32_t got_level;
      std::memcpy(&got_level, r.data.data() + kHeader, 4);
      if (got_level != level) Fail("message level changed", static_cast<long>(got_level));
      std::string got = Field(r.data, kHeader + 100, body - 100);
      if (got != std::string(format.c_str())) Fail("message format changed", static_cast<long>(got.size()));
    } else if (r.type == (EFI_ERROR_CODE | EFI_ERROR_UNRECOVERED)) {
      asserted = true;
      if (body > 200) Fail("assertion record over 200 bytes", static_cast<long>(body));
      if (!assert_path) continue;  // the library's own assertions (null format, too many arguments)
      uint32_t got_line;
      std::memcpy(&got_line, r.data.data() + kHeader + 20, 4);
      if (got_line != line) Fail("assertion line changed", static_cast<long>(got_line));
      std::string got_file = Field(r.data, kHeader + 32, body - 32);
      std::string got_text = Field(r.data, kHeader + 32 + got_file.size() + 1, body - 32 - got_file.size() - 1);
      if (std::string(file.c_str()).compare(0, got_file.size(), got_file) != 0) Fail("file name not a prefix", 0);
      if (std::string(description.c_str()).compare(0, got_text.size(), got_text) != 0)
        Fail("description not a prefix", 0);
      // Cut only when the whole record would not fit.
      const size_t whole = 32 + std::strlen(file.c_str()) + 1 + std::strlen(description.c_str()) + 1;
      if (whole <= 200 && body != whole) Fail("record cut although it fits", static_cast<long>(body));
      if (whole > 200 && body != 200) Fail("cut record is not 200 bytes", static_cast<long>(body));
    }
  }
  if (assert_path && !asserted) Fail("assertion not reported", 0);
  if (std::strlen(format.c_str()) > 103 && !assert_path && !null_format && asserted)
    Fail("long format raised an assertion", 0);
  if (asserted) {
    const bool dead = outcome.kind == sim::Outcome::dead_loop;
    if ((action == 0 || action == 2) == dead) Fail("assertion action not followed", action);
    if (action == 2 && m.Recorder().Breakpoints().size() != breakpoints + 1) Fail("no breakpoint for action 2", 0);
  }
  return 0;
}
