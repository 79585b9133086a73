// The decoder's corner cases. The host and the real image both have to get them right.
#pragma once

#include "tests/stream_writer.h"

namespace pelgrun {

struct stream_case {
    std::string name;
    bytes stream;
    bool ok;
    std::string output; // all that is written
};

inline std::vector<stream_case> stream_cases() {
    const auto abcd = [] { return stream_writer().literals("abcd"); };
    const auto with = [](bytes stream, size_t index, uint8_t byte) {
        stream.resize(std::max(stream.size(), index + 1));
        stream[index] = byte;
        return stream;
    };

    return {
        {"nothing to unpack", stream_writer().finish(), true, ""},
        {"a match from the first byte", abcd().match(4, 2).finish(), true, "abcdab"},
        {"a match over its own output", abcd().match(2, 7).finish(), true, "abcdcdcdcdc"},
        {"the longest match", abcd().match(1, 273).finish(), true, "abc" + std::string(274, 'd')},
        {"distances start at 1", abcd().rep(3, 2).short_rep().finish(), true, "abcdddd"},
        {"a match cut to one byte", abcd().match(4, 9).finish(5), true, "abcda"},
        {"a match cut to two bytes", abcd().match(4, 9).finish(6), true, "abcdab"},
        {"a match cut by one byte", abcd().match(4, 4).finish(7), true, "abcdabc"},
        {"an early end marker", abcd().end_marker().literals("ef").finish(9), true, "abcd"},
        {"only an end marker", stream_writer().end_marker().finish(9), true, ""},
        {"damage behind the last byte", abcd().match(99, 2).finish(4), true, "abcd"},
        {"spare input", with(abcd().finish(), 40, 0xFF), true, "abcd"},
        {"a first coder byte other than 0", with(abcd().finish(), 13, 0xFF), true, "abcd"},
        {"a size with a high half", abcd().finish(0xFFFFFFFF'00000004), true, "abcd"},

        {"a short repeat first", stream_writer().short_rep().finish(9), false, ""},
        {"a long repeat first", stream_writer().rep(0, 2).finish(2), false, ""},
        {"the oldest repeat first", stream_writer().rep(3, 2).finish(2), false, ""},
        {"a match from before the start", abcd().match(5, 2).finish(6), false, "abcd"},
        {"a distance of 2^31", abcd().match(0x80000000, 2).finish(6), false, "abcd"},
        {"one short of the end marker", abcd().match(0xFFFFFFFF, 2).finish(6), false, "abcd"},
    };
}

} // namespace pelgrun
