// The range decoder: turns the payload's bytes into bits, bit trees and plain numbers.
//
// Every operation returns false when it needs a byte and the input has run out. All of them are
// expanded in place, so that the decoder's four words never leave the registers.
#pragma once

#include "unpack/payload.h"

#include <layout.h>

namespace pelgrun {

struct position_masks {
    uint32_t pos_state;
    uint32_t literal;
};

[[nodiscard]] inline position_masks init_decoder_workspace() {
    const auto [lc, lp, pb, unused] = payload_properties;
    payload_properties.workspace = reinterpret_cast<decoder_workspace*>(layout::stack_top);

    probability* word = layout::stack_top;
    probability* const end = word + workspace_bytes(lc, lp) / sizeof(probability);
    do
        *word++ = certainty / 2;
    while (word != end);

    return {.pos_state = (1U << pb) - 1, .literal = (1U << lp) - 1};
}

struct range_decoder {
    uint32_t range;
    uint32_t code;
    const uint8_t* cursor;
    const uint8_t* limit;
};

[[nodiscard, gnu::always_inline]] inline bool rc_init(range_decoder& rc) {
    if (payload_remaining < rc_start_bytes)
        return false;
    rc = {0xFFFFFFFF, 0, payload_cursor, payload_cursor + payload_remaining};
    for (uint32_t i = 0; i < rc_start_bytes; ++i) // the first byte falls off the top unseen
        rc.code = rc.code << 8 | *rc.cursor++;
    return true;
}

[[nodiscard, gnu::always_inline]] inline bool rc_normalize(range_decoder& rc) {
    if (rc.range < rc_min_range) [[unlikely]] {
        if (rc.cursor == rc.limit) [[unlikely]]
            return false;
        rc.range <<= 8;
        rc.code = rc.code << 8 | *rc.cursor++;
    }
    return true;
}

[[nodiscard, gnu::always_inline]] inline bool rc_decode_bit(range_decoder& rc, probability& word,
                                                            bool& bit) {
    const probability p = word;
    if (!rc_normalize(rc))
        return false;

    const uint32_t bound = (rc.range >> probability_bits) * p;
    if (rc.code < bound) {
        rc.range = bound;
        word = p + ((certainty - p) >> adaptation_shift);
        bit = false;
    } else {
        rc.range -= bound;
        rc.code -= bound;
        word = p - (p >> adaptation_shift);
        bit = true;
    }
    return true;
}

// Bits of even odds, most significant first.
[[nodiscard, gnu::always_inline]] inline bool
rc_decode_direct_bits(range_decoder& rc, uint32_t bits, uint32_t& value) {
    value = 0;
    do {
        if (!rc_normalize(rc))
            return false;
        rc.range >>= 1;
        value <<= 1;
        if (rc.code >= rc.range) {
            rc.code -= rc.range;
            value |= 1;
        }
    } while (--bits != 0);
    return true;
}

// Most significant bit first.
[[nodiscard, gnu::always_inline]] inline bool
rc_decode_bit_tree(range_decoder& rc, probability* tree, uint32_t bits, uint32_t& value) {
    uint32_t node = 1;
    do {
        bool bit;
        if (!rc_decode_bit(rc, tree[node], bit))
            return false;
        node = 2 * node + bit;
    } while (node < 1U << bits);
    value = node - (1U << bits);
    return true;
}

// Least significant bit first.
[[nodiscard, gnu::always_inline]] inline bool
rc_decode_reverse_bit_tree(range_decoder& rc, probability* tree, uint32_t bits, uint32_t& value) {
    uint32_t node = 1;
    value = 0;
    for (uint32_t i = 0; i < bits; ++i) {
        bool bit;
        if (!rc_decode_bit(rc, tree[node], bit))
            return false;
        node = 2 * node + bit;
        value |= uint32_t{bit} << i;
    }
    return true;
}

// The encoder flushes enough bytes for one more normalisation; a stream without them was cut.
[[nodiscard, gnu::always_inline]] inline bool rc_final_check(const range_decoder& rc) {
    return rc.range >= rc_min_range || rc.cursor != rc.limit;
}

} // namespace pelgrun
