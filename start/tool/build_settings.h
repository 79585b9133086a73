// The settings of a build. start/settings.mk has their defaults.
#pragma once

#include <cstdint>

namespace pelgrun {

// The two unmapped windows on the low end of physical memory.
constexpr uint32_t kseg0 = 0x80000000; // cached
constexpr uint32_t kseg1 = 0xA0000000; // uncached
constexpr uint32_t kseg_bytes = kseg1 - kseg0;

constexpr uint32_t physical(uint32_t address) {
    return address % kseg_bytes;
}

constexpr uint32_t uart_bytes = 8 * 4; // eight registers, a word each

struct build_settings {
    uint32_t link_base;
    uint32_t kernel_load_address;
    uint32_t uart_base;
    uint32_t cache_line_size;
    uint32_t ram_size;
};

// Takes them from the environment, where make puts them, and refuses any that cannot work.
[[nodiscard]] build_settings read_build_settings();

} // namespace pelgrun
