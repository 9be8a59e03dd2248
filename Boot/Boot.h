// The QEMU boot program: the rest of the platform's firmware around the module (a small PEI Foundation,
// the NVRAM, scan chain and PCD PPIs, a status code listener) on QEMU's q35 machine.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef LOGKEL_BOOT_BOOT_H_
#define LOGKEL_BOOT_BOOT_H_

#include <Pi/PiPeiCis.h>

#include <Kit/PortIo.h>

namespace boot {

// Where the loaded module runs; the harness reads every address it needs from the boot log.
constexpr UINT32 kImageRunAddress = 0x00400000;
constexpr UINT32 kNvramSize = 0x10000;
constexpr UINT16 kDebugPort = 0xE9;     // QEMU -debugcon; the boot log
constexpr UINT16 kExitPort = 0xF4;      // isa-debug-exit
constexpr UINT16 kPmTimerPort = 0x608;  // ACPI PM timer, as q35's firmware leaves the LPC bridge
constexpr UINT32 kPmTimerHz = 3579545;

inline UINT32 PmTimer() { return kit::In32(kPmTimerPort) & 0xFFFFFF; }

// Log lines go to the debug port, one record per line, "key value" words for the harness: the kit's log,
// PrintLib's conversions (%a for a string).
void Log(const char *Format, ...);
void LogGuid(const EFI_GUID *Guid);
[[noreturn]] void Exit(UINT8 Code);

// PEI Foundation
void FoundationInit();
const EFI_PEI_SERVICES **ServicesPointer();
EFI_STATUS InstallPlatformPpi(const EFI_PEI_PPI_DESCRIPTOR *Descriptor);
EFI_STATUS LocatePpi(const EFI_GUID *Guid, VOID **Ppi);
EFI_STATUS EFIAPI ListenStatusCode(const EFI_PEI_SERVICES **PeiServices, EFI_STATUS_CODE_TYPE Type,
                                   EFI_STATUS_CODE_VALUE Value, UINT32 Instance, const EFI_GUID *CallerId,
                                   const EFI_STATUS_CODE_DATA *Data);
extern "C" void BootTrap(UINT32 Vector, UINT32 ErrorCode, UINT32 Eip);

// The platform's PPIs and the management processor model
constexpr UINT32 kGpoNeverClears = 0xFFFFFFFF;
struct PlatformConfig {
  UINT32 GpoClearAfterReads;  // reads that still see the GPO up; kGpoNeverClears: the processor never answers
  BOOLEAN UseGenericBmcNotice;
};
void PlatformPpisInstall(const PlatformConfig &Config);
UINT8 *Nvram();
UINT32 GpoReads();
UINT32 GpoWrites();

// The run's end for a harness: the sends' platform time (TSC ticks, measured against the PM timer) and the
// screen's text rows.
UINT64 ReadTsc();
void LogReport(UINT64 SendsTsc);

// PE32 loader: copies and relocates the image to RunAddress; returns the entry point or 0.
UINT32 LoadPe32(const UINT8 *File, UINT32 FileSize, UINT32 RunAddress, UINT32 *SizeOfImage);

}  // namespace boot

extern "C" void *memcpy(void *d, const void *s, unsigned n);
extern "C" void *memset(void *d, int c, unsigned n);

#endif
