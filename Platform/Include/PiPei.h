// What a PEIM includes first: the base types, the PEI services and the status code definitions.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef PLATFORM_PI_PEI_H_
#define PLATFORM_PI_PEI_H_

#include <Uefi/UefiBaseType.h>
#include <Pi/PiPeiCis.h>
#include <Pi/PiStatusCode.h>

#endif
