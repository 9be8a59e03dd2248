// The platform's PPIs that the module consumes: NVRAM over a RAM array, the scan chain with a model of
// the management processor behind the CRIC GPO, and the PCD PPI with the one dynamic setting.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Boot.h"

#include <Guid/PlatformPcdTokenSpace.h>
#include <Ppi/NvramAccess.h>
#include <Ppi/PiPcd.h>
#include <Ppi/ScanChain.h>

#include <Kit/Guid.h>
#include <Kit/PlatformPpis.h>

namespace boot {
namespace {

constexpr EFI_GUID kNvramGuid = NVRAM_ACCESS_PPI_GUID;
constexpr EFI_GUID kScanChainGuid = SCAN_CHAIN_PPI_GUID;
constexpr EFI_GUID kPcdGuid = EFI_PEI_PCD_PPI_GUID;
constexpr EFI_GUID kTokenSpaceGuid = PLATFORM_PCD_TOKEN_SPACE_GUID;
constexpr UINTN kUseGenericBmcNoticeToken = 0x12000034;  // PcdUseGenericBmcNotice in the platform's DEC

alignas(16) UINT8 gNvram[kNvramSize];
PlatformConfig gConfig;

// The kit's NVRAM over gNvram and its scan chain, whose management processor clears the raised GPO once
// the host has read it a set number of times.
kit::PlatformPpis gPpis;

void OnNvramAccess(VOID *, BOOLEAN Write, UINT32 Offset, UINT32 Size, UINT32 Count) {
  if (Write) {
    Log("nvram write 0x%x size %u count %u\n", Offset, Size, Count);
  } else {
    Log("nvram read 0x%x size %u\n", Offset, Size);
  }
}

void OnGpoWritten(VOID *, UINT8 Value) { Log("gpo write %u\n", Value); }

BOOLEAN EFIAPI PcdGetBool(const EFI_GUID *Guid, UINTN Token) {
  bool known = Guid && kit::SameGuid(Guid, &kTokenSpaceGuid) && Token == kUseGenericBmcNoticeToken;
  Log("pcd getbool token 0x%08x known %u value %u\n", Token, known ? 1u : 0u, known ? gConfig.UseGenericBmcNotice : 0u);
  return known ? gConfig.UseGenericBmcNotice : FALSE;
}

UINT32 EFIAPI PcdUnsupported() { return 0; }

EFI_PEI_PCD_PPI gPcdPpi;

const EFI_PEI_PPI_DESCRIPTOR gPlatformPpis[] = {
    {EFI_PEI_PPI_DESCRIPTOR_PPI, const_cast<EFI_GUID *>(&kNvramGuid), &gPpis.Nvram},
    {EFI_PEI_PPI_DESCRIPTOR_PPI, const_cast<EFI_GUID *>(&kScanChainGuid), &gPpis.ScanChain},
    {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, const_cast<EFI_GUID *>(&kPcdGuid), &gPcdPpi},
};

}  // namespace

void PlatformPpisInstall(const PlatformConfig &Config) {
  gConfig = Config;
  kit::MpBehaviour behaviour = {};
  behaviour.Ack = Config.GpoClearAfterReads == kGpoNeverClears ? kit::kMpAckNever : kit::kMpAckAfterReads;
  behaviour.AckAfterReads = Config.GpoClearAfterReads;
  kit::PlatformEvents events = {};
  events.NvramAccess = OnNvramAccess;
  events.GpoWritten = OnGpoWritten;
  kit::PlatformPpisInit(&gPpis, gNvram, kNvramSize, behaviour, events);
  // Every PCD member but GetBool answers 0: the module reads nothing else.
  auto *members = reinterpret_cast<UINT32 *>(&gPcdPpi);
  for (unsigned i = 0; i < sizeof(gPcdPpi) / 4; ++i) members[i] = reinterpret_cast<UINT32>(&PcdUnsupported);
  gPcdPpi.GetBool = PcdGetBool;
  InstallPlatformPpi(gPlatformPpis);
  Log("nvram base 0x%08x size 0x%x\n", reinterpret_cast<UINT32>(gNvram), kNvramSize);
}

UINT8 *Nvram() { return gNvram; }
UINT32 GpoReads() { return gPpis.Mp.Reads(); }
UINT32 GpoWrites() { return gPpis.Mp.Writes(); }

}  // namespace boot
