/*
 * Boots a big-endian MIPS32 image in Unicorn and records what its loader did up to the hand-off.
 * power_on maps RAM and the UART, set_registers plays the firmware, load_image copies the segment
 * and hooks the instructions worth recording, and run_loader runs until a callback stops the
 * emulator or it reports an error. The callbacks share one machine: stores dirty cache lines,
 * cache operations restore them, and on_block fails the boot on a fetch from a line that is not
 * fetchable. end_loader takes its snapshot before run_kernel may change RAM.
 */
#include "board/board.h"

#include <elf.h>
#include <endian.h>
#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstring>

namespace pelgrun::board {
namespace {

constexpr uint32_t page_bytes = 0x1000;

// The board spells out the hardware's numbers for itself: it is what checks the loader's.
constexpr uint32_t uart_transmit = 0x00;
constexpr uint32_t uart_status = 0x14;
constexpr uint32_t uart_ready = 0x20;
constexpr uint32_t cache_op_write_back = 0x15;
constexpr uint32_t cache_op_invalidate = 0x10;

// Far above the cost of unpacking noise, which is the dearest kernel.
constexpr uint64_t instructions_per_ram_byte = 512;

// Instructions are watched one by one only where the image's code can be, which keeps a boot fast.
constexpr uint32_t watched_bytes = 0x4000;

struct instruction {
    uint32_t word;

    static constexpr uint32_t mfc0 = 0x40000000, mtc0 = 0x40800000;
    static constexpr uint32_t move_control(uint32_t opcode, gpr general, cp0 control) {
        return opcode | static_cast<uint32_t>(general) << 16 | control << 11;
    }

    [[nodiscard]] uint32_t rs() const {
        return word >> 21 & 31;
    }
    [[nodiscard]] uint32_t rt() const {
        return word >> 16 & 31;
    }
    [[nodiscard]] uint32_t rd() const {
        return word >> 11 & 31;
    }
    // The detour through int16_t extends the sign: 0xFFE8 becomes 0xFFFFFFE8, so adding it to a
    // register wraps round and subtracts 24.
    [[nodiscard]] uint32_t immediate() const {
        return static_cast<uint32_t>(static_cast<int16_t>(word));
    }

    [[nodiscard]] bool is_cache() const {
        return word >> 26 == 0x2F;
    }
    // The mask leaves out rt and rd, so the registers on either side do not matter, but the select
    // field has to be 0.
    [[nodiscard]] bool is_mtc0() const {
        return (word & 0xFFE007FF) == mtc0;
    }
    [[nodiscard]] bool is_sync() const {
        return word == 0x0000000F;
    }
    [[nodiscard]] bool is_ehb() const {
        return word == 0x000000C0;
    }
    // The shift keeps the opcode, both registers and the immediate's sign bit, so frames of
    // different sizes match but the positive adjustment that closes a frame does not.
    [[nodiscard]] bool opens_frame() const {
        return word >> 15 == (0x27BD8000 >> 15); // addiu sp, sp, -n
    }
    [[nodiscard]] bool branches_to_itself() const {
        return word == 0x1000FFFF;
    }
    // load_image plants its hooks by this test, so a kind that on_watched is to handle must be
    // listed here too.
    [[nodiscard]] bool is_watched() const {
        return is_cache() || is_mtc0() || is_sync() || is_ehb() || opens_frame();
    }
};

// A line that was stored to is safe to fetch from after a write-back and then an invalidation.
enum class line_state : uint8_t { fetchable, dirty, written_back };

// Unicorn keeps the address of this object as the callbacks' context, and that of the storage
// behind `ram` as guest memory. Neither may move once power_on has mapped them.
struct machine {
    const build_settings& settings;
    uc_engine* cpu = nullptr;
    bytes ram{};
    std::vector<line_state> lines{};
    std::vector<bool> stored{};
    uint32_t uart_busy_polls = 3; // the firmware's last byte is still going out

    bool in_kernel = false;
    uint64_t instructions_left = 0;
    boot_record record{};
};

void check(uc_err error) {
    if (error != UC_ERR_OK)
        refuse(std::string("the emulator failed: ") + uc_strerror(error));
}

uint32_t read_register(const machine& m, int id) {
    uint64_t value = 0;
    check(uc_reg_read(m.cpu, id, &value));
    return static_cast<uint32_t>(value);
}

uint32_t read_gpr(const machine& m, uint32_t n) {
    return read_register(m, UC_MIPS_REG_0 + static_cast<int>(n));
}

void write_gpr(machine& m, uint32_t n, uint64_t value) {
    check(uc_reg_write(m.cpu, UC_MIPS_REG_0 + static_cast<int>(n), &value));
}

instruction instruction_at(const machine& m, uint64_t where) {
    const uint32_t offset = physical(static_cast<uint32_t>(where));
    uint32_t word = 0;
    if (offset + sizeof word <= m.ram.size())
        std::memcpy(&word, &m.ram[offset], sizeof word);
    return {be32toh(word)};
}

line_state& line_at(machine& m, uint64_t where) {
    return m.lines[physical(static_cast<uint32_t>(where)) / m.settings.cache_line_size];
}

void fail(machine& m, const std::string& reason) {
    if (m.record.failure.empty())
        m.record.failure = reason;
    uc_emu_stop(m.cpu);
}

// ---- The UART. Once the kernel runs, what it does with it is its own business.

uint32_t uart_page(const machine& m) {
    return physical(m.settings.uart_base) / page_bytes * page_bytes;
}

// `offset` counts from the start of the mapped page, not from the UART's base, so both sides are
// compared as physical addresses.
bool reaches_register(machine& m, uint64_t offset, unsigned size, uint32_t wanted) {
    const bool exact =
        size == 4 && uart_page(m) + offset == physical(m.settings.uart_base) + wanted;
    if (!exact && !m.in_kernel)
        fail(m, "a stray access to the UART at " + address(kseg1 + uart_page(m) + offset));
    return exact;
}

uint64_t on_uart_read(uc_engine*, uint64_t offset, unsigned size, void* context) {
    machine& m = *static_cast<machine*>(context);
    if (!reaches_register(m, offset, size, uart_status))
        return 0;
    if (m.uart_busy_polls == 0)
        return uart_ready;
    --m.uart_busy_polls;
    return ~uart_ready; // every other bit, to mislead a driver that tests the wrong one
}

void on_uart_write(uc_engine*, uint64_t offset, unsigned size, uint64_t word, void* context) {
    machine& m = *static_cast<machine*>(context);
    if (!reaches_register(m, offset, size, uart_transmit))
        return;
    if (m.uart_busy_polls != 0 && !m.in_kernel)
        fail(m, "a byte was written to the UART while it was busy");
    (m.in_kernel ? m.record.kernel_wire : m.record.wire) += static_cast<char>(word);
    // The byte itself sets the next wait, so waits vary yet repeat from boot to boot: 'A' (65)
    // costs one busy poll, a line feed (10) two, 'd' (100) none.
    m.uart_busy_polls = word % 4;
}

// ---- The caches, which the emulator does not have.

void on_store(uc_engine*, uc_mem_type, uint64_t where, int size, int64_t, void* context) {
    machine& m = *static_cast<machine*>(context);
    const uint32_t offset = physical(static_cast<uint32_t>(where));
    if (m.in_kernel || offset == physical(m.settings.uart_base) || offset >= m.ram.size())
        return;
    line_at(m, where) = line_state::dirty;
    std::fill_n(m.stored.begin() + offset, size, true);
}

// The steps count only in order: a write-back takes a dirty line to written_back, and an
// invalidation makes it fetchable from there. Invalidating a line that is still dirty leaves it
// dirty, so on_block catches a fetch from it.
void run_cache_op(machine& m, uint32_t op, uint32_t where) {
    line_state& line = line_at(m, where);
    if (op == cache_op_write_back) {
        m.record.operations.push_back({operation::write_back_line, where});
        if (line == line_state::dirty)
            line = line_state::written_back;
    } else if (op == cache_op_invalidate) {
        m.record.operations.push_back({operation::invalidate_line, where});
        if (line == line_state::written_back)
            line = line_state::fetchable;
    } else {
        fail(m, "the unexpected cache operation " + figure(op));
    }
}

// ---- The processor.

void on_watched(uc_engine*, uint64_t where, uint32_t, void* context) {
    machine& m = *static_cast<machine*>(context);
    const instruction i = instruction_at(m, where);
    boot_record& record = m.record;
    if (m.in_kernel)
        return;

    if (i.is_cache())
        run_cache_op(m, i.rt(), read_gpr(m, i.rs()) + i.immediate());
    else if (i.is_mtc0())
        record.operations.push_back({operation::mtc0, i.rd(), read_gpr(m, i.rt())});
    else if (i.is_sync())
        record.operations.push_back({operation::sync});
    else if (i.is_ehb())
        record.operations.push_back({operation::ehb});
    else if (i.opens_frame())
        record.lowest_stack_pointer =
            std::min(record.lowest_stack_pointer, read_gpr(m, sp) + i.immediate());
}

void end_loader(machine& m, ending end) {
    boot_record& record = m.record;
    record.end = end;
    record.ram = m.ram;
    for (uint32_t n = 0; n < gpr_count; ++n)
        record.registers[n] = read_gpr(m, n);
    // Neighbouring stored bytes merge into one half-open range: stores to offsets 0x100 to 0x107
    // give 0x80000100 up to 0x80000108.
    for (uint32_t offset = 0; offset < m.stored.size(); ++offset) {
        if (!m.stored[offset])
            continue;
        if (offset == 0 || !m.stored[offset - 1])
            record.stores.push_back({kseg0 + offset, 0});
        record.stores.back().end = kseg0 + offset + 1;
    }
}

// Runs before a block of straight code executes, and checks the cache lines it touches. With
// 32-byte lines, 12 bytes at 0x8000103C touch the lines at 0x80001020 and 0x80001040. The mask
// needs a power of two, which read_build_settings insists on.
void on_block(uc_engine*, uint64_t where, uint32_t size, void* context) {
    machine& m = *static_cast<machine*>(context);
    const uint32_t line_size = m.settings.cache_line_size;
    for (uint64_t line = where & ~uint64_t{line_size - 1}; line < where + size; line += line_size)
        if (line_at(m, line) != line_state::fetchable)
            return fail(m, "an instruction was fetched from the line at " + address(line) +
                               ", which was stored to but not written back and invalidated");

    // An image may be loaded at the kernel's own address, so the very first block there is not
    // taken for the hand-off.
    const bool at_kernel = where == m.settings.kernel_load_address && m.record.instructions != 0;
    const uint32_t count = size / 4;
    // Stopping here leaves pc at the start of the block, and run_loader tells a halt, a hand-off
    // and a spent budget apart by it. Testing the first word suffices for a halt: a self-branch
    // met inside a longer block starts a block of its own when taken.
    if (instruction_at(m, where).branches_to_itself() || count > m.instructions_left ||
        (at_kernel && !m.in_kernel)) {
        uc_emu_stop(m.cpu);
        return;
    }
    m.instructions_left -= count;
    if (!m.in_kernel)
        m.record.instructions += count;
}

// With `first` above `last`, as in the defaults, Unicorn applies the hook to the whole address
// space.
template <typename callback>
void add_hook(machine& m, uc_hook_type type, callback* function, uint64_t first = 1,
              uint64_t last = 0) {
    uc_hook handle = 0;
    check(uc_hook_add(m.cpu, &handle, type, reinterpret_cast<void*>(function), &m, first, last));
}

void power_on(machine& m) {
    const uint32_t ram_end = (m.settings.ram_size + page_bytes - 1) / page_bytes * page_bytes;
    m.ram.assign(ram_end, ram_dirt);
    m.stored.resize(ram_end);
    m.lines.resize(kseg_bytes / m.settings.cache_line_size);

    check(uc_open(UC_ARCH_MIPS, static_cast<uc_mode>(UC_MODE_MIPS32 | UC_MODE_BIG_ENDIAN), &m.cpu));
    check(uc_ctl_set_cpu_model(m.cpu, UC_CPU_MIPS32_24KC));

    // The UART may lie within RAM, which then leaves a hole for it.
    const uint32_t hole = uart_page(m);
    // The hole takes a second page when the registers straddle a boundary: a base at physical
    // 0x18020FF0 puts the status register at 0x18021004, so the hole ends at 0x18022000.
    const uint32_t hole_end =
        (physical(m.settings.uart_base) + uart_status) / page_bytes * page_bytes + page_bytes;
    check(uc_mmio_map(m.cpu, hole, hole_end - hole, on_uart_read, &m, on_uart_write, &m));
    // RAM is mapped on both sides of the hole, and an empty side is skipped, as when the UART lies
    // above RAM.
    for (const auto [start, end] : {address_range{0, std::min(hole, ram_end)}, {hole_end, ram_end}})
        if (start < end)
            check(uc_mem_map_ptr(m.cpu, start, end - start, UC_PROT_ALL, &m.ram[start]));
}

// ---- The boot firmware.

// The emulator offers no way to Config but to run code.
void set_registers(machine& m, const boot_plan& plan) {
    // k0 and k1 carry the values in, so the general registers are set afterwards. This has to run
    // before load_image, whose segment may cover the same RAM, and before the hooks exist, so that
    // its instructions are not counted.
    const uint32_t code[] = {
        htobe32(instruction::move_control(instruction::mtc0, k1, cp0_config)),
        htobe32(instruction::move_control(instruction::mfc0, k1, cp0_config)),
        htobe32(instruction::move_control(instruction::mtc0, k0, cp0_status)),
    };
    write_gpr(m, k0, plan.status);
    write_gpr(m, k1, plan.config);
    check(uc_mem_write(m.cpu, 0, code, sizeof code));
    check(uc_emu_start(m.cpu, kseg0, kseg0 + sizeof code, 0, 0));
    m.record.config_at_entry = read_gpr(m, k1);

    for (uint32_t n = at; n < gpr_count; ++n)
        write_gpr(m, n, plan.registers[n]);
}

template <typename header>
header read_from(const bytes& elf, size_t offset) {
    header result{};
    if (offset + sizeof result > elf.size())
        refuse("the image is too short for an ELF file");
    std::memcpy(&result, &elf[offset], sizeof result);
    return result;
}

// Returns the entry point.
uint32_t load_image(machine& m, const bytes& elf, const boot_plan& plan) {
    const auto header = read_from<Elf32_Ehdr>(elf, 0);
    const auto segment = read_from<Elf32_Phdr>(elf, be32toh(header.e_phoff));
    const size_t offset = be32toh(segment.p_offset);
    const size_t size = be32toh(segment.p_filesz);
    const uint32_t start = plan.load_address.value_or(be32toh(segment.p_paddr));
    if (offset + size > elf.size() || physical(start) + size > m.ram.size())
        refuse("the image's segment does not fit in its file or in RAM");
    std::memcpy(&m.ram[physical(start)], &elf[offset], size);

    // Hooks go on at the load address and again at the link address, where the code runs if the
    // loader moves itself there. That copy does not exist yet, so the loaded image is scanned for
    // both.
    for (uint32_t i = 0; i < std::min<size_t>(size, watched_bytes); i += 4) {
        if (!instruction_at(m, start + i).is_watched())
            continue;
        add_hook(m, UC_HOOK_CODE, on_watched, start + i, start + i);
        if (start != m.settings.link_base)
            add_hook(m, UC_HOOK_CODE, on_watched, m.settings.link_base + i,
                     m.settings.link_base + i);
    }
    // Carries the entry's distance into the segment over to where it was loaded: with e_entry
    // 0x80400010, p_vaddr 0x80400000 and start 0x80100000, it is 0x80100010.
    return start + (be32toh(header.e_entry) - be32toh(segment.p_vaddr));
}

ending run_loader(machine& m, uint32_t entry) {
    m.instructions_left = instructions_per_ram_byte * m.ram.size();
    // The end address is not word-aligned, so pc does not reach it: the run ends by uc_emu_stop or
    // by an error.
    const uc_err error = uc_emu_start(m.cpu, entry, UINT32_MAX, 0, 0);
    const uint32_t pc = read_register(m, UC_MIPS_REG_PC);

    if (error != UC_ERR_OK)
        fail(m, uc_strerror(error) + (" near " + address(pc)));
    // The count starts at 3, so even a loader that prints nothing has to poll until the
    // transmitter is free.
    if (m.uart_busy_polls != 0)
        fail(m, "the loader ended before the UART had taken its last byte");
    if (!m.record.failure.empty())
        return ending::failed;
    if (pc == m.settings.kernel_load_address)
        return ending::kernel_entered;
    if (instruction_at(m, pc).branches_to_itself())
        return ending::halted;
    fail(m,
         "the loader was still running after " + figure(m.record.instructions) + " instructions");
    return ending::failed;
}

// A kernel for a real chip soon misses its hardware. That is no fault of the loader's.
void run_kernel(machine& m, uint64_t instructions) {
    // Set before the start, or on_block would take the kernel's first block for another hand-off
    // and stop. The flag also silences on_store, on_watched and the UART's checks, but not the
    // fetch check: lines below link_base keep their state, so a kernel that the loader did not
    // write back and invalidate still fails.
    m.in_kernel = true;
    m.instructions_left = instructions;
    // The loader's memory is the kernel's now, to reuse and to sync as it sees fit.
    std::fill(&line_at(m, m.settings.link_base), m.lines.data() + m.lines.size(),
              line_state::fetchable);
    uc_emu_start(m.cpu, m.settings.kernel_load_address, UINT32_MAX, 0, 0);
    if (!m.record.failure.empty())
        m.record.end = ending::failed;
}

} // namespace

boot_record boot(const build_settings& settings, const bytes& elf, const boot_plan& plan) {
    machine m{settings};
    power_on(m);
    set_registers(m, plan);
    const uint32_t entry = load_image(m, elf, plan);
    add_hook(m, UC_HOOK_BLOCK, on_block);
    add_hook(m, UC_HOOK_MEM_WRITE, on_store);

    end_loader(m, run_loader(m, entry));
    if (m.record.end == ending::kernel_entered && plan.kernel_instructions != 0)
        run_kernel(m, plan.kernel_instructions);

    uc_close(m.cpu);
    return std::move(m.record);
}

} // namespace pelgrun::board
