/** @file
  The once-per-boot notice that log entries for the management processor are being lost.

Copyright (c) 2026, the LogKel authors. All rights reserved.<BR>
SPDX-License-Identifier: BSD-2-Clause-Patent

**/

// EDK II's headers have no C++ guards.
extern "C" {
#include <Library/CricPeiLib.h>
#include <Library/DebugLib.h>
#include <Library/EarlyVideoLib.h>
}
#include "CricPeiInternal.h"

namespace {

constexpr UINT8 kNoticeAttribute = 0x07;  // light grey on black

constexpr CHAR8 kGenericBmcNotice[] =
    "300-IMPORTANT: Unable to log an entry to the Keldane (KEL).\n"
    "Action:  Remove power.  If issue persists, update BMC FW. If issue still\n"
    "persists, contact Support.\n";

constexpr CHAR8 kKerrinNotice[] =
    "300-IMPORTANT: Unable to log an entry to the Keldane (KEL).\n"
    "Action:  Remove power.  If issue persists, update Kerrin FW. If issue still\n"
    "persists, call Ostrel service.\n";

// The texts stay free of directives, as a listener may take them for a format, and within the console's buffer.
constexpr BOOLEAN HasNoDirective(CONST CHAR8 *Text) {
  for (; *Text != '\0'; ++Text) {
    if (*Text == '%') {
      return FALSE;
    }
  }
  return TRUE;
}
static_assert(HasNoDirective(kGenericBmcNotice), "notice texts are plain");
static_assert(HasNoDirective(kKerrinNotice), "notice texts are plain");
static_assert(sizeof(kGenericBmcNotice) <= 256 && sizeof(kKerrinNotice) <= 256, "notice texts fit the console");

}  // namespace

extern "C" {

EFI_STATUS EFIAPI DisplayCricFailureMessage(VOID) {
  // Defined even when a read returns a warning without data. Member by member: an unoptimised build
  // turns an aggregate initialiser into a call of memset, which no EDK II library provides.
  CRIC_INTERFACE_STATUS InterfaceStatus;
  InterfaceStatus.Byte0 = 0;
  InterfaceStatus.Byte1 = 0;
  EFI_STATUS Status = ReadCricInterfaceStatus(&InterfaceStatus);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "%a: ReadCricInterfaceStatus failed! Status = %r\n", "DisplayCricFailureMessage", Status));
    return Status;
  }
  if ((InterfaceStatus.Byte0 & CRIC_STATUS_FAILED) == 0) {
    return EFI_SUCCESS;
  }
  if ((InterfaceStatus.Byte1 & CRIC_STATUS_NOTICE_SHOWN) != 0) {
    return EFI_SUCCESS;
  }

  // Recorded before printing: the module has no memory of its own, so the bit alone keeps it to once per boot.
  InterfaceStatus.Byte1 |= CRIC_STATUS_NOTICE_SHOWN;
  Status = WriteCricInterfaceStatus(&InterfaceStatus);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "%a: WriteCricInterfaceStatus failed! Status = %r\n", "DisplayCricFailureMessage", Status));
    return Status;
  }

  CONST CHAR8 *Notice = CricReadUseGenericBmcNotice() ? kGenericBmcNotice : kKerrinNotice;
  // Through %a, not as the format: the platform's PrintLib turns a format's line feeds into CR LF, and
  // the notice goes out with line feeds alone.
  EarlyVideoPrint(TRUE, kNoticeAttribute, "%a", Notice);
  return EFI_SUCCESS;
}

}  // extern "C"
