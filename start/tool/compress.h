// Writes payloads, with liblzma, and reads back what their headers state.
#pragma once

#include "start/tool/support.h"

namespace pelgrun {

constexpr uint64_t size_not_stated = UINT64_MAX;

struct stream_header {
    uint8_t properties;
    uint32_t dictionary_size;
    uint64_t unpacked_size;
};

[[nodiscard]] bytes write_header(const stream_header& header);
[[nodiscard]] stream_header read_header(const uint8_t* stream);

// lc 1, lp 2, pb 2: a byte's place in its instruction says more than the byte before it.
constexpr uint8_t mips_properties = 0x6D;

// A stream that states its size and has no end marker. liblzma takes lc + lp up to 4.
[[nodiscard]] bytes compress(const bytes& kernel, uint8_t properties = mips_properties);

} // namespace pelgrun
