#include "unpack/payload.h"

#include <layout.h>

namespace pelgrun {

const uint8_t* payload_cursor;
uint32_t payload_remaining;
lzma_properties payload_properties;
uint32_t unpacked_size;
uint8_t* kernel_load_address;

namespace {

// Tests no bound: the build refuses a payload too short for its header.
uint32_t payload_next_byte() {
    --payload_remaining;
    return *payload_cursor++;
}

// Little-endian. One copy is smaller than three.
[[gnu::noinline]] uint32_t payload_next_word() {
    uint32_t word = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8)
        word |= payload_next_byte() << shift;
    return word;
}

} // namespace

bool read_payload_header() {
    kernel_load_address = layout::kernel_load_address;
    payload_cursor = layout::payload_start;
    payload_remaining = bytes_between(layout::payload_start, layout::payload_end);

    const uint32_t properties = payload_next_byte();
    payload_next_word(); // the dictionary size: here the whole output is the dictionary
    unpacked_size = payload_next_word();
    payload_next_word(); // the size's high half

    if (properties >= properties_values)
        return false;
    payload_properties.lc = lc_of(properties);
    payload_properties.lp = lp_of(properties);
    payload_properties.pb = pb_of(properties);
    return true;
}

} // namespace pelgrun
