# The settings of an image, with their defaults. Change them on make's command line.

# Where the loader runs. The kernel must end at or below it.
export LINK_BASE ?= 0x81800000

# The home first of the image, as the firmware loads it, and then of the kernel.
export KERNEL_LOAD_ADDRESS ?= 0x80060000

# The uncached address of the UART.
export UART_BASE ?= 0xB8020000

# Bytes in a line of the primary caches.
export CACHE_LINE_SIZE ?= 32

# Bytes of RAM on the board: 32 MiB. Nothing in the image depends on it.
export RAM_SIZE ?= 0x2000000
