// Text forms of EFI values for reports, traces and test messages: status names, GUIDs, hex bytes.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_CORE_FORMAT_H_
#define SIMULATOR_CORE_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <Uefi/UefiBaseType.h>

#include "Records.h"

namespace sim {

// EFI status names ("EFI_DEVICE_ERROR") and back; unknown values print as 0x-hex.
std::string StatusName(EFI_STATUS status);
// A send's result as a report shows it: the status name, or "dead loop" / "hung" for a call that never
// returned (its status field then means nothing).
std::string SendResultName(const SendRecord &send);
bool ParseStatusName(const std::string &name, EFI_STATUS *status);

std::string GuidText(const EFI_GUID &guid);
// "02 00 41": bytes as upper-case hex pairs.
std::string HexBytes(const uint8_t *bytes, size_t count);
std::string HexBytes(const std::vector<uint8_t> &bytes);
bool GuidEqual(const EFI_GUID &a, const EFI_GUID &b);

}  // namespace sim

#endif
