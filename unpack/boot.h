// The main sequence, and the cache maintenance before the hand-off.
#pragma once

#include <stdint.h>

namespace pelgrun {

// What the boot firmware left in a0 to a3. They mean something only to the kernel.
struct boot_args {
    uint32_t a0, a1, a2, a3;
};

// Announces the loader, unpacks the kernel and enters it; halts on any failure.
extern "C" [[noreturn]] void boot_kernel(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3);

// Makes the bytes stored in this range visible to instruction fetch.
void sync_cache_range(uintptr_t start, uint32_t length);

} // namespace pelgrun
