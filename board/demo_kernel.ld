/* A raw kernel is entered at its first byte. This one runs on the stack that it is handed. */
#include <settings.h>

OUTPUT_ARCH(mips)
ENTRY(demo_kernel)

SECTIONS
{
    .text KERNEL_LOAD_ADDRESS : { *(.text.entry) *(.text .text.*) *(.rodata .rodata.*) }
    /DISCARD/ : { *(.MIPS.abiflags .reginfo .note*) }
}
