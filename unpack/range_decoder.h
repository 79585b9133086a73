// The range decoder: turns the payload's bytes into bits, bit trees and plain numbers.
//
// An operation returns false when it needs a byte and the input has run out. All are expanded in
// place, so that the decoder's four words never leave their registers. Their shape is tuned to the
// instruction: after any change, run `make bench`.
#pragma once

#include "unpack/payload.h"

namespace pelgrun {

template <typename T>
[[gnu::always_inline]] inline T* at_offset(T* base, size_t bytes) {
    return reinterpret_cast<T*>(reinterpret_cast<char*>(base) + bytes);
}

// ---- A run

// The low bits of the output position that count, as `pb` and `lp` say.
struct position_masks {
    uint32_t pos_state;
    uint32_t literal;
};

// Places the workspace and sets every probability to even odds.
[[nodiscard]] position_masks init_decoder_workspace();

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

// A shift, where a comparison with 2^24 would tie up a register.
[[nodiscard, gnu::always_inline]] inline bool rc_needs_byte(const range_decoder& rc) {
    const uint32_t top_byte = rc.range >> rc_min_range_bits;
    return top_byte == 0;
}

[[nodiscard, gnu::always_inline]] inline bool rc_normalize(range_decoder& rc) {
    if (rc_needs_byte(rc)) {
        if (rc.cursor == rc.limit) [[unlikely]]
            return false;
        rc.range <<= 8;
        rc.code = rc.code << 8 | *rc.cursor++;
    }
    return true;
}

// An encoder writes enough for one more normalisation, so a stream that lacks it was cut short.
[[nodiscard, gnu::always_inline]] inline bool rc_final_check(const range_decoder& rc) {
    return !rc_needs_byte(rc) || rc.cursor != rc.limit;
}

// ---- Bits

constexpr probability after_one(probability p) {
    return p - (p >> adaptation_shift);
}

// p + ((certainty - p) >> adaptation_shift), with the constant where an instruction can hold it.
constexpr probability after_zero(probability p) {
    constexpr probability highest = certainty - (1U << adaptation_shift) + 1;
    return p - static_cast<uint32_t>(static_cast<int32_t>(p - highest) >> adaptation_shift);
}

static_assert([] {
    for (probability p = 0; p <= certainty; ++p)
        if (after_zero(p) != p + ((certainty - p) >> adaptation_shift))
            return false;
    return true;
}());

// Splits the range by the odds `p` that `word` holds, keeps the side that the code is on, and
// returns which. Callers load `p` before they normalise: the load fills that test's delay slot.
[[nodiscard, gnu::always_inline]] inline bool rc_split(range_decoder& rc, probability& word,
                                                       probability p) {
    const uint32_t bound = (rc.range >> probability_bits) * p;
    if (rc.code >= bound) {
        rc.code -= bound;
        rc.range -= bound;
        word = after_one(p);
        return true;
    }
    rc.range = bound;
    word = after_zero(p);
    return false;
}

[[nodiscard, gnu::always_inline]] inline bool rc_decode_bit(range_decoder& rc, probability& word,
                                                            bool& bit) {
    const probability p = word;
    if (!rc_normalize(rc))
        return false;
    bit = rc_split(rc, word, p);
    return true;
}

// Bits at even odds, most significant first. No branch depends on them: it would be a coin toss.
[[nodiscard, gnu::always_inline]] inline bool
rc_decode_direct_bits(range_decoder& rc, uint32_t bits, uint32_t& value) {
    constexpr uint32_t top_bit = 0x80000000;
    value = top_bit >> bits; // a marker that counts the bits on its way back to the top
    do {
        value *= 2;
        if (!rc_normalize(rc))
            return false;
        rc.range >>= 1;
        const uint32_t rest = rc.code - rc.range; // wraps when the bit is 0
        value += rest < rc.code;
        rc.code = rest < rc.code ? rest : rc.code;
    } while (value < top_bit);
    value &= ~top_bit;
    return true;
}

// ---- Bit trees

// A node goes by its offset in bytes, which saves a shift for every bit.
constexpr uint32_t node_bytes = sizeof(probability);
constexpr uint32_t tree_root = 1 * node_bytes;

// `rc_decode_bit` at `node`, which then moves down to the child that the bit names.
[[nodiscard, gnu::always_inline]] inline bool rc_descend(range_decoder& rc, probability* tree,
                                                         uint32_t& node, bool& bit) {
    probability& word = *at_offset(tree, node);
    const probability p = word;
    if (!rc_normalize(rc))
        return false;
    node *= 2; // only here does it fill the split's delay slot, hence no call of rc_decode_bit
    bit = rc_split(rc, word, p);
    if (bit)
        node += node_bytes;
    return true;
}

// Most significant bit first, `unroll` bits to a turn of the loop: some 100 bytes of code each.
template <uint32_t bits, uint32_t unroll = 1>
[[nodiscard, gnu::always_inline]] inline bool
rc_decode_bit_tree(range_decoder& rc, probability* tree, uint32_t& value) {
    static_assert(bits % unroll == 0);
    uint32_t node = tree_root;
    do {
#pragma GCC unroll 8
        for (uint32_t i = 0; i < unroll; ++i) {
            bool bit;
            if (!rc_descend(rc, tree, node, bit))
                return false;
        }
    } while (unroll < bits && node < sizeof(bit_tree<bits>));
    value = node / node_bytes - (1U << bits);
    return true;
}

// Least significant bit first.
[[nodiscard, gnu::always_inline]] inline bool
rc_decode_reverse_bit_tree(range_decoder& rc, probability* tree, uint32_t bits, uint32_t& value) {
    uint32_t node = tree_root;
    uint32_t weight = 1;
    value = 0;
    do {
        bool bit;
        if (!rc_descend(rc, tree, node, bit))
            return false;
        if (bit)
            value += weight;
        weight *= 2;
    } while (weight != 1U << bits);
    return true;
}

} // namespace pelgrun
