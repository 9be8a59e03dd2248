// 80 x 25 colour text mode, as a video BIOS leaves the display before the early console writes to it.
// The standard register set of that mode; the font is not loaded, the tests read video memory itself.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "PlatformState.h"

namespace ovmf {

namespace {

constexpr UINT8 kSequencer[] = {0x03, 0x00, 0x03, 0x00, 0x02};
constexpr UINT8 kCrtc[] = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
                           0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
constexpr UINT8 kGraphics[] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF};
constexpr UINT8 kAttribute[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
                                0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00};

constexpr UINT32 kTextBase = 0xB8000;
constexpr UINT32 kTextWindow = 0x8000;  // the B8000 window, the cursor word at its end included
constexpr UINT32 kVisibleCells = 80 * 25;

void Indexed(UINT16 Port, const UINT8 *Values, UINT32 Count) {
  for (UINT32 I = 0; I < Count; I++) {
    Out8(Port, static_cast<UINT8>(I));
    Out8(static_cast<UINT16>(Port + 1), Values[I]);
  }
}

}  // namespace

void SetVgaTextMode() {
  Out8(0x3C2, 0x67);
  Out8(0x3C4, 0x00);
  Out8(0x3C5, 0x01);  // synchronous reset while the sequencer changes
  Indexed(0x3C4, kSequencer, sizeof(kSequencer));
  Out8(0x3D4, 0x11);
  Out8(0x3D5, 0x00);  // unlock CRTC 0-7
  Indexed(0x3D4, kCrtc, sizeof(kCrtc));
  Indexed(0x3CE, kGraphics, sizeof(kGraphics));
  (void)In8(0x3DA);  // attribute controller flip-flop to index
  for (UINT32 I = 0; I < sizeof(kAttribute); I++) {
    Out8(0x3C0, static_cast<UINT8>(I));
    Out8(0x3C0, kAttribute[I]);
  }
  Out8(0x3C0, 0x20);  // palette access off: display on

  // A mode set clears the screen: blanks in light grey, the rest of the window zero.
  volatile UINT16 *Text = reinterpret_cast<volatile UINT16 *>(static_cast<UINTN>(kTextBase));
  for (UINT32 I = 0; I < kTextWindow / 2; I++) Text[I] = I < kVisibleCells ? 0x0720 : 0;
}

}  // namespace ovmf
