// Multiboot entry: own GDT (flat 32-bit code and data), a stack, then BootMain (magic, info).
// SPDX-License-Identifier: BSD-2-Clause-Patent
#define MB_MAGIC 0x1BADB002
#define MB_FLAGS 0x00000003  // page-aligned modules, memory map

  .section .multiboot, "a"
  .balign 4
  .long MB_MAGIC, MB_FLAGS, -(MB_MAGIC + MB_FLAGS)

  .section .text
  .globl _start
_start:
  cli
  lgdt gdt_descriptor
  ljmp $0x08, $1f
1:
  mov $0x10, %cx
  mov %cx, %ds
  mov %cx, %es
  mov %cx, %fs
  mov %cx, %gs
  mov %cx, %ss
  mov $boot_stack_top, %esp
  push %ebx
  push %eax
  call BootMain
2:
  cli
  hlt
  jmp 2b

// Exception stubs: vector, error code (0 when the CPU pushes none) and EIP to BootTrap, which returns
// only for the breakpoint trap.
.macro TRAP vec, has_error
  .globl boot_trap_\vec
boot_trap_\vec:
  .if \has_error == 0
  push $0
  .endif
  push $\vec
  jmp trap_common
.endm
  TRAP 0, 0
  TRAP 1, 0
  TRAP 2, 0
  TRAP 3, 0
  TRAP 4, 0
  TRAP 5, 0
  TRAP 6, 0
  TRAP 7, 0
  TRAP 8, 1
  TRAP 9, 0
  TRAP 10, 1
  TRAP 11, 1
  TRAP 12, 1
  TRAP 13, 1
  TRAP 14, 1
  TRAP 15, 0
  TRAP 16, 0
  TRAP 17, 1
  TRAP 18, 0
  TRAP 19, 0
trap_common:
  pusha
  mov 40(%esp), %eax   // EIP
  push %eax
  push 40(%esp)        // error code (shifted by the push above)
  push 40(%esp)        // vector
  call BootTrap
  add $12, %esp
  popa
  add $8, %esp
  iret

  .section .rodata
  .globl boot_trap_table
boot_trap_table:
  .long boot_trap_0, boot_trap_1, boot_trap_2, boot_trap_3, boot_trap_4, boot_trap_5, boot_trap_6
  .long boot_trap_7, boot_trap_8, boot_trap_9, boot_trap_10, boot_trap_11, boot_trap_12, boot_trap_13
  .long boot_trap_14, boot_trap_15, boot_trap_16, boot_trap_17, boot_trap_18, boot_trap_19

  .balign 8
gdt:
  .quad 0
  .quad 0x00CF9A000000FFFF  // 0x08 code
  .quad 0x00CF92000000FFFF  // 0x10 data
gdt_descriptor:
  .word gdt_descriptor - gdt - 1
  .long gdt

  .section .bss
  .balign 16
  .globl boot_stack_bottom
boot_stack_bottom:
  .skip 0x10000
  .globl boot_stack_top
boot_stack_top:
