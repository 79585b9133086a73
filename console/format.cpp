/*
 * Expands a format string into console output, piece by piece. lp_Print sends plain text straight
 * from the string and builds number and text fields in one buffer on its stack: read_style parses
 * the flags, base_of picks out the number conversions, and number_field or text_field fills the
 * buffer. The argument pointer moves on by a word for such a field, so format and arguments must
 * agree. Lengths are checked against the buffer's size before a field is built.
 */
#include "console/format.h"

#include "console/console.h"
#include "console/sink.h"

namespace pelgrun {
namespace {

// The section names give the strings their order in the image.
[[gnu::section(".strings.01")]] constexpr char end_of_output[] = "";
[[gnu::section(".strings.02")]] constexpr char fatal_message[] = "fatal error in lp_Print!";

constexpr int32_t longest_piece = 256;

// What stands between a "%" and its conversion character.
struct field_style {
    bool left_adjust;
    uint8_t pad_char;
    int32_t width; // negative when its digits wrapped
};

void output(const char* text, int32_t length) {
    console_output(0, text, length);
}

void require_room(int32_t length) {
    if (length > longest_piece) {
        output(fatal_message, sizeof fatal_message - 1);
        spin_forever();
    }
}

int32_t length_before(const char* text, char stop) {
    int32_t length = 0;
    while (text[length] != '\0' && text[length] != stop)
        ++length;
    return length;
}

bool accept(const char*& fmt, char wanted) {
    if (*fmt != wanted)
        return false;
    ++fmt;
    return true;
}

// Characters below '0' wrap to large values, so one comparison ends the loop on either side. No
// digits give 0, and a number such as 2147483648 comes out negative.
[[gnu::always_inline]] inline int32_t read_decimal(const char*& fmt) {
    uint32_t value = 0;
    for (uint32_t digit; (digit = static_cast<uint32_t>(*fmt - '0')) < 10; ++fmt)
        value = value * 10 + digit;
    return static_cast<int32_t>(value);
}

// The order is fixed: in "%0-8x" the "-" is taken for the conversion and prints as itself,
// followed by "8x".
field_style read_style(const char*& fmt) {
    field_style style{};
    accept(fmt, 'l');
    style.left_adjust = accept(fmt, '-');
    style.pad_char = accept(fmt, '0') ? '0' : ' ';
    style.width = read_decimal(fmt);
    if (accept(fmt, '.'))
        read_decimal(fmt);
    return style;
}

// Zero for a conversion that prints no number.
uint32_t base_of(char conversion) {
    if (conversion == 'b')
        return 2;
    switch (conversion | ('a' - 'A')) { // these four come in either case
    case 'o':
        return 8;
    case 'd':
    case 'u':
        return 10;
    case 'x':
        return 16;
    default:
        return 0;
    }
}

int32_t number_field(char* field, uint32_t word, uint32_t base, char conversion,
                     field_style style) {
    require_room(style.width); // the digits alone always fit
    const bool is_signed = conversion == 'd' || conversion == 'D';
    const bool negative = is_signed && static_cast<int32_t>(word) < 0;
    // Unsigned negation has no overflow: 0x80000000 stays as it is and prints as -2147483648 under
    // "%d".
    return format_number(field, negative ? -word : word, base, negative, style.width,
                         style.left_adjust, style.pad_char, conversion == 'X');
}

int32_t text_field(char* field, uint32_t word, char conversion, field_style style) {
    const char character = static_cast<char>(word);
    const char* text = &character;
    int32_t text_length = style.width < 0 ? 0 : 1; // a wrapped width swallows a character
    if (conversion == 's') {
        text = reinterpret_cast<const char*>(uintptr_t{word});
        text_length = length_before(text, '\0');
    }

    const int32_t length = style.width > text_length ? style.width : text_length;
    require_room(length);
    // An index before the text wraps round, so one test finds the padding on either side.
    auto index = static_cast<uint32_t>(style.left_adjust ? 0 : text_length - length);
    // With "%5s" and "ab", index starts at 2 - 5, which wraps to 0xFFFFFFFD, and gives three
    // spaces before it reaches 0 and the text.
    for (int32_t i = 0; i < length; ++i, ++index)
        field[i] = index < static_cast<uint32_t>(text_length) ? text[index] : ' ';
    return length;
}

} // namespace

void lp_Print(const char* fmt, const uint32_t* args) {
    char field[longest_piece];

    for (;;) {
        const int32_t run = length_before(fmt, '%');
        require_room(run);
        output(fmt, run);
        fmt += run;
        if (!accept(fmt, '%'))
            break;

        const field_style style = read_style(fmt);
        const char conversion = *fmt;
        // A "%" at the very end: fmt stays on the terminator, so the next round finds an empty run
        // and leaves the loop.
        if (conversion == '\0')
            continue;

        if (const uint32_t base = base_of(conversion))
            output(field, number_field(field, *args++, base, conversion, style));
        else if (conversion == 'c' || conversion == 's')
            output(field, text_field(field, *args++, conversion, style));
        else
            output(fmt, 1);
        ++fmt;
    }
    output(end_of_output, 1);
}

} // namespace pelgrun
