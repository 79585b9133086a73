// The serial sink: where all console text leaves the loader.
#pragma once

#include <stdint.h>

namespace pelgrun {

// Sends `length` bytes, each line feed followed by a carriage return. A lone NUL marks the end of
// a print and is not sent. `context` is not used.
void console_output(uint32_t context, const char* text, int32_t length);

// Platform operation: sends the word's low byte, and returns once the UART can take the next.
void uart_put_byte(uint32_t tx_byte);

} // namespace pelgrun
