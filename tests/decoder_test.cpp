// From a stream to the bytes in the kernel load area.
#include "tests/host/memory.h"
#include "tests/reference.h"
#include "tests/stream_cases.h"

#include <gtest/gtest.h>

namespace pelgrun {
namespace {

// Gives the load area as it must look afterwards: the output, then the fill value that
// host::memory put there, so a stray write behind the output shows.
bytes padded(bytes output, size_t size) {
    output.resize(size, host::untouched);
    return output;
}

bytes first(const bytes& stream, size_t count) {
    return {stream.data(), stream.data() + count};
}

void expect_unpacks(const bytes& stream, const bytes& kernel) {
    const auto [ok, area] = host::unpack(stream, kernel.size());
    EXPECT_TRUE(ok && area == kernel) << "properties " << int{stream[0]};
}

// The first byte is (pb * 5 + lp) * 9 + lc, so 0x6D, or 109, gives lc 1, lp 2, pb 2, and 224 is
// the largest valid value. Of the eight size bytes only the low four are kept, lowest first. A
// refused header still sets the size and the cursor.
TEST(Header, IsReadWholeBeforeThePropertiesAreJudged) {
    const struct {
        uint8_t properties;
        bool ok;
        std::array<uint32_t, 3> lc_lp_pb;
    } cases[] = {
        {0x5D, true, {3, 0, 2}}, {0x6D, true, {1, 2, 2}}, {224, true, {8, 4, 4}},
        {225, false, {0, 0, 0}}, {255, false, {0, 0, 0}},
    };
    for (const auto& [properties, ok, lc_lp_pb] : cases) {
        const host::memory ram({properties, 1, 2, 3, 4, 0x85, 0x86, 0x87, 0x88, 9, 10, 11, 12, 13},
                               1);
        EXPECT_EQ(read_payload_header(), ok);
        const auto [lc, lp, pb, workspace] = payload_properties;
        EXPECT_EQ((std::array{lc, lp, pb}), lc_lp_pb);
        EXPECT_EQ(unpacked_size, 0x88878685);
        EXPECT_EQ(payload_cursor, &ram.payload[13]);
        EXPECT_EQ(payload_remaining, 1U);
        EXPECT_EQ(kernel_load_address, ram.area.data());
    }
}

TEST(Decoder, UnpacksWhatLiblzmaWrites) {
    const bytes program = read_file("/proc/self/exe");
    // The test program must be at least 1 MiB long, because first() does not check the count.
    const bytes kernel = first(program, 1 << 20);
    // 0xB8 means lc 4, lp 0 and 0xD8 means lc 0, lp 4. Both reach the sum of 4 that liblzma
    // allows.
    for (const uint8_t properties : bytes{mips_properties, 0x00, 0x5D, 0xB8, 0xD8})
        expect_unpacks(compress(kernel, properties), kernel);
}

TEST(Decoder, UnpacksEveryKindOfSymbolUnderAll225Properties) {
    for (uint8_t properties = 0; properties < 225; ++properties) {
        stream_writer writer(properties);
        const bytes stream = writer.random_symbols(1500, properties).finish();
        expect_unpacks(stream, writer.output());

        if (lc_of(properties) + lp_of(properties) <= LZMA_LCLP_MAX) { // this checks the writer
            const auto [accepted, output] = unpack_with_liblzma(stream);
            EXPECT_TRUE(accepted && output == writer.output());
        }
    }
}

TEST(Decoder, GetsTheCornerCasesRight) {
    for (const auto& [name, stream, ok, output] : stream_cases()) {
        const size_t size = static_cast<uint32_t>(read_header(stream.data()).unpacked_size);
        const host::unpacked result = host::unpack(stream, size);
        EXPECT_EQ(result.ok, ok) << name;
        // This holds for refused streams too: what was decoded before the failure stays, and the
        // rest is untouched.
        EXPECT_EQ(result.area, padded({output.begin(), output.end()}, size)) << name;
    }
}

TEST(Decoder, RefusesASizeAboveTheLoadAreaBeforeItWrites) {
    // 5 is one byte too many for the area of 4, and 0x80000000 would pass as negative in a signed
    // comparison.
    for (const uint64_t size : {uint64_t{5}, uint64_t{0x80000000}, size_not_stated}) {
        const auto [ok, area] =
            host::unpack(stream_writer().literals("abcd").end_marker().finish(size), 4);
        EXPECT_FALSE(ok) << size;
        EXPECT_EQ(area, padded({}, 4)) << size;
    }
}

TEST(Decoder, FailsOnAStreamCutAnywhereAndKeepsOnlyWholeSymbols) {
    stream_writer writer;
    std::vector<size_t> symbol_ends{0};
    // Writing one symbol at a time records the output size at each symbol boundary.
    for (uint32_t seed = 0; seed < 600; ++seed)
        symbol_ends.push_back(writer.random_symbols(1, seed).output().size());
    // One byte more than the symbols give, so a cut stream cannot reach the stated size and pass
    // as complete.
    const size_t size = writer.output().size() + 1;
    const bytes stream = writer.end_marker().finish(size);

    auto end = symbol_ends.begin();
    for (size_t length = header_bytes; length < stream.size(); ++length) {
        const auto [ok, area] = host::unpack(first(stream, length), size);
        ASSERT_FALSE(ok) << length;
        // A longer stream never yields less output, so the search only moves forward. An area that
        // ends inside a symbol matches no boundary and runs the search to its end.
        while (end != symbol_ends.end() && area != padded(first(writer.output(), *end), size))
            ++end;
        ASSERT_NE(end, symbol_ends.end()) << length;
    }
    // The range decoder needs five bytes to start, so four must fail even when no output is
    // wanted.
    EXPECT_FALSE(host::unpack(first(stream_writer().finish(), header_bytes + 4), 0).ok);
}

// Now and then no symbol needs a stream's last byte. Only the final check can miss it then.
TEST(Decoder, MissesALastByteThatNoSymbolNeeds) {
    int written_whole = 0;
    for (uint32_t seed = 0; seed < 100; ++seed) {
        stream_writer writer;
        const bytes stream = writer.random_symbols(5, seed).finish();
        expect_unpacks(stream, writer.output());
        const auto [ok, area] =
            host::unpack(first(stream, stream.size() - 1), writer.output().size());
        EXPECT_FALSE(ok) << seed;
        written_whole += area == writer.output();
    }
    // At least one cut stream must have given its full output and still been refused, or the loop
    // has not tested the final check.
    EXPECT_GT(written_whole, 0);
}

} // namespace
} // namespace pelgrun
