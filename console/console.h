// Formatted printing on the serial console.
#pragma once

namespace pelgrun {

// Every argument is one 32-bit word. See format.h for the grammar.
void console_printf(const char* fmt, ...);

// The end of the road: interrupts are off, so only a reset leads out of here.
[[noreturn, gnu::always_inline]] inline void spin_forever() {
    for (;;)
        asm volatile(""); // C++ may assume that a loop without effects ends
}

} // namespace pelgrun
