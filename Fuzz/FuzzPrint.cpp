// AsciiVSPrint with any format, any buffer size and any argument values. Every argument is an address in
// a readable arena (its first half from the input, its second half zero, so any string ends), which
// keeps the harness honest for %a, %s and %g while widths and numbers still vary. The output buffer is a
// heap block of exactly BufferSize bytes: one byte more and AddressSanitizer stops the run.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include <Library/PrintLib.h>

namespace {

constexpr uintptr_t kArena = 0x00200000;
constexpr size_t kArenaHalf = 0x10000;
constexpr size_t kMaxFormat = 2048;

[[noreturn]] void Fail(const char *what, long detail) {
  std::fprintf(stderr, "fuzz_print: %s (%ld)\n", what, detail);
  std::abort();
}

uint8_t *Arena() {
  static uint8_t *arena = [] {
    void *want = reinterpret_cast<void *>(kArena);
    void *got = mmap(want, 2 * kArenaHalf, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE,
                     -1, 0);
    if (got != want) Fail("cannot map the argument arena", 0);
    return static_cast<uint8_t *>(got);
  }();
  return arena;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static_assert(sizeof(VA_LIST) == sizeof(char *), "IA32 va_list is a pointer into the argument words");
  FuzzedDataProvider in(data, size);
  uint8_t *arena = Arena();
  const size_t buffer_size = in.ConsumeIntegralInRange<size_t>(0, 300);
  const bool null_buffer = in.ConsumeProbability<float>() < 0.02f;
  std::vector<uint8_t> text = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 256));
  std::memset(arena, 0, kArenaHalf);
  if (!text.empty()) std::memcpy(arena, text.data(), text.size());

  std::string format = in.ConsumeRandomLengthString(kMaxFormat);
  // A format of n characters takes at most n argument words (and two for each 64-bit one it names).
  std::vector<uint32_t> words(2 * format.size() + 4);
  for (uint32_t &w : words) w = static_cast<uint32_t>(kArena + in.ConsumeIntegralInRange<uint32_t>(0, kArenaHalf - 1));

  std::unique_ptr<char[]> out(new char[buffer_size == 0 ? 0 : buffer_size]);
  std::unique_ptr<char[]> fmt(new char[format.size() + 1]);
  std::memcpy(fmt.get(), format.c_str(), format.size() + 1);
  VA_LIST marker = reinterpret_cast<VA_LIST>(words.data());
  const UINTN count = AsciiVSPrint(null_buffer ? nullptr : out.get(), buffer_size, fmt.get(), marker);

  if (null_buffer || buffer_size == 0) {
    if (count != 0) Fail("characters counted without a buffer", static_cast<long>(count));
    return 0;
  }
  if (count >= buffer_size) Fail("count reaches BufferSize", static_cast<long>(count));
  if (out[count] != '\0') Fail("no NUL after the counted characters", static_cast<long>(count));
  if (std::strlen(out.get()) > count) Fail("NUL inside the counted characters", static_cast<long>(count));
  return 0;
}
