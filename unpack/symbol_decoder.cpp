// The symbol decoder: literals, matches, lengths and distances. The output is the dictionary.
//
// Like the range decoder's operations, each step is expanded in place and returns false on failure.
#include "unpack/range_decoder.h"

#include <layout.h>

namespace pelgrun {
namespace {

// ---- What the decoder remembers

// The state sums up the last few symbols. It is below this when the last one was a literal.
constexpr uint32_t literal_states = 7;

constexpr uint32_t state_after_literal(uint32_t state) {
    if (state < literal_states)
        return state < 4 ? 0 : state - 3;
    return state - (state < 10 ? 3 : 6);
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

// Never in memory as a whole: the compiler keeps the busy members in registers.
struct decoder {
    range_decoder rc{};
    decoder_workspace& model;
    uint8_t* const output;
    const uint32_t size;
    const uint32_t pos_state_mask;
    const uint32_t context_mask;  // see choose_literal_coder
    const uint32_t context_scale; // likewise

    uint32_t now_pos = 0;
    uint32_t previous_byte = 0;
    uint32_t state = 0;
    uint32_t rep0 = 1, rep1 = 1, rep2 = 1, rep3 = 1; // the latest distances, newest first
};

// ---- The output

// The byte that the latest match would have copied next.
[[gnu::always_inline]] inline uint32_t match_byte(const decoder& d) {
    return d.output[d.now_pos - d.rep0];
}

[[gnu::always_inline]] inline void put_byte(decoder& d, uint32_t byte) {
    d.output[d.now_pos++] = static_cast<uint8_t>(byte);
    d.previous_byte = byte;
}

// One byte after the other, since a match may read what it has just written. One that would run
// past the end of the output is cut there.
[[gnu::always_inline]] inline void copy_match(decoder& d, uint32_t length) {
    uint8_t* to = d.output + d.now_pos;
    const uint8_t* from = to - d.rep0;
    d.now_pos += length;
    if (d.now_pos > d.size)
        d.now_pos = d.size;

    uint8_t* const end = d.output + d.now_pos;
    uint8_t byte;
    do {
        to[0] = byte = from[0];
        if (to == end - 1)
            break;
        to[1] = byte = from[1];
        from += 2;
        to += 2;
    } while (to != end);
    d.previous_byte = byte;
}

// ---- Literal

// The context is the position's low `lp` bits and then the previous byte's high `lc` bits. With the
// two side by side, one mask picks those bits and one multiplication makes them a byte offset.
[[gnu::always_inline]] inline literal_coder& choose_literal_coder(const decoder& d) {
    const uint32_t context = ((d.now_pos << literal_bits) + d.previous_byte) & d.context_mask;
    return *at_offset(d.model.literal, context * d.context_scale);
}

// Descends for as long as the literal's bits are those of the match byte. Each expected bit has an
// arm of its own, so that the decoded bit's branch also decides whether to go on.
[[nodiscard, gnu::always_inline]] inline bool follow_match_byte(decoder& d, literal_coder& coder,
                                                                uint32_t& node) {
    // The bits still to come, from the sign down, and behind them a 1 that marks their end.
    uint32_t guide = (match_byte(d) << 24) + (1U << 23);
    for (;;) {
        bool bit;
        if (static_cast<int32_t>(guide) < 0) {
            guide <<= 1;
            if (guide == 0)
                return true;
            if (!rc_descend(d.rc, coder.matched[1], node, bit))
                return false;
            if (!bit)
                return true;
        } else {
            guide <<= 1;
            if (!rc_descend(d.rc, coder.matched[0], node, bit))
                return false;
            if (bit)
                return true;
        }
    }
}

[[nodiscard, gnu::always_inline]] inline bool decode_literal(decoder& d) {
    literal_coder& coder = choose_literal_coder(d);
    uint32_t node = tree_root;
    const bool after_match = d.state >= literal_states;
    d.state = state_after_literal(d.state);
    if (after_match && !follow_match_byte(d, coder, node))
        return false;

    // The busiest loop of all. Two bits to a turn spare `range` a move between registers.
    while (node < sizeof coder.plain) {
        bool bit;
        if (!rc_descend(d.rc, coder.plain, node, bit))
            return false;
        if (node >= sizeof coder.plain)
            break;
        if (!rc_descend(d.rc, coder.plain, node, bit))
            return false;
    }
    put_byte(d, node / node_bytes % (1U << literal_bits));
    return true;
}

// ---- Length

// Gives the length less `min_match_length`.
[[nodiscard, gnu::always_inline]] inline bool decode_length(range_decoder& rc, length_coder& coder,
                                                            uint32_t pos_state, uint32_t& value) {
    constexpr uint32_t short_tree_values = 1U << short_length_bits;
    probability* tree = coder.low[pos_state];
    uint32_t base = 0;

    bool beyond_low;
    bool beyond_middle = false;
    if (!rc_decode_bit(rc, coder.choice, beyond_low))
        return false;
    if (beyond_low) {
        if (!rc_decode_bit(rc, coder.second_choice, beyond_middle))
            return false;
        tree = coder.middle[pos_state];
        base = beyond_middle ? 2 * short_tree_values : short_tree_values;
    }

    // The low and the middle tree share one unrolled walk.
    if (beyond_middle ? !rc_decode_bit_tree<long_length_bits>(rc, coder.high, value)
                      : !rc_decode_bit_tree<short_length_bits, 3>(rc, tree, value))
        return false;
    value += base;
    return true;
}

// ---- Distance

// Gives the distance less one. `length` is the value from `decode_length`.
[[nodiscard, gnu::always_inline]] inline bool
decode_distance(range_decoder& rc, decoder_workspace& model, uint32_t length, uint32_t& value) {
    const uint32_t length_class = length < length_class_count ? length : length_class_count - 1;
    uint32_t slot;
    if (!rc_decode_bit_tree<slot_bits, 2>(rc, model.pos_slot[length_class], slot))
        return false;
    if (slot < first_spec_pos_slot) {
        value = slot;
        return true;
    }

    value = slot_base(slot);
    uint32_t bits = slot_extra_bits(slot);
    probability* tree = model.align;
    if (slot < first_direct_slot) {
        tree = model.spec_pos + (value - slot) - 1; // a tree's first word is never used
    } else {
        uint32_t high;
        if (!rc_decode_direct_bits(rc, bits - align_bits, high))
            return false;
        value += high << align_bits;
        bits = align_bits;
    }

    uint32_t low;
    if (!rc_decode_reverse_bit_tree(rc, tree, bits, low))
        return false;
    value += low;
    return true;
}

// ---- Match

[[gnu::always_inline]] inline void swap(uint32_t& a, uint32_t& b) {
    const uint32_t held = a;
    a = b;
    b = held;
}

// Decodes which of the latest distances a repeat uses and brings it to the front, a swap for each
// step back. Only `rep0` has a short form, which copies one byte.
[[nodiscard, gnu::always_inline]] inline bool decode_repeat(decoder& d, uint32_t pos_state,
                                                            bool& is_long) {
    bool older;
    if (!rc_decode_bit(d.rc, d.model.is_rep_g0[d.state], older))
        return false;
    if (!older)
        return rc_decode_bit(d.rc, d.model.is_rep0_long[d.state][pos_state], is_long);

    is_long = true;
    swap(d.rep0, d.rep1);
    if (!rc_decode_bit(d.rc, d.model.is_rep_g1[d.state], older))
        return false;
    if (!older)
        return true;

    swap(d.rep0, d.rep2);
    if (!rc_decode_bit(d.rc, d.model.is_rep_g2[d.state], older))
        return false;
    if (older)
        swap(d.rep0, d.rep3);
    return true;
}

// ---- The main loop

[[nodiscard, gnu::always_inline]] inline bool decode_symbols(decoder& d) {
    while (d.now_pos != d.size) {
        const uint32_t pos_state = d.now_pos & d.pos_state_mask;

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
            bool is_long;
            if (!decode_repeat(d, pos_state, is_long))
                return false;
            if (!is_long) {
                if (d.now_pos == 0) // any later, `rep0` is 1 or has passed the test below
                    return false;
                put_byte(d, match_byte(d));
                d.state = state_after_short_rep(d.state);
                continue;
            }
            d.state = state_after_long_rep(d.state);
        } else {
            d.state = state_after_match(d.state);
            d.rep3 = d.rep2;
            d.rep2 = d.rep1;
            d.rep1 = d.rep0;
        }

        uint32_t length;
        if (!decode_length(d.rc, is_rep ? d.model.rep_len_coder : d.model.len_coder, pos_state,
                           length))
            return false;

        uint32_t distance = d.rep0 - 1; // less one, as the stream counts it
        if (!is_rep && !decode_distance(d.rc, d.model, length, distance))
            return false;
        if (distance >= d.now_pos) [[unlikely]] // reaches before the output, as the end marker does
            return distance == end_marker;
        d.rep0 = distance + 1;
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
    const uint32_t ignored_bits = literal_bits - payload_properties.lc; // of the previous byte
    decoder d{
        .model = *payload_properties.workspace,
        .output = layout::kernel_load_address,
        .size = unpacked_size,
        .pos_state_mask = masks.pos_state,
        .context_mask = (masks.literal << literal_bits | 0xFF) & ~0U << ignored_bits,
        .context_scale = uint32_t{sizeof(literal_coder)} >> ignored_bits,
    };
    return rc_init(d.rc) && decode_symbols(d) && rc_final_check(d.rc);
}

} // namespace pelgrun
