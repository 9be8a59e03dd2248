// PrintLib writes a line feed of its format as CR LF, as EDK II's does; the debug logs of the host's
// DebugLib instances keep a message's own line feeds, as the module wrote them.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef LOGKEL_LINE_FEEDS_H_
#define LOGKEL_LINE_FEEDS_H_

#include <Uefi/UefiBaseType.h>

// Turns each CR LF of the Length characters at Text back into LF, in place; returns the new length.
inline UINTN MessageLineFeeds(CHAR8 *Text, UINTN Length) {
  UINTN Kept = 0;
  for (UINTN Index = 0; Index < Length; Index++) {
    if (Text[Index] == '\r' && Index + 1 < Length && Text[Index + 1] == '\n') {
      continue;
    }
    Text[Kept++] = Text[Index];
  }
  if (Kept < Length) {
    Text[Kept] = '\0';
  }
  return Kept;
}

#endif
