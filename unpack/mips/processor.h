// The platform operations of the unpacking: what C++ cannot say.
#pragma once

#include "unpack/boot.h"
#include "unpack/mips/cache_ops.h"

#include <settings.h>

namespace pelgrun {

constexpr uintptr_t cache_line_size = CACHE_LINE_SIZE;

// Also drops the line from the data cache.
inline void write_back_data_line(uintptr_t line) {
    asm volatile("cache %0, 0(%1)" : : "i"(HIT_WRITEBACK_INVALIDATE_D), "r"(line) : "memory");
}

inline void invalidate_instruction_line(uintptr_t line) {
    asm volatile("cache %0, 0(%1)" : : "i"(HIT_INVALIDATE_I), "r"(line) : "memory");
}

// The kernel also gets the firmware's s0 to s7 and fp. There is nothing to restore: boot.cpp is
// compiled to leave them alone, and whatever it calls preserves them.
[[noreturn, gnu::always_inline]] inline void jump_to_kernel(uintptr_t entry, boot_args args,
                                                            const void* stack_pointer) {
    register uint32_t a0 asm("$4") = args.a0;
    register uint32_t a1 asm("$5") = args.a1;
    register uint32_t a2 asm("$6") = args.a2;
    register uint32_t a3 asm("$7") = args.a3;
    register uintptr_t t9 asm("$25") = entry; // where o32 code expects its own address
    asm volatile("move $sp, %0\n\t"
                 "jr   %1"
                 :
                 : "r"(stack_pointer), "r"(t9), "r"(a0), "r"(a1), "r"(a2), "r"(a3)
                 : "memory");
    __builtin_unreachable();
}

} // namespace pelgrun
