// What a module's generated part supplies, for test programs that link the platform layer alone.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/PeimEntryPoint.h>

#include "FakePei.h"

namespace platform_test {
const EFI_GUID kTestCallerId = {0x0badcafe, 0x1234, 0x5678, {0x9a, 0xbc, 0xde, 0xf0, 0x01, 0x23, 0x45, 0x67}};
}

extern "C" CONST EFI_GUID gEfiCallerIdGuid = platform_test::kTestCallerId;
