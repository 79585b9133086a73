// An emulated board with its boot firmware: a 24Kc, RAM, and the UART's transmitter.
//
// It is stricter than hardware. RAM starts dirty, the transmitter is often busy, and a boot fails
// on any mistake that a real board would punish only now and then.
#pragma once

#include "start/tool/build_settings.h"
#include "start/tool/support.h"

#include <array>
#include <optional>

namespace pelgrun::board {

// clang-format off
enum gpr {
    zero, at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7,
    s0,   s1, s2, s3, s4, s5, s6, s7, t8, t9, k0, k1, gp, sp, fp, ra,
    gpr_count
};
// clang-format on
using register_file = std::array<uint32_t, gpr_count>;

enum cp0 : uint32_t {
    cp0_count = 9,
    cp0_compare = 11,
    cp0_status = 12,
    cp0_cause = 13,
    cp0_config = 16,
    cp0_watch_lo = 18,
    cp0_watch_hi = 19,
};

constexpr uint8_t ram_dirt = 0xA5;

// Each register holds its own number in every byte.
constexpr register_file marked_registers() {
    register_file registers{};
    for (uint32_t n = 0; n < gpr_count; ++n)
        registers[n] = n * 0x01010101;
    return registers;
}

struct boot_plan {
    std::optional<uint32_t> load_address{}; // in place of the file's own
    register_file registers = marked_registers();
    uint32_t status = 0x00400004;     // as after a reset
    uint32_t config = 2;              // kseg0 uncached
    uint64_t kernel_instructions = 0; // how long the kernel may run once it is entered
};

// An instruction that changes the processor or its caches in a way that registers do not show.
struct operation {
    enum { mtc0, ehb, sync, write_back_line, invalidate_line } kind;
    uint32_t target = 0; // the control register, or the address
    uint32_t value = 0;
    bool operator==(const operation&) const = default;
};

struct address_range {
    uint32_t start, end;
    bool operator==(const address_range&) const = default;
};

enum class ending { kernel_entered, halted, failed };

// All but `kernel_wire` is as it stood at the hand-off, the halt or the failure.
struct boot_record {
    ending end = ending::failed;
    std::string failure;
    std::string wire;
    std::string kernel_wire;

    uint32_t config_at_entry = 0; // the core decides most of its bits
    register_file registers{};
    std::vector<operation> operations;
    bytes ram;
    std::vector<address_range> stores; // merged, ascending

    uint64_t instructions = 0;
    uint32_t lowest_stack_pointer = UINT32_MAX;
};

// Loads the ELF file's segment, enters it, and always comes back.
[[nodiscard]] boot_record boot(const build_settings& settings, const bytes& elf,
                               const boot_plan& plan = {});

} // namespace pelgrun::board
