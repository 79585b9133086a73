// The default kernel: shows what it was handed, through a copy of the loader's console.
#include "console/console.h"

#include <stdint.h>

extern "C" [[noreturn, gnu::section(".text.entry")]] void demo_kernel(uint32_t a0, uint32_t a1,
                                                                      uint32_t a2, uint32_t a3) {
    pelgrun::console_printf("Demo kernel: a0=%08x a1=%08x a2=%08x a3=%08x\n", a0, a1, a2, a3);
    pelgrun::spin_forever();
}
