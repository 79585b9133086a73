// The loader's memory on the host.
#pragma once

#include "start/tool/support.h"
#include "unpack/payload.h"

#include <layout.h>

namespace pelgrun::host {

constexpr uint8_t untouched = 0xA5;

// Kept from run to run: the largest takes longer to allocate than a stream takes to decode.
inline probability* workspace_for(uint8_t properties) {
    static std::map<size_t, std::vector<probability>> by_size;
    const size_t words =
        workspace_bytes(lc_of(properties), lp_of(properties)) / sizeof(probability);
    return by_size.try_emplace(words, words).first->second.data();
}

// Each region is a block of exactly its size, so AddressSanitizer sees a step of one byte outside.
struct memory {
    bytes payload;
    bytes area;

    memory(bytes stream, size_t area_size)
        : payload(std::move(stream)), area(area_size, untouched) {
        layout::payload_start = payload.data();
        layout::payload_end = payload.data() + payload.size();
        layout::kernel_load_address = area.data();
        layout::link_base = area.data() + area.size();
        layout::stack_top = workspace_for(payload[0]);
        payload_properties = {};
    }
};

struct unpacked {
    bool ok;
    bytes area;
};

inline unpacked unpack(const bytes& stream, size_t area_size) {
    memory ram(stream, area_size);
    const bool ok = read_payload_header() && lzma_decode_image();
    return {ok, std::move(ram.area)};
}

} // namespace pelgrun::host
