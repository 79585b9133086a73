// The numbers of the LZMA format, and where the decoder keeps each probability.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace pelgrun {

// The header: one properties byte, then two little-endian sizes.
constexpr uint32_t dictionary_size_bytes = 4;
constexpr uint32_t unpacked_size_bytes = 8;
constexpr uint32_t header_bytes = 1 + dictionary_size_bytes + unpacked_size_bytes;

// The properties byte holds lc, lp and pb as the digits of one number, lc the lowest.
constexpr uint32_t lc_values = 9;
constexpr uint32_t lp_values = 5;
constexpr uint32_t pb_values = 5;
constexpr uint32_t properties_values = lc_values * lp_values * pb_values;

constexpr uint32_t lc_of(uint32_t properties) {
    return properties % lc_values;
}
constexpr uint32_t lp_of(uint32_t properties) {
    return properties / lc_values % lp_values;
}
constexpr uint32_t pb_of(uint32_t properties) {
    return properties / lc_values / lp_values;
}

// The range coder.
constexpr uint32_t rc_start_bytes = 5;
constexpr uint32_t rc_min_range_bits = 24;

// How likely a 0 is, out of `certainty`.
using probability = uint32_t;
constexpr uint32_t probability_bits = 11;
constexpr probability certainty = 1U << probability_bits;
constexpr uint32_t adaptation_shift = 5;

// A binary tree of probabilities. The root is node 1, the children of n are 2n and 2n + 1.
template <uint32_t bits>
using bit_tree = probability[1U << bits];

constexpr uint32_t state_count = 12;
constexpr uint32_t pos_state_count = 1U << (pb_values - 1);

// Literals.
constexpr uint32_t literal_bits = 8;

struct literal_coder {
    bit_tree<literal_bits> plain;
    bit_tree<literal_bits> matched[2]; // by the bit of the match byte
};

// Lengths: 2 to 9 from a low tree, 10 to 17 from a middle tree, 18 to 273 from the high tree.
constexpr uint32_t min_match_length = 2;
constexpr uint32_t short_length_bits = 3;
constexpr uint32_t long_length_bits = 8;

struct length_coder {
    probability choice;
    probability second_choice;
    bit_tree<short_length_bits> low[pos_state_count];
    bit_tree<short_length_bits> middle[pos_state_count];
    bit_tree<long_length_bits> high;
};

// Distances: a slot gives the size and the top two bits, extra bits give the rest.
constexpr uint32_t length_class_count = 4;
constexpr uint32_t slot_bits = 6;
constexpr uint32_t first_spec_pos_slot = 4; // from here on there are extra bits, all modelled
constexpr uint32_t first_direct_slot = 14;  // from here on only the last `align_bits` are
constexpr uint32_t align_bits = 4;
constexpr uint32_t end_marker = 0xFFFFFFFF; // in place of a distance value

constexpr uint32_t slot_extra_bits(uint32_t slot) {
    return (slot >> 1) - 1;
}
constexpr uint32_t slot_base(uint32_t slot) {
    return (2 | (slot & 1)) << slot_extra_bits(slot);
}

// Every probability of a run.
struct decoder_workspace {
    probability is_match[state_count][pos_state_count];
    probability is_rep[state_count];
    probability is_rep_g0[state_count];
    probability is_rep_g1[state_count];
    probability is_rep_g2[state_count];
    probability is_rep0_long[state_count][pos_state_count];
    bit_tree<slot_bits> pos_slot[length_class_count];
    probability spec_pos[slot_base(first_direct_slot) - first_direct_slot]; // ten trees, packed
    bit_tree<align_bits> align;
    length_coder len_coder;
    length_coder rep_len_coder;
    literal_coder literal[]; // one for each of the 2^(lc + lp) contexts
};

constexpr size_t workspace_bytes(uint32_t lc, uint32_t lp) {
    return sizeof(decoder_workspace) + (sizeof(literal_coder) << (lc + lp));
}

static_assert(header_bytes == 13 && properties_values == 225);
static_assert(sizeof(literal_coder) == 768 * sizeof(probability));
static_assert(sizeof(length_coder) == 514 * sizeof(probability));
static_assert(offsetof(decoder_workspace, is_rep0_long) == 240 * sizeof(probability));
static_assert(offsetof(decoder_workspace, spec_pos) == 688 * sizeof(probability));
static_assert(offsetof(decoder_workspace, len_coder) == 818 * sizeof(probability));
static_assert(offsetof(decoder_workspace, literal) == 1846 * sizeof(probability));
static_assert(workspace_bytes(1, 2) == 31'960);

} // namespace pelgrun
