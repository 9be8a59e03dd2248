/* SPDX-License-Identifier: BSD-2-Clause-Patent */
/* The boot program at 1 MiB; the module is copied to 4 MiB at run time. */
ENTRY(_start)
SECTIONS
{
  . = 0x100000;
  .text : { KEEP(*(.multiboot)) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  .bss : { *(.bss .bss.*) *(COMMON) }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
