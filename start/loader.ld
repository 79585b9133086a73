/*
 * The loader's memory map, from the bottom up.
 *
 * The limits that depend on the kernel are checked by the image tool, which can quote the figures.
 */
#include <settings.h>

OUTPUT_ARCH(mips)
ENTRY(startup)

STACK_BYTES         = 8K;
ARGUMENT_SAVE_BYTES = 16;   /* o32 lets a function use these above its caller's stack pointer */
IMAGE_ALIGNMENT     = 32;   /* whole words to copy, whole lines to sync, an aligned stack */

/* The firmware loads the image here, and the kernel is unpacked over it. */
kernel_load_address = KERNEL_LOAD_ADDRESS;

SECTIONS
{
    . = LINK_BASE;
    link_base = .;

    /* The firmware enters at the first byte. */
    .text . : SUBALIGN(4) {
        KEEP(*(.text.startup_code))
        *(.text .text.*)
    }
    code_end = .;

    /* The only data: the format engine's two strings, then the main sequence's nine. */
    .strings . : SUBALIGN(4) {
        *(SORT(.strings.*))
        . = ALIGN(4);
    }

    /* Last, so that code and strings stay put whatever the kernel. The file ends with it. */
    .payload . : {
        payload_start = .;
        KEEP(*(.payload))
        payload_end = .;
    }

    image_end = ALIGN(IMAGE_ALIGNMENT);
    .bss image_end (NOLOAD) : SUBALIGN(4) {
        *(.bss .bss.*)
    }
    bss_end = .;

    stack_top = bss_end + STACK_BYTES;
    initial_stack_pointer = stack_top - ARGUMENT_SAVE_BYTES;

    /* The decoder's workspace starts at stack_top; the payload's header decides its size. */

    .stray_data : { *(.rodata* .data* .sdata* .sbss* .got* .init_array* .ctors*) }

    /* Notes for an operating system's program loader. */
    /DISCARD/ : { *(.MIPS.abiflags .reginfo .note*) }
}

ASSERT(startup == link_base,
       "startup is not the first byte of the image, where the firmware enters")
ASSERT(SIZEOF(.stray_data) == 0,
       "the loader has gained data besides its strings, which the image would not carry")
ASSERT(SIZEOF(.bss) == 8 * 4,
       "bss is no longer the eight words of unpack/payload.h")
ASSERT(initial_stack_pointer % 8 == 0,
       "the stack pointer would start off the 8-byte boundary that o32 needs")
