/*
 * Turns a counted piece of text into single-byte UART writes; a length of zero or less sends
 * nothing.
 */
#include "console/sink.h"

namespace pelgrun {

void console_output(uint32_t /*context*/, const char* text, int32_t length) {
    if (length == 1 && *text == '\0')
        return;

    for (; length > 0; --length, ++text) {
        uart_put_byte(static_cast<uint32_t>(static_cast<int8_t>(*text)));
        if (*text == '\n')
            uart_put_byte('\r');
    }
}

} // namespace pelgrun
