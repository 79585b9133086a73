// The entry code: sets up the processor, moves the image to link_base and enters boot_kernel.
//
// It runs wherever the firmware put the image, so it branches only relatively until the last jump.
// It has no stack and writes only t0 to t3, ra and sp; the other registers belong to the kernel.
// An instruction in a delay slot is indented by one more space.

#include "unpack/mips/cache_ops.h"

#include <settings.h>

#define CP0_COUNT       $9
#define CP0_COMPARE     $11
#define CP0_STATUS      $12
#define CP0_CAUSE       $13
#define CP0_CONFIG      $16
#define CP0_WATCHLO     $18
#define CP0_WATCHHI     $19

#define STATUS_CU0      0x10000000
#define STATUS_MODE     0x1f            // KSU, ERL, EXL and IE
#define CONFIG_K0_BITS  3
#define K0_WRITE_BACK   3               // cacheable, non-coherent

        .set    noreorder
        .section .text.startup_code, "ax"
        .globl  startup
startup:
        // No watchpoint and no software interrupt left over from the firmware.
        mtc0    $zero, CP0_WATCHLO
        mtc0    $zero, CP0_WATCHHI
        mtc0    $zero, CP0_CAUSE

        // Kernel mode, interrupts off. One write, or leaving EXL or ERL could let an interrupt in.
        mfc0    $t0, CP0_STATUS
        li      $t1, STATUS_CU0 | STATUS_MODE
        or      $t0, $t1
        xori    $t0, STATUS_MODE
        mtc0    $t0, CP0_STATUS
        ehb

        // Cache kseg0.
        mfc0    $t0, CP0_CONFIG
        ins     $t0, $zero, 0, CONFIG_K0_BITS
        ori     $t0, K0_WRITE_BACK
        mtc0    $t0, CP0_CONFIG
        nop

        // Restart the timer, and drop its interrupt if one is pending.
        mtc0    $zero, CP0_COUNT
        mtc0    $zero, CP0_COMPARE
        ehb

        // Where are we? t0: the image as loaded, t1: as linked, t2: its end as linked.
        lui     $t1, %hi(link_base)
        bal     .Lhere
         addiu  $t1, %lo(link_base)
.Lhere: addiu   $t0, $ra, startup - .Lhere
        lui     $t2, %hi(image_end)
        beq     $t0, $t1, .Lin_place
         addiu  $t2, %lo(image_end)

        // Move out of the kernel's way.
.Lcopy: lw      $t3, 0($t0)
        addiu   $t1, 4
        addiu   $t0, 4
        bne     $t1, $t2, .Lcopy
         sw     $t3, -4($t1)

        // The copy went through the data cache, which instruction fetch does not see.
        li      $t0, LINK_BASE & -CACHE_LINE_SIZE
        li      $t3, -CACHE_LINE_SIZE
        addu    $t1, $t3
        and     $t1, $t3                // the last whole line: there always is one
.Lline: cache   HIT_WRITEBACK_INVALIDATE_D, 0($t0)
        cache   HIT_INVALIDATE_I, 0($t0)
        bne     $t0, $t1, .Lline
         addiu  $t0, CACHE_LINE_SIZE
        sync

        // Clear bss, which begins at image_end and is never empty.
.Lin_place:
        la      $t1, bss_end
.Lclear:
        addiu   $t2, 4
        bne     $t2, $t1, .Lclear
         sw     $zero, -4($t2)

        // Through a register: `j` cannot leave the 256 MiB region that we were loaded into.
        la      $t0, boot_kernel
        lui     $sp, %hi(initial_stack_pointer)
        jr      $t0
         addiu  $sp, %lo(initial_stack_pointer)
