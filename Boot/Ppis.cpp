// The platform's PPIs that the module consumes: NVRAM over a RAM array, the scan chain with a model of
// the management processor behind the CRIC GPO, and the PCD PPI with the one dynamic setting.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Boot.h"

#include <Guid/PlatformPcdTokenSpace.h>
#include <Ppi/NvramAccess.h>
#include <Ppi/PiPcd.h>
#include <Ppi/ScanChain.h>

#include <Kit/CricMap.h>
#include <Kit/ManagementProcessor.h>

namespace boot {
namespace {

constexpr EFI_GUID kNvramGuid = NVRAM_ACCESS_PPI_GUID;
constexpr EFI_GUID kScanChainGuid = SCAN_CHAIN_PPI_GUID;
constexpr EFI_GUID kPcdGuid = EFI_PEI_PCD_PPI_GUID;
constexpr EFI_GUID kTokenSpaceGuid = PLATFORM_PCD_TOKEN_SPACE_GUID;
constexpr UINTN kUseGenericBmcNoticeToken = 0x12000034;  // PcdUseGenericBmcNotice in the platform's DEC

alignas(16) UINT8 gNvram[kNvramSize];
PlatformConfig gConfig;

// The management processor: clears the raised GPO once the host has read it a set number of times. The
// boot keeps no platform clock for it, so it counts reads.
kit::ManagementProcessor gMp;
kit::MpBehaviour gMpBehaviour;

bool OutOfRange(UINT32 Offset, UINT64 Bytes) { return Offset > kNvramSize || Bytes > kNvramSize - Offset; }

EFI_STATUS EFIAPI NvramRead(NVRAM_ACCESS_PPI *, UINT32 Offset, UINT32 Size, VOID *Buffer) {
  Log("nvram read 0x%x size %u\n", Offset, Size);
  if (Buffer == nullptr || OutOfRange(Offset, Size)) return EFI_INVALID_PARAMETER;
  memcpy(Buffer, gNvram + Offset, Size);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI NvramWriteRepeat(NVRAM_ACCESS_PPI *, UINT32 Offset, UINT32 Size, UINT32 Count, VOID *Buffer) {
  Log("nvram write 0x%x size %u count %u\n", Offset, Size, Count);
  if (Buffer == nullptr || OutOfRange(Offset, static_cast<UINT64>(Size) * Count)) return EFI_INVALID_PARAMETER;
  for (UINT32 i = 0; i < Count; ++i) memcpy(gNvram + Offset + i * Size, Buffer, Size);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GpoRead(SCAN_CHAIN_PPI *, UINT32 Zero, UINT32 First, UINT32 Second, UINT8 *Data) {
  if (Zero != 0 || !kit::IsCricGpo(First, Second) || Data == nullptr) return EFI_INVALID_PARAMETER;
  const kit::MpRead Read = gMp.Read(gMpBehaviour, 0);
  if (Read.Status == EFI_SUCCESS) *Data = Read.Value;
  return Read.Status;
}

EFI_STATUS EFIAPI GpoWrite(SCAN_CHAIN_PPI *, UINT32 Zero, UINT32 First, UINT32 Second, UINT8 *Data) {
  if (Zero != 0 || !kit::IsCricGpo(First, Second) || Data == nullptr) return EFI_INVALID_PARAMETER;
  Log("gpo write %u\n", *Data);
  gMp.Write(gMpBehaviour, *Data, 0);
  return EFI_SUCCESS;
}

BOOLEAN EFIAPI PcdGetBool(const EFI_GUID *Guid, UINTN Token) {
  bool known = Guid && GuidEqual(Guid, &kTokenSpaceGuid) && Token == kUseGenericBmcNoticeToken;
  Log("pcd getbool token 0x%08x known %u value %u\n", Token, known ? 1u : 0u, known ? gConfig.UseGenericBmcNotice : 0u);
  return known ? gConfig.UseGenericBmcNotice : FALSE;
}

UINT32 EFIAPI PcdUnsupported() { return 0; }

NVRAM_ACCESS_PPI gNvramPpi = {NvramRead, NvramWriteRepeat};
SCAN_CHAIN_PPI gScanChainPpi = {GpoRead, GpoWrite};
EFI_PEI_PCD_PPI gPcdPpi;

const EFI_PEI_PPI_DESCRIPTOR gPlatformPpis[] = {
    {EFI_PEI_PPI_DESCRIPTOR_PPI, const_cast<EFI_GUID *>(&kNvramGuid), &gNvramPpi},
    {EFI_PEI_PPI_DESCRIPTOR_PPI, const_cast<EFI_GUID *>(&kScanChainGuid), &gScanChainPpi},
    {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, const_cast<EFI_GUID *>(&kPcdGuid), &gPcdPpi},
};

}  // namespace

void PlatformPpisInstall(const PlatformConfig &Config) {
  gConfig = Config;
  gMpBehaviour = {};
  gMpBehaviour.Ack = Config.GpoClearAfterReads == kGpoNeverClears ? kit::kMpAckNever : kit::kMpAckAfterReads;
  gMpBehaviour.AckAfterReads = Config.GpoClearAfterReads;
  // Every PCD member but GetBool answers 0: the module reads nothing else.
  auto *members = reinterpret_cast<UINT32 *>(&gPcdPpi);
  for (unsigned i = 0; i < sizeof(gPcdPpi) / 4; ++i) members[i] = reinterpret_cast<UINT32>(&PcdUnsupported);
  gPcdPpi.GetBool = PcdGetBool;
  InstallPlatformPpi(gPlatformPpis);
  Log("nvram base 0x%08x size 0x%x\n", reinterpret_cast<UINT32>(gNvram), kNvramSize);
}

UINT8 *Nvram() { return gNvram; }
UINT32 GpoReads() { return gMp.Reads(); }
UINT32 GpoWrites() { return gMp.Writes(); }

}  // namespace boot
