// The main sequence and the cache sync, under the sanitizers.
#include "tests/host/memory.h"
#include "tests/host/platform.h"
#include "tests/messages.h"
#include "tests/stream_writer.h"

#include <gtest/gtest.h>

namespace pelgrun {
namespace {

host::trace boot() {
    return host::run([] { boot_kernel(0, 1, 0x80000000, 0xFFFFFFFF); });
}

TEST(MainSequence, SyncsTheStatedSizeAndEntersTheKernel) {
    const host::memory ram(stream_writer().literals("ab").end_marker().finish(100), 200);
    const auto entry = reinterpret_cast<uintptr_t>(ram.area.data());
    const host::trace trace = boot();

    EXPECT_EQ(trace.end, host::ending::jumped);
    EXPECT_EQ(trace.wire, wire::started(entry));
    EXPECT_EQ(trace.entry, entry);
    const auto [a0, a1, a2, a3] = trace.args;
    EXPECT_EQ((std::array{a0, a1, a2, a3}), (std::array{0U, 1U, 0x80000000, 0xFFFFFFFF}));
    EXPECT_EQ(trace.cache_ops, host::run([&] { sync_cache_range(entry, 100); }).cache_ops);
}

TEST(MainSequence, HaltsOnAFailureWithoutTouchingTheCaches) {
    const std::pair<bytes, std::string> cases[] = {
        {stream_writer(225).finish(), wire::bad_properties},
        {stream_writer().literals("ab").match(3, 2).finish(4), wire::data_error},
    };
    for (const auto& [stream, sent] : cases) {
        const host::memory ram(stream, 4);
        const host::trace trace = boot();
        EXPECT_EQ(trace.end, host::ending::spinning);
        EXPECT_EQ(trace.wire, sent);
        EXPECT_TRUE(trace.cache_ops.empty());
    }
}

TEST(CacheSync, CoversEveryLineThatHoldsAByteOfTheRange) {
    const struct {
        uintptr_t start;
        uint32_t length;
        std::vector<uintptr_t> lines;
    } cases[] = {
        {0x80060000, 0, {}},
        {0x80060005, 0, {}},
        {0x80060000, 1, {0x80060000}},
        {0x80060000, 32, {0x80060000}},
        {0x80060000, 65, {0x80060000, 0x80060020, 0x80060040}},
        {0x8006001F, 2, {0x80060000, 0x80060020}},
    };
    for (const auto& c : cases) {
        decltype(host::trace::cache_ops) expected;
        for (const uintptr_t line : c.lines)
            expected.insert(expected.end(), {{'D', line}, {'I', line}});
        EXPECT_EQ(host::run([&] { sync_cache_range(c.start, c.length); }).cache_ops, expected);
    }
}

} // namespace
} // namespace pelgrun
