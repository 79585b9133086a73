#include "console/format.h"

namespace pelgrun {
namespace {

void reverse(char* first, char* end) {
    while (first < --end) {
        const char held = *first;
        *first++ = *end;
        *end = held;
    }
}

} // namespace

// Division yields the last digit first, so the field is built back to front and then turned round.
int32_t format_number(char* buf, uint32_t value, uint32_t base, uint32_t negative, int32_t width,
                      uint32_t left_adjust, uint32_t pad_char, uint32_t upper_case) {
    char* end = buf;
    do {
        uint32_t digit = value % base;
        value /= base;
        if (digit >= 10)
            digit += (upper_case ? 'A' : 'a') - ('9' + 1U);
        *end++ = static_cast<char>('0' + digit);
    } while (value != 0);

    const char pad = left_adjust ? ' ' : static_cast<char>(pad_char);
    if (negative) {
        while (pad == '0' && end - buf + 1 < width) // zeros go between the sign and the digits
            *end++ = pad;
        *end++ = '-';
    }

    char* const body_end = end;
    while (end - buf < width)
        *end++ = pad;

    reverse(buf, left_adjust ? body_end : end);
    return static_cast<int32_t>(end - buf);
}

} // namespace pelgrun
