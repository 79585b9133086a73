// From a format string to the bytes on the wire.
#include "console/format.h"
#include "console/sink.h"
#include "tests/host/platform.h"

#include <gtest/gtest.h>

namespace pelgrun {
namespace {

using namespace std::string_literals;
using words = std::vector<uint32_t>;

std::string spaces(size_t count) {
    return std::string(count, ' ');
}

// A string argument is a 32-bit address, which static storage has in a program that is not PIE.
uint32_t string_word(const std::string& text) {
    // Copies are never freed, so the strings of all tests together, each with its terminating
    // zero, must fit here.
    static char pool[4096];
    static size_t used = 0;
    char* copy = &pool[used];
    // copy() writes no terminator. The zero is already there, because static storage starts
    // zeroed, and the + 1 steps over it.
    used += text.copy(copy, text.size()) + 1;
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(copy));
}

// The format and the words are blocks of their exact sizes: reading past either is caught.
host::trace print(const std::string& format, const words& args) {
    const std::vector<char> fmt(format.c_str(), format.c_str() + format.size() + 1);
    return host::run([&] { lp_Print(fmt.data(), args.data()); });
}

struct print_case {
    std::string format;
    words args;
    std::string wire;
};

void expect_prints(const std::vector<print_case>& cases,
                   host::ending end = host::ending::returned) {
    for (const auto& [format, args, wire] : cases) {
        const host::trace trace = print(format, args);
        EXPECT_EQ(trace.wire, wire) << format;
        EXPECT_EQ(trace.end, end) << format;
    }
}

// A byte with its high bit set becomes a negative word: 0x80 is stored as 0xFFFFFF80. The return
// is added even if one already precedes the line feed. One zero byte of length 1 stores nothing,
// since it marks the end of output, while two are stored as data.
TEST(SerialSink, StoresEachByteSignExtendedWithAReturnAfterEachLineFeed) {
    const struct {
        const char* text;
        int32_t length;
        words stored;
    } cases[] = {
        {"a\nb", 3, {'a', '\n', '\r', 'b'}},
        {"\r\n\n", 3, {'\r', '\n', '\r', '\n', '\r'}},
        {"\x80\xFF\x7F", 3, {0xFFFFFF80, 0xFFFFFFFF, 0x7F}},
        {"ab", 1, {'a'}},
        {"\0", 2, {0, 0}},
        {"", 1, {}},
        {nullptr, 0, {}},
        {nullptr, INT32_MIN, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::run([&] { console_output(7, c.text, c.length); }).uart_words, c.stored);
}

// Zero padding goes between sign and digits, other padding before the sign: "-00123" but "x-5".
// Left adjustment pads with spaces even if the pad character is '0'. Only the low byte of pad_char
// counts, so 0x12345630 pads with '0'.
TEST(NumberConverter, WritesTheFieldAndNothingMore) {
    const struct {
        uint32_t value, base, negative;
        int32_t width;
        uint32_t left_adjust, pad_char, upper_case;
        std::string field;
    } cases[] = {
        {0, 10, 0, 0, 0, ' ', 0, "0"},
        {0, 10, 1, 3, 0, '0', 0, "-00"},
        {123, 10, 1, 6, 0, ' ', 0, "  -123"},
        {123, 10, 2, 6, 0, 0x12345630, 0, "-00123"},
        {123, 10, 1, 4, 0, '0', 0, "-123"},
        {123, 10, 1, INT32_MIN, 0, '0', 0, "-123"},
        {123, 10, 1, 6, 0x80000000, '0', 0, "-123  "},
        {5, 10, 1, 3, 0, 'x', 0, "x-5"},
        {0x9AF, 16, 0, 5, 0, '0', 0, "009af"},
        {0x9AF, 16, 0, 2, 0, ' ', 0x100, "9AF"},
        {0xFFFFFFFF, 2, 1, 0, 0, ' ', 0, '-' + std::string(32, '1')},
    };
    for (const auto& c : cases) {
        // The longest field takes 33 bytes, a sign and 32 binary digits. The '#' bytes behind a
        // field reveal any write past it, even a terminating zero.
        std::string buf(40, '#');
        const auto length =
            static_cast<size_t>(format_number(buf.data(), c.value, c.base, c.negative, c.width,
                                              c.left_adjust, c.pad_char, c.upper_case));
        EXPECT_EQ(length, c.field.size()) << c.field;
        EXPECT_EQ(buf, c.field + std::string(40 - c.field.size(), '#'));
    }
}

// A width wraps at 32 bits and is then signed: 4294967301 becomes 5, while 4294967295 becomes -1
// and pads nothing. A precision is parsed but has no effect.
TEST(FormatEngine, PrintsNumbers) {
    expect_prints({
        {"%b %o %O", {5, 8, 0xFFFFFFFF}, "101 10 37777777777"},
        {"%d %D %d", {0x80000000, 0xFFFFFFFF, 0x7FFFFFFF}, "-2147483648 -1 2147483647"},
        {"%u%U", {0xFFFFFFFF, 0x80000000}, "42949672952147483648"},
        {"%x %X\n", {0xDEADBEEF, 0xDEADBEEF}, "deadbeef DEADBEEF\n\r"},
        {"%08d|%-08x|%l-5d|", {-42U, 0x1F, 42}, "-0000042|1f      |42   |"},
        {"%005d|%00d|%5.3d|%.d", {42, 42, 42, 42}, "00042|42|   42|42"},
        {"%4294967301d|%4294967295d", {42, 42}, "   42|42"},
    });
}

// The '0' flag pads with spaces here. A width that wraps to a negative number drops a character,
// though its word is taken, but leaves a string whole. A lone zero character vanishes, because the
// sink takes its piece for the end of output.
TEST(FormatEngine, PrintsCharactersAndStrings) {
    const uint32_t hello = string_word("he%lo");
    expect_prints({
        {"%c|%03c|%-3c|%0c", {0x12345641, 'B', 'C', 'D'}, "A|  B|C  |D"},
        {"%c|%2c|%-2c", {0, 0, 0}, "| \0|\0 "s},
        {"%4294967295c%2147483648c%-2147483648c%d", {'A', 'B', 'C', 7}, "7"},
        {"%08s|%-8s|%3s|%.2s", {hello, hello, hello, hello}, "   he%lo|he%lo   |he%lo|he%lo"},
        {"%2147483648s|%s|%2s", {hello, string_word(""), string_word("")}, "he%lo||  "},
    });
}

// The 'l', the flag and the width have a fixed order. In %0-5d the '-' comes too late, so it is
// printed as the conversion and 5d follows as plain text.
TEST(FormatEngine, PrintsAnyOtherConversionAsItselfAndTakesNoWord) {
    expect_prints({
        {"%0-5d %--5d %-ld %lld %.5.5d", {}, "-5d -5d ld ld .5d"},
        {"%5%%d", {1}, "%1"},
    });
    for (int byte = 1; byte <= UINT8_MAX; ++byte) {
        const char c = static_cast<char>(byte);
        // Left out are conversions that take a word, digits, which would extend the precision, and
        // the line feed, which gains a return. Otherwise the 5 printed by %d proves that no word
        // was taken before it.
        if ("bcdDoOsuUxX0123456789\n"s.find(c) == std::string::npos)
            expect_prints({{"%9."s + c + "%d", {5}, {c, '5'}}});
    }
}

TEST(FormatEngine, EndsWithTheFormatEvenInsideAConversion) {
    for (const char* tail : {"", "%", "%l", "%-", "%0", "%5", "%.", "%.3"})
        expect_prints({{"abc"s + tail, {}, "abc"}});
}

// The text before a conversion is handed over even when empty, and so is the last run. A lone % at
// the end adds no piece of its own.
TEST(FormatEngine, HandsOverEveryRunAndThenTheEndOfOutput) {
    using pieces = std::vector<std::string>;
    EXPECT_EQ(print("at %x.", {0xA}).pieces, (pieces{"at ", "a", ".", "\0"s}));
    EXPECT_EQ(print("%d%%%", {1}).pieces, (pieces{"", "1", "", "%", "", "", "\0"s}));
}

// The limit holds for each piece, not for the whole output: 256 + 1 + 256 bytes pass.
TEST(FormatEngine, TakesPiecesOf256Bytes) {
    expect_prints({
        {spaces(256) + "%d" + spaces(256), {1}, spaces(256) + "1" + spaces(256)},
        {"%256d%-256c", {1, 'A'}, spaces(255) + "1A" + spaces(255)},
        {"%256s%s", {string_word("s"), string_word(spaces(256))}, spaces(255) + "s" + spaces(256)},
    });
}

// Padding counts towards the length. Earlier pieces stay on the wire, but nothing of the long one
// gets there.
TEST(FormatEngine, StopsForGoodAtALongerPiece) {
    const std::string fatal = "fatal error in lp_Print!";
    expect_prints(
        {
            {"x%d" + spaces(257), {1}, "x1" + fatal},
            {"x%-257d", {1}, "x" + fatal},
            {"%257c", {'A'}, fatal},
            {"%2147483647s", {string_word("s")}, fatal},
            {"%s", {string_word(spaces(257))}, fatal},
        },
        host::ending::spinning);
}

} // namespace
} // namespace pelgrun
