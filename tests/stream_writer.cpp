#include "tests/stream_writer.h"

#include "start/tool/compress.h"

#include <algorithm>
#include <bit>
#include <random>

namespace pelgrun {

void stream_writer::add(uint32_t amount) {
    uint64_t carry = amount;
    for (auto digit = low.rbegin(); carry != 0; ++digit, carry >>= 8) {
        carry += *digit;
        *digit = static_cast<uint8_t>(carry);
    }
}

void stream_writer::normalize() {
    if (range >> 24 == 0) {
        range <<= 8;
        low.push_back(0);
    }
}

void stream_writer::put_bit(const context& where, bool bit) {
    uint32_t& p = probabilities.try_emplace(where, 1024).first->second;
    const uint32_t bound = range / 2048 * p;
    add(bit ? bound : 0);
    range = bit ? range - bound : bound;
    p = bit ? p - p / 32 : p + (2048 - p) / 32;
    normalize();
}

void stream_writer::put_tree(std::string_view name, uint32_t index, uint32_t bits, uint32_t value,
                             bool reversed) {
    for (uint32_t i = 0, path = 1; i < bits; ++i) {
        const bool bit = value >> (reversed ? i : bits - 1 - i) & 1;
        put_bit({name, index, path}, bit);
        path = path << 1 | bit;
    }
}

void stream_writer::put_length(bool is_rep, uint32_t length) {
    put_bit({"choice", is_rep, 0}, length >= 10);
    if (length < 10)
        return put_tree("low", 2 * pos_state() + is_rep, 3, length - 2);
    put_bit({"choice", is_rep, 1}, length >= 18);
    if (length < 18)
        return put_tree("middle", 2 * pos_state() + is_rep, 3, length - 10);
    put_tree("high", is_rep, 8, length - 18);
}

void stream_writer::put_distance(uint32_t value, uint32_t length) {
    const uint32_t extra = value < 4 ? 0 : std::bit_width(value) - 2;
    const uint32_t slot = 2 * extra + (value >> extra);
    put_tree("slot", std::min(length, 5U), 6, slot);
    if (slot < 14)
        return put_tree("extra", slot, extra, value, true);
    for (uint32_t i = extra; i-- > 4;) {
        range /= 2;
        add(value >> i & 1 ? range : 0);
        normalize();
    }
    put_tree("align", 0, 4, value, true);
}

void stream_writer::copy(uint32_t length) {
    for (; length > 0 && reps[0] - 1 < out.size(); --length)
        out.push_back(out[out.size() - reps[0]]);
}

uint32_t stream_writer::pos_state() const {
    return static_cast<uint32_t>(out.size() % (1U << properties / 45));
}

stream_writer& stream_writer::literal(uint8_t byte) {
    const uint32_t previous = out.empty() ? 0 : out.back();
    const auto position = static_cast<uint32_t>(out.size() % (1U << properties % 45 / 9));
    const uint32_t coder = position << 8 | previous >> (8 - properties % 9);
    const bool after_match = state >= 7 && reps[0] - 1 < out.size();
    const uint32_t guide = after_match ? 0x100U | out[out.size() - reps[0]] : 0;
    const uint32_t path = 0x100U | byte;

    put_bit({"is_match", state, pos_state()}, false);
    for (uint32_t left = 8; left > 0; --left) {
        const bool on_track = guide >> left == path >> left;
        const char* name = !on_track ? "plain" : guide >> (left - 1) & 1 ? "guide 1" : "guide 0";
        put_bit({name, coder, path >> left}, path >> (left - 1) & 1);
    }
    out.push_back(byte);
    state = std::array<uint32_t, 12>{0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 4, 5}[state];
    return *this;
}

stream_writer& stream_writer::literals(std::string_view text) {
    for (const char c : text)
        literal(static_cast<uint8_t>(c));
    return *this;
}

stream_writer& stream_writer::match(uint32_t distance, uint32_t length) {
    put_bit({"is_match", state, pos_state()}, true);
    put_bit({"is_rep", state, 0}, false);
    put_length(false, length);
    put_distance(distance - 1, length);
    reps = {distance, reps[0], reps[1], reps[2]};
    copy(length);
    state = state < 7 ? 7 : 10;
    return *this;
}

// A length of 1 makes it the short kind.
stream_writer& stream_writer::rep(uint32_t which, uint32_t length) {
    put_bit({"is_match", state, pos_state()}, true);
    put_bit({"is_rep", state, 0}, true);
    for (uint32_t step = 0; step <= std::min(which, 2U); ++step)
        put_bit({"older", state, step}, which > step);
    if (which == 0)
        put_bit({"long", state, pos_state()}, length > 1);
    if (length > 1)
        put_length(true, length);
    std::rotate(reps.begin(), reps.begin() + which, reps.begin() + which + 1);
    copy(length);
    state = state >= 7 ? 11 : length > 1 ? 8 : 9;
    return *this;
}

stream_writer& stream_writer::short_rep() {
    return rep(0, 1);
}

stream_writer& stream_writer::random_symbols(uint32_t count, uint32_t seed) {
    std::mt19937 random(seed);
    const auto below = [&](size_t limit) { return static_cast<uint32_t>(random() % limit); };
    // Every order of magnitude is about as likely as any other.
    const auto spread = [&](size_t limit) {
        const uint32_t value = below(limit);
        return value >> below(std::bit_width(limit));
    };

    for (; count > 0; --count) {
        const uint32_t kind = out.empty() ? 0 : below(8);
        const uint32_t length = 2 + spread(272);
        if (kind < 2)
            literal(static_cast<uint8_t>(random()));
        else if (kind < 4) // follows the match byte for some or all of its bits
            literal(static_cast<uint8_t>(out[out.size() - reps[0]] ^ spread(256)));
        else if (kind < 6)
            match(1 + spread(out.size()), length);
        else if (kind < 7)
            rep(below(4), length);
        else
            short_rep();
    }
    return *this;
}

bytes stream_writer::finish(std::optional<uint64_t> stated_size) const {
    // A dictionary size of zero, to show that the decoder takes no notice of it.
    bytes stream = write_header({properties, 0, stated_size.value_or(out.size())});
    stream.insert(stream.end(), low.begin(), low.end());
    return stream;
}

} // namespace pelgrun
