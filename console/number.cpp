#include "console/format.h"

namespace pelgrun {
namespace {

void reverse(char* first, char* last) {
    for (; first < last; ++first, --last) {
        const char held = *first;
        *first = *last;
        *last = held;
    }
}

} // namespace

// Division yields the last digit first, so the field is built back to front and then turned round.
int32_t format_number(char* buf, uint32_t value, uint32_t base, uint32_t negative, int32_t width,
                      uint32_t left_adjust, uint32_t pad_char, uint32_t upper_case) {
    const uint8_t ten = upper_case ? 'A' : 'a';
    const char pad = left_adjust ? ' ' : static_cast<char>(pad_char);
    int32_t length = 0;

    do {
        const uint32_t digit = value % base;
        buf[length++] = static_cast<char>(digit < 10 ? '0' + digit : ten + (digit - 10));
        value /= base;
    } while (value != 0);

    if (negative) {
        while (pad == '0' && length + 1 < width) // zeros go between the sign and the digits
            buf[length++] = pad;
        buf[length++] = '-';
    }

    const int32_t body = length;
    while (length < width)
        buf[length++] = pad;

    reverse(buf, buf + (left_adjust ? body : length) - 1);
    return length;
}

} // namespace pelgrun
