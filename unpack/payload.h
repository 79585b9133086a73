// The embedded LZMA stream: its header, its decoding, and the eight words that make up bss.
#pragma once

#include "unpack/lzma_format.h"

namespace pelgrun {

struct lzma_properties {
    uint32_t lc; // high bits of the previous byte that choose a literal's context
    uint32_t lp; // low bits of the position that choose a literal's context
    uint32_t pb; // low bits of the position that form `pos_state`
    decoder_workspace* workspace;
};

extern const uint8_t* payload_cursor; // after the header: the range-coded body
extern uint32_t payload_remaining;    // and its length
extern lzma_properties payload_properties;
extern uint32_t unpacked_size;
extern uint8_t* kernel_load_address;

// Goes by address, because to C++ two link-time symbols are unrelated arrays.
inline uint32_t bytes_between(const void* low, const void* high) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(high) -
                                 reinterpret_cast<uintptr_t>(low));
}

// Sets the eight words, all but the workspace. False if the properties byte is out of range.
[[nodiscard]] bool read_payload_header();

// Writes the kernel: `unpacked_size` bytes of it, or fewer if an end marker says so. False if the
// stream is damaged or states a size that the kernel load area cannot hold.
[[nodiscard]] bool lzma_decode_image();

} // namespace pelgrun
