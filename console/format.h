// The format engine and its number converter.
#pragma once

#include <stdint.h>

namespace pelgrun {

// Prints `fmt`, taking one word from `args` for each field:
//
//     % [l] [-] [0] [width] [.precision] conversion
//
//     b  o O  u U  x X    unsigned, in base 2, 8, 10 and 16; only X has capital digits
//     d D                 signed decimal
//     c  s                a character, the address of a string; always padded with spaces
//
// The "l" and the precision mean nothing. Any other conversion prints as itself and takes no word.
// A field or a run of plain text above 256 bytes stops the system.
void lp_Print(const char* fmt, const uint32_t* args);

// Writes `value` into `buf` as a field of at least `width` bytes, with no terminator, and returns
// the field's length. The flags are set when not zero; `base` is at least 2.
[[nodiscard]] int32_t format_number(char* buf, uint32_t value, uint32_t base, uint32_t negative,
                                    int32_t width, uint32_t left_adjust, uint32_t pad_char,
                                    uint32_t upper_case);

} // namespace pelgrun
