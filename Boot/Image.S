// The module's PE32 file, carried as it comes out of the link.
// SPDX-License-Identifier: BSD-2-Clause-Patent
  .section .rodata
  .balign 32
  .globl boot_peim_image
boot_peim_image:
  .incbin LOGKEL_IMAGE_PATH
  .globl boot_peim_image_end
boot_peim_image_end:
