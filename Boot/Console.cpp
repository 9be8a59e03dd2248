// The boot log on QEMU's debug console, and the few C helpers the compiler may call.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Boot.h"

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
namespace {

void Put(char c) { Out8(kDebugPort, static_cast<UINT8>(c)); }
void PutString(const char *s) {
  if (s == nullptr) s = "(null)";
  while (*s) Put(*s++);
}
// Digits come out lowest first, so they are stored and then printed backwards: 0x2a at width 4
// stores 'a' and '2', then prints "00" and "2a".
void PutUnsigned(UINT32 v, UINT32 base, int width) {
  char digits[12];
  int n = 0;
  do {
    UINT32 d = v % base;
    digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
    v /= base;
  } while (v != 0);
  while (width-- > n) Put('0');
  while (n) Put(digits[--n]);
}

}  // namespace

// %s %c %u %d %x with an optional zero-padded width (%08x); enough for the harness's records.
void Log(const char *Format, ...) {
  VA_LIST args;
  VA_START(args, Format);
  for (const char *p = Format; *p; ++p) {
    if (*p != '%') {
      Put(*p);
      continue;
    }
    int width = 0;
    while (p[1] >= '0' && p[1] <= '9') width = width * 10 + (*++p - '0');
    switch (*++p) {
      case 's': PutString(VA_ARG(args, const char *)); break;
      case 'c': Put(static_cast<char>(VA_ARG(args, int))); break;
      case 'u': PutUnsigned(VA_ARG(args, UINT32), 10, width); break;
      case 'd': {
        INT32 v = VA_ARG(args, INT32);
        if (v < 0) Put('-');
        // Negating in unsigned arithmetic keeps the lowest INT32 defined: it prints 2147483648
        // after the sign.
        PutUnsigned(v < 0 ? 0u - static_cast<UINT32>(v) : static_cast<UINT32>(v), 10, width);
        break;
      }
      case 'x': PutUnsigned(VA_ARG(args, UINT32), 16, width); break;
      // Steps back one character, so the loop's increment lands on the terminator instead of
      // passing it.
      case '\0': --p; break;
      default: Put(*p); break;
    }
  }
  VA_END(args);
}

void LogGuid(const EFI_GUID *g) {
  Log("%08x-%04x-%04x-", g->Data1, g->Data2, g->Data3);
  for (int i = 0; i < 8; ++i) Log(i == 2 ? "-%02x" : "%02x", g->Data4[i]);
}

bool GuidEqual(const EFI_GUID *a, const EFI_GUID *b) {
  auto *x = reinterpret_cast<const UINT8 *>(a);
  auto *y = reinterpret_cast<const UINT8 *>(b);
  for (unsigned i = 0; i < sizeof(EFI_GUID); ++i)
    if (x[i] != y[i]) return false;
  return true;
}

void Exit(UINT8 Code) {
  Log("exit %u\n", Code);
  // QEMU's isa-debug-exit ends with status Code * 2 + 1; the halt loop covers a machine without
  // that device.
  Out8(kExitPort, Code);
  for (;;) __asm__ volatile("cli; hlt");
}

}  // namespace boot
