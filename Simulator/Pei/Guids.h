// The GUIDs the simulated platform produces or answers, kept apart from the module's own definitions.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_PEI_GUIDS_H_
#define SIMULATOR_PEI_GUIDS_H_

#include <Guid/PlatformErrorEvent.h>
#include <Guid/PlatformPcdTokenSpace.h>
#include <Ppi/LogKel.h>
#include <Ppi/NvramAccess.h>
#include <Ppi/PiPcd.h>
#include <Ppi/ScanChain.h>

namespace sim {

inline constexpr EFI_GUID kNvramAccessPpiGuid = NVRAM_ACCESS_PPI_GUID;
inline constexpr EFI_GUID kScanChainPpiGuid = SCAN_CHAIN_PPI_GUID;
inline constexpr EFI_GUID kPcdPpiGuid = EFI_PEI_PCD_PPI_GUID;
inline constexpr EFI_GUID kLogKelPpiGuid = LOG_KEL_PPI_GUID;
inline constexpr EFI_GUID kPlatformPcdTokenSpaceGuid = PLATFORM_PCD_TOKEN_SPACE_GUID;
inline constexpr EFI_GUID kPlatformErrorEventGuid = PLATFORM_ERROR_EVENT_GUID;
// PcdUseGenericBmcNotice in that token space, as the package declares it.
inline constexpr UINTN kUseGenericBmcNoticeToken = 0x12000034;

// "NvramAccess", "ScanChain", "Pcd", "LogKel", or null for a GUID the platform does not know.
const char *PpiShortName(const EFI_GUID &guid);

}  // namespace sim

#endif
