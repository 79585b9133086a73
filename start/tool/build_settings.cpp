/*
 * Reads the build's numbers from environment variables and checks them. read_number parses one
 * value, read_address adds the segment and alignment rules, and read_build_settings compares the
 * results with one another and with the limits of the hardware.
 */
#include "start/tool/build_settings.h"

#include "start/tool/elf_file.h"
#include "start/tool/support.h"

#include <bit>
#include <charconv>
#include <cstdlib>

namespace pelgrun {
namespace {

// What a MIPS32 core can have.
constexpr uint32_t shortest_cache_line = 4;
constexpr uint32_t longest_cache_line = 128;

// An unset variable and an empty one are treated alike.
uint32_t read_number(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    const std::string text = value ? value : "";
    if (text.empty())
        refuse(name + " has no value; give it one, or leave it out for the default");

    const bool hex = text.starts_with("0x") || text.starts_with("0X");
    const char* last = text.data() + text.size();
    uint32_t number = 0;
    // from_chars knows no 0x prefix, so it is skipped here. Parsing stops at the first foreign
    // character, as at the "k" of "12k", so `end` must reach `last`.
    const auto [end, error] =
        std::from_chars(text.data() + (hex ? 2 : 0), last, number, hex ? 16 : 10);
    if (error != std::errc{} || end != last)
        refuse(name + "=" + text + " is not a 32-bit number; write it in decimal, or in " +
               "hexadecimal after 0x");
    return number;
}

uint32_t read_address(const std::string& name, uint32_t segment, uint32_t alignment) {
    const uint32_t value = read_number(name);
    // An address below the segment wraps to a large number, so one comparison covers both bounds:
    // 0x7FFFFFFC - 0x80000000 is 0xFFFFFFFC.
    if (value - segment >= kseg_bytes)
        refuse(name + "=" + address(value) + " is not " +
               (segment == kseg0 ? "a cached" : "an uncached") + " address; choose one from " +
               address(segment) + " up to " + address(segment + kseg_bytes));
    if (value % alignment != 0)
        refuse(name + "=" + address(value) + " is misaligned; choose a multiple of " +
               figure(alignment));
    return value;
}

} // namespace

build_settings read_build_settings() {
    const build_settings settings{
        .link_base = read_address("LINK_BASE", kseg0, sizeof(uint32_t)),
        .kernel_load_address = read_address("KERNEL_LOAD_ADDRESS", kseg0, segment_alignment),
        .uart_base = read_address("UART_BASE", kseg1, sizeof(uint32_t)),
        .cache_line_size = read_number("CACHE_LINE_SIZE"),
        .ram_size = read_number("RAM_SIZE"),
    };

    if (settings.link_base <= settings.kernel_load_address)
        refuse("LINK_BASE=" + address(settings.link_base) + " is not above KERNEL_LOAD_ADDRESS=" +
               address(settings.kernel_load_address) + "; leave room for the kernel between them");

    // The last base that passes is 0xBFFFFFE0: its offset 0x1FFFFFE0 plus 32 is exactly
    // kseg_bytes.
    if (physical(settings.uart_base) + uart_bytes > kseg_bytes)
        refuse("UART_BASE=" + address(settings.uart_base) + " leaves no room for the UART's " +
               figure(uart_bytes) + " bytes below " + address(kseg1 + kseg_bytes) +
               "; give the address of its first register");

    const uint32_t line = settings.cache_line_size;
    // Zero has no bit set and is refused here too, which matters because the emulated board
    // divides by the line size and masks with it.
    if (!std::has_single_bit(line) || line < shortest_cache_line || line > longest_cache_line)
        refuse("CACHE_LINE_SIZE=" + figure(line) + " fits no MIPS32 core; choose a power of two " +
               "from " + figure(shortest_cache_line) + " to " + figure(longest_cache_line));

    if (settings.ram_size > kseg_bytes)
        refuse("RAM_SIZE=" + figure(settings.ram_size) + " is more than the loader can address; " +
               "give at most " + figure(kseg_bytes));
    return settings;
}

} // namespace pelgrun
