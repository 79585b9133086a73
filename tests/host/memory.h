// The loader's memory on the host.
#pragma once

#include "start/tool/support.h"
#include "unpack/payload.h"

#include <layout.h>

namespace pelgrun::host {

constexpr uint8_t untouched = 0xA5;

// Each region is a block of exactly its size, so AddressSanitizer sees a step of one byte outside.
struct memory {
    bytes payload;
    bytes area;
    std::vector<probability> workspace;

    memory(const bytes& stream, size_t area_size)
        : payload(stream), area(area_size, untouched),
          workspace(workspace_bytes(lc_of(stream[0]), lp_of(stream[0])) / sizeof(probability)) {
        layout::payload_start = payload.data();
        layout::payload_end = payload.data() + payload.size();
        layout::kernel_load_address = area.data();
        layout::link_base = area.data() + area.size();
        layout::stack_top = workspace.data();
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
