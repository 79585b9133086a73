// The symbol decoder: literals, matches, lengths and distances. The output is the dictionary.
#include "unpack/range_decoder.h"

namespace pelgrun {
namespace {

// The state remembers the last few symbols. It is below this when the last one was a literal.
constexpr uint32_t literal_states = 7;

constexpr uint32_t state_after_literal(uint32_t state) {
    return state < 4 ? 0 : state < 10 ? state - 3 : state - 6;
}
constexpr uint32_t state_after_match(uint32_t state) {
    return state < literal_states ? 7 : 10;
}
constexpr uint32_t state_after_long_rep(uint32_t state) {
    return state < literal_states ? 8 : 11;
}
constexpr uint32_t state_after_short_rep(uint32_t state) {
    return state < literal_states ? 9 : 11;
}

// All of this lives in registers, because every function that takes it is expanded in place.
struct decoder {
    range_decoder rc;
    decoder_workspace& model;
    uint8_t* const output;
    const uint32_t size;
    const uint32_t lc;
    const position_masks masks;

    uint32_t now_pos = 0;
    uint32_t previous_byte = 0;
    uint32_t state = 0;
    uint32_t rep0 = 1, rep1 = 1, rep2 = 1, rep3 = 1; // the latest distances, newest first
};

[[gnu::always_inline]] inline uint32_t match_byte(const decoder& d) {
    return d.output[d.now_pos - d.rep0];
}

[[gnu::always_inline]] inline void put_byte(decoder& d, uint32_t byte) {
    d.output[d.now_pos++] = static_cast<uint8_t>(byte);
    d.previous_byte = byte;
}

[[nodiscard, gnu::always_inline]] inline bool decode_literal(decoder& d) {
    const uint32_t context =
        ((d.now_pos & d.masks.literal) << d.lc) + (d.previous_byte >> (literal_bits - d.lc));
    literal_coder& coder = d.model.literal[context];

    // After a match, the byte that would have continued it guides the bits up to the first miss.
    bool guided = d.state >= literal_states;
    const uint32_t guide = guided ? match_byte(d) : 0;
    uint32_t node = 1;
    for (uint32_t shift = literal_bits; shift-- > 0;) {
        const bool expected = guide >> shift & 1;
        bool bit;
        if (!rc_decode_bit(d.rc, guided ? coder.matched[expected][node] : coder.plain[node], bit))
            return false;
        node = 2 * node + bit;
        guided = guided && bit == expected;
    }
    put_byte(d, node - (1U << literal_bits));
    d.state = state_after_literal(d.state);
    return true;
}

// Gives the length less `min_match_length`.
[[nodiscard, gnu::always_inline]] inline bool decode_length(range_decoder& rc, length_coder& coder,
                                                            uint32_t pos_state, uint32_t& value) {
    bool longer;
    if (!rc_decode_bit(rc, coder.choice, longer))
        return false;
    if (!longer)
        return rc_decode_bit_tree(rc, coder.low[pos_state], short_length_bits, value);

    if (!rc_decode_bit(rc, coder.second_choice, longer) ||
        !rc_decode_bit_tree(rc, longer ? coder.high : coder.middle[pos_state],
                            longer ? long_length_bits : short_length_bits, value))
        return false;
    value += (longer ? 2U : 1U) << short_length_bits;
    return true;
}

// Gives the distance less one, or `end_marker`.
[[nodiscard, gnu::always_inline]] inline bool
decode_distance(range_decoder& rc, decoder_workspace& model, uint32_t length, uint32_t& value) {
    const uint32_t length_class = length < length_class_count ? length : length_class_count - 1;
    uint32_t slot;
    if (!rc_decode_bit_tree(rc, model.pos_slot[length_class], slot_bits, slot))
        return false;
    if (slot < first_spec_pos_slot) {
        value = slot;
        return true;
    }

    const uint32_t bits = slot_extra_bits(slot);
    const uint32_t base = slot_base(slot);
    uint32_t high = 0;
    uint32_t low;
    if (slot < first_direct_slot) {
        if (!rc_decode_reverse_bit_tree(rc, model.spec_pos + (base - slot) - 1, bits, low))
            return false;
    } else if (!rc_decode_direct_bits(rc, bits - align_bits, high) ||
               !rc_decode_reverse_bit_tree(rc, model.align, align_bits, low)) {
        return false;
    }
    value = base + (high << align_bits) + low;
    return true;
}

// Moves the one of `rep1` to `rep3` that the stream names to the front.
[[nodiscard, gnu::always_inline]] inline bool decode_older_rep(decoder& d) {
    uint32_t distance = d.rep1;
    bool older;
    if (!rc_decode_bit(d.rc, d.model.is_rep_g1[d.state], older))
        return false;
    if (older) {
        if (!rc_decode_bit(d.rc, d.model.is_rep_g2[d.state], older))
            return false;
        distance = older ? d.rep3 : d.rep2;
        if (older)
            d.rep3 = d.rep2;
        d.rep2 = d.rep1;
    }
    d.rep1 = d.rep0;
    d.rep0 = distance;
    return true;
}

// Byte by byte, because a match may overlap the bytes that it writes.
[[gnu::always_inline]] inline void copy_match(decoder& d, uint32_t length) {
    do
        put_byte(d, match_byte(d));
    while (--length != 0 && d.now_pos != d.size);
}

[[nodiscard, gnu::always_inline]] inline bool decode_symbols(decoder& d) {
    while (d.now_pos < d.size) {
        const uint32_t pos_state = d.now_pos & d.masks.pos_state;
        bool is_match;
        if (!rc_decode_bit(d.rc, d.model.is_match[d.state][pos_state], is_match))
            return false;
        if (!is_match) {
            if (!decode_literal(d))
                return false;
            continue;
        }

        bool is_rep;
        if (!rc_decode_bit(d.rc, d.model.is_rep[d.state], is_rep))
            return false;
        if (is_rep) {
            bool older;
            bool is_long = true;
            if (!rc_decode_bit(d.rc, d.model.is_rep_g0[d.state], older))
                return false;
            if (older ? !decode_older_rep(d)
                      : !rc_decode_bit(d.rc, d.model.is_rep0_long[d.state][pos_state], is_long))
                return false;
            if (!is_long) {
                if (d.now_pos == 0)
                    return false;
                put_byte(d, match_byte(d));
                d.state = state_after_short_rep(d.state);
                continue;
            }
        }

        uint32_t length;
        if (!decode_length(d.rc, is_rep ? d.model.rep_len_coder : d.model.len_coder, pos_state,
                           length))
            return false;
        if (!is_rep) {
            uint32_t distance;
            if (!decode_distance(d.rc, d.model, length, distance))
                return false;
            if (distance == end_marker)
                break;
            d.rep3 = d.rep2;
            d.rep2 = d.rep1;
            d.rep1 = d.rep0;
            d.rep0 = distance + 1;
        }
        d.state = is_rep ? state_after_long_rep(d.state) : state_after_match(d.state);

        if (d.rep0 > d.now_pos)
            return false;
        copy_match(d, length + min_match_length);
    }
    return true;
}

} // namespace

bool lzma_decode_image() {
    // A larger kernel would be unpacked over the running loader.
    if (unpacked_size > bytes_between(layout::kernel_load_address, layout::link_base))
        return false;

    const position_masks masks = init_decoder_workspace();
    decoder d{
        .rc = {},
        .model = *payload_properties.workspace,
        .output = layout::kernel_load_address,
        .size = unpacked_size,
        .lc = payload_properties.lc,
        .masks = masks,
    };
    return rc_init(d.rc) && decode_symbols(d) && rc_final_check(d.rc);
}

} // namespace pelgrun
