// The boot's scenario: set up the platform as the other firmware would, dispatch the module through its
// entry point, locate its PPI and send through it. Options come on the multiboot command line:
//   clear=N|never  reads of the raised GPO before the management processor clears it (default 2)
//   generic=0|1    PcdUseGenericBmcNotice (default 0)
//   sends=K        number of CricSend calls (default 1); type=T, data=TEXT for each of them
//   delay=RVA      also time MicroSecondDelay (1000) at that image offset against the PM timer
//   report         then log the sends' platform time and the screen's text (LogReport)
//   hold           halt after the scenario instead of leaving QEMU, so the harness can read memory
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Boot.h"

#include <Ppi/LogKel.h>

#include <Kit/CricMap.h>

extern "C" const UINT8 boot_peim_image[];
extern "C" const UINT8 boot_peim_image_end[];

namespace boot {
namespace {

constexpr EFI_GUID kLogKelGuid = LOG_KEL_PPI_GUID;
constexpr UINT32 kVgaText = 0xB8000;
constexpr UINT32 kCursorCell = 0xBFFD2;
constexpr UINT32 kPaintBytes = 0x4000;
constexpr UINT8 kPaint = 0xA5;

struct Options {
  UINT32 ClearAfter = 2;
  BOOLEAN Generic = FALSE;
  UINT32 Sends = 1;
  UINT16 Type = 1;
  char Data[128] = "QEMU q35 KEL entry";
  UINT32 DelayRva = 0;
  bool Hold = false;
  bool Report = false;
  UINT16 Cursor = 5 * 80;
};

bool StartsWith(const char *s, const char *p) {
  while (*p)
    if (*s++ != *p++) return false;
  return true;
}

UINT32 ParseNumber(const char *s) {
  UINT32 v = 0, base = 10;
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) base = 16, s += 2;
  for (;; ++s) {
    UINT32 d;
    if (*s >= '0' && *s <= '9') d = *s - '0';
    else if (base == 16 && *s >= 'a' && *s <= 'f') d = *s - 'a' + 10;
    else if (base == 16 && *s >= 'A' && *s <= 'F') d = *s - 'A' + 10;
    else return v;
    v = v * base + d;
  }
}

Options ParseOptions(const char *cmdline) {
  Options o;
  for (const char *p = cmdline; p && *p;) {
    while (*p == ' ') ++p;
    if (StartsWith(p, "clear=never")) o.ClearAfter = kGpoNeverClears;
    else if (StartsWith(p, "clear=")) o.ClearAfter = ParseNumber(p + 6);
    else if (StartsWith(p, "generic=")) o.Generic = ParseNumber(p + 8) != 0;
    else if (StartsWith(p, "sends=")) o.Sends = ParseNumber(p + 6);
    else if (StartsWith(p, "type=")) o.Type = static_cast<UINT16>(ParseNumber(p + 5));
    else if (StartsWith(p, "delay=")) o.DelayRva = ParseNumber(p + 6);
    else if (StartsWith(p, "cursor=")) o.Cursor = static_cast<UINT16>(ParseNumber(p + 7));
    else if (StartsWith(p, "hold")) o.Hold = true;
    else if (StartsWith(p, "report")) o.Report = true;
    else if (StartsWith(p, "data=")) {
      // Underscores stand for blanks, which the command line cannot carry inside one word.
      unsigned n = 0;
      for (const char *q = p + 5; *q && *q != ' ' && n + 1 < sizeof o.Data; ++q) o.Data[n++] = *q == '_' ? ' ' : *q;
      o.Data[n] = 0;
    }
    while (*p && *p != ' ') ++p;
  }
  return o;
}

// What firmware before the module leaves on the early screen: a cleared page and the console's start cell.
void PrepareScreen(UINT16 Cursor) {
  auto *cells = reinterpret_cast<volatile UINT16 *>(kVgaText);
  for (unsigned i = 0; i < 80 * 25; ++i) cells[i] = 0x0720;
  *reinterpret_cast<volatile UINT16 *>(kCursorCell) = Cursor;
}

UINT32 Esp() {
  UINT32 esp;
  __asm__ volatile("mov %%esp, %0" : "=r"(esp));
  return esp;
}

// Paints the free stack below the caller without touching the stack itself (rep stosb); the deepest byte
// no longer holding the paint gives the stack a call used, its arguments and return address included.
// The range is logged first, as the log itself runs on the stack.
__attribute__((always_inline)) inline UINT32 PaintStack() {
  UINT32 top = Esp() - 16;
  Log("stack paint 0x%08x 0x%08x\n", top - kPaintBytes, top);
  UINT32 edi = top - kPaintBytes, ecx = kPaintBytes;
  __asm__ volatile("cld; rep stosb" : "+D"(edi), "+c"(ecx) : "a"(kPaint) : "memory");
  return top;
}

UINT32 StackUsed(UINT32 Top) {
  auto *p = reinterpret_cast<const UINT8 *>(Top - kPaintBytes);
  UINT32 i = 0;
  while (i < kPaintBytes && p[i] == kPaint) ++i;
  return kPaintBytes - i;
}

void LogCricRegion() {
  const UINT8 *n = Nvram();
  UINT32 nonZero = 0;
  for (UINT32 i = kit::kCricRegionOffset; i < kit::kCricRegionEnd; ++i) nonZero += n[i] != 0;
  const UINT8 *status = n + kit::kInterfaceStatusOffset, *record = n + kit::kMailboxOffset;
  Log("cric status %02x %02x record %02x %02x %02x %02x nonzero %u\n", status[0], status[1], record[0], record[1],
      record[2], record[3], nonZero);
}

void MeasureDelay(UINT32 Base, UINT32 Rva) {
  auto delay = reinterpret_cast<UINTN(EFIAPI *)(UINTN)>(Base + Rva);
  for (int i = 0; i < 5; ++i) {
    UINT32 t0 = PmTimer();
    delay(1000);
    UINT32 ticks = (PmTimer() - t0) & 0xFFFFFF;
    UINT32 us = static_cast<UINT32>(static_cast<UINT64>(ticks) * 1000000u / kPmTimerHz);
    Log("delay request 1000 ticks %u us %u\n", ticks, us);
  }
}

}  // namespace

extern "C" void BootMain(UINT32 Magic, const UINT32 *Info) {
  Log("\nboot start magic 0x%08x\n", Magic);
  const char *cmdline = (Magic == 0x2BADB002 && (Info[0] & 4)) ? reinterpret_cast<const char *>(Info[4]) : "";
  Log("boot cmdline \"%a\"\n", cmdline);
  Options opt = ParseOptions(cmdline);

  PrepareScreen(opt.Cursor);
  FoundationInit();
  // A previous boot that flagged the interface left its marks; the module must start afresh.
  memset(Nvram(), 0x5A, kNvramSize);
  Nvram()[kit::kInterfaceStatusOffset] = kit::kStatusFailed;
  Nvram()[kit::kInterfaceStatusOffset + 1] = kit::kStatusNoticeShown;
  PlatformPpisInstall({opt.ClearAfter, opt.Generic});

  UINT32 imageSize = 0;
  UINT32 entry = LoadPe32(boot_peim_image, static_cast<UINT32>(boot_peim_image_end - boot_peim_image), kImageRunAddress,
                          &imageSize);
  if (entry == 0) {
    Log("load failed\n");
    Exit(0x7E);
  }

  UINT32 top = PaintStack();
  auto moduleEntry = reinterpret_cast<EFI_PEIM_ENTRY_POINT2>(entry);
  EFI_STATUS status = moduleEntry(reinterpret_cast<EFI_PEI_FILE_HANDLE>(0xF11E0000), ServicesPointer());
  Log("entry status 0x%08x stack %u\n", status, StackUsed(top));
  LogCricRegion();

  LOG_KEL_PPI *ppi = nullptr;
  EFI_STATUS located = LocatePpi(&kLogKelGuid, reinterpret_cast<VOID **>(&ppi));
  Log("locate status 0x%08x cricsend-rva 0x%x\n", located,
      located == EFI_SUCCESS ? reinterpret_cast<UINT32>(ppi->CricSend) - kImageRunAddress : 0u);
  if (located != EFI_SUCCESS) Exit(0x7D);

  if (opt.DelayRva != 0) MeasureDelay(kImageRunAddress, opt.DelayRva);

  UINT32 length = 0;
  while (opt.Data[length]) ++length;
  UINT64 sendsTsc = 0;
  for (UINT32 i = 0; i < opt.Sends; ++i) {
    UINT32 reads = GpoReads();
    Log("send %u type %u length %u\n", i, opt.Type, length);
    top = PaintStack();
    UINT32 t0 = PmTimer();
    const UINT64 tsc0 = ReadTsc();
    status = ppi->CricSend(opt.Type, static_cast<UINT16>(length), opt.Data);
    sendsTsc += ReadTsc() - tsc0;
    UINT32 elapsed = (PmTimer() - t0) & 0xFFFFFF;  // wraps after 4.7 s; a healthy send is far shorter
    Log("send %u status 0x%08x gpo-reads %u pm-ticks %u stack %u\n", i, status, GpoReads() - reads, elapsed,
        StackUsed(top));
    LogCricRegion();
  }

  if (opt.Report) LogReport(sendsTsc);
  Log("boot done\n");
  if (opt.Hold)
    for (;;) __asm__ volatile("cli; hlt");
  Exit(0);
}

}  // namespace boot
