// The transmit side of the chip's 16550, polled. The boot firmware has set up the line.
#include "console/sink.h"

#include <settings.h>

namespace pelgrun {
namespace {

// Byte registers in the low bits of whole words.
enum uart_register : uintptr_t {
    transmit_holding = 0x00,
    line_status = 0x14,
};

constexpr uint32_t transmit_holding_empty = 0x20; // in line_status

volatile uint32_t& uart(uart_register offset) {
    return *reinterpret_cast<volatile uint32_t*>(UART_BASE + offset);
}

[[gnu::always_inline]] inline void wait_for_room() {
    while ((uart(line_status) & transmit_holding_empty) == 0) {
    }
}

} // namespace

void uart_put_byte(uint32_t tx_byte) {
    wait_for_room();
    uart(transmit_holding) = tx_byte;
    wait_for_room(); // the kernel may reset the UART as soon as it runs
}

} // namespace pelgrun
