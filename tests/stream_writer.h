// Writes LZMA streams symbol by symbol, including those that no compressor would.
#pragma once

#include "start/tool/support.h"

#include <array>
#include <optional>
#include <string_view>
#include <tuple>

namespace pelgrun {

// It shares no number and no table with the decoder, so that a slip in one cannot hide in both.
class stream_writer {
public:
    explicit stream_writer(uint8_t properties_byte = 0x6D) : properties(properties_byte) {}

    stream_writer& literal(uint8_t byte);
    stream_writer& literals(std::string_view text);
    stream_writer& match(uint32_t distance, uint32_t length);
    stream_writer& rep(uint32_t which, uint32_t length);
    stream_writer& short_rep();
    stream_writer& end_marker() {
        return match(0, 2);
    }

    // Valid symbols of every kind.
    stream_writer& random_symbols(uint32_t count, uint32_t seed);

    // What the symbols so far unpack to. A match from before the start adds nothing.
    [[nodiscard]] const bytes& output() const {
        return out;
    }

    // The whole stream, with not a byte to spare. By default its header tells the truth.
    [[nodiscard]] bytes finish(std::optional<uint64_t> stated_size = {}) const;

private:
    // A probability goes by the name of its group and up to two indices.
    using context = std::tuple<std::string_view, uint32_t, uint32_t>;

    void add(uint32_t amount);
    void normalize();
    void put_bit(const context& where, bool bit);
    void put_tree(std::string_view name, uint32_t index, uint32_t bits, uint32_t value,
                  bool reversed = false);
    void put_length(bool is_rep, uint32_t length);
    void put_distance(uint32_t value, uint32_t length);
    void copy(uint32_t length);
    [[nodiscard]] uint32_t pos_state() const;

    uint8_t properties;
    bytes out;
    uint32_t state = 0;
    std::array<uint32_t, 4> reps{1, 1, 1, 1};
    std::map<context, uint32_t> probabilities;

    bytes low = bytes(5); // the interval's lower end, as one long big-endian number
    uint32_t range = 0xFFFFFFFF;
};

} // namespace pelgrun
