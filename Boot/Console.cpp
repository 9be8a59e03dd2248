// The boot log on QEMU's debug console, and the few C helpers the compiler may call.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Boot.h"

#include <Kit/DebugLog.h>

// Renders records one character at a time to an I/O port, with no buffer and no state kept between
// calls. Log walks the format and hands arguments to small writers that all end in Put. Exit logs
// its record before it stops the machine.
extern "C" void *memcpy(void *d, const void *s, unsigned n) {
  auto *dp = static_cast<UINT8 *>(d);
  auto *sp = static_cast<const UINT8 *>(s);
  while (n--) *dp++ = *sp++;
  return d;
}

extern "C" void *memset(void *d, int c, unsigned n) {
  auto *dp = static_cast<UINT8 *>(d);
  while (n--) *dp++ = static_cast<UINT8>(c);
  return d;
}

namespace boot {

void Log(const char *Format, ...) {
  VA_LIST args;
  VA_START(args, Format);
  kit::LogVPrint(kDebugPort, Format, args);
  VA_END(args);
}

void LogGuid(const EFI_GUID *g) { kit::LogGuid(kDebugPort, g, FALSE); }

void Exit(UINT8 Code) {
  Log("exit %u\n", Code);
  kit::Out8(kExitPort, Code);
  for (;;) __asm__ volatile("cli; hlt");
}

}  // namespace boot
