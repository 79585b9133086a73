// The real image on the emulated board, from the firmware's jump to the kernel.
#include "start/tool/compress.h"
#include "start/tool/elf_file.h"
#include "tests/image_builder.h"
#include "tests/messages.h"
#include "tests/stream_cases.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pelgrun::board {
namespace {

using operations = std::vector<operation>;

constexpr uint32_t load = default_settings.kernel_load_address;
constexpr uint32_t link_base = default_settings.link_base;
constexpr uint64_t demo_instructions = 100'000;

// Built at the first call and shared by the tests in this program, so a test that needs a damaged
// image has to change a copy.
const built_image& demo_image() {
    static const built_image image = build_image();
    return image;
}

// Takes the size from the payload's header inside the ELF file, so it holds for whatever kernel
// the image carries.
uint32_t kernel_size(const built_image& image) {
    const stream_header header = read_header(&image.elf[image.file_offset("payload_start")]);
    return static_cast<uint32_t>(header.unpacked_size);
}

// What flash that has gone bad would give: the build lets no such header through.
bytes with_payload(const built_image& image, const bytes& stream) {
    bytes elf = image.elf;
    // Overwrites from the payload's start and leaves the rest of the old payload behind it. The
    // stream must not reach past the end of the file, as nothing grows here.
    std::ranges::copy(stream, &elf[image.file_offset("payload_start")]);
    return elf;
}

// Compares as many bytes as `kernel` has, so an empty kernel matches any RAM.
bool holds_kernel(const boot_record& record, const bytes& kernel) {
    return std::equal(kernel.begin(), kernel.end(), &record.ram[physical(load)]);
}

// Rounds the start down to a line and stops before `end`. With 32-byte lines, 0x80060004 to
// 0x80060021 gives the lines at 0x80060000 and 0x80060020, each written back and then invalidated.
void add_line_operations(operations& list, uint32_t start, uint32_t end, uint32_t line_size) {
    for (uint32_t line = start / line_size * line_size; line < end; line += line_size)
        list.insert(list.end(),
                    {{operation::write_back_line, line}, {operation::invalidate_line, line}});
}

// The number of entries that SetsTheControlRegistersInOrder lists. Other tests skip as many to
// reach the cache operations, so the two must change together.
constexpr size_t control_operations = 9;

// Boots the demo kernel, and checks all that should be the same wherever things lie.
void expect_clean_boot(const built_image& image, const build_settings& settings, boot_plan plan) {
    plan.kernel_instructions = demo_instructions;
    const boot_record record = boot(settings, image.elf, plan);
    ASSERT_EQ(record.end, ending::kernel_entered) << record.failure;
    const uint32_t entry = settings.kernel_load_address;
    EXPECT_EQ(record.wire, wire::started(entry));

    // What the kernel should find: the registers as the firmware left them, except for the stack
    // pointer and t9, which holds the entry address.
    register_file registers = plan.registers;
    registers[sp] = image.link.at("stack_top") - 16;
    registers[t9] = entry;
    // Registers missing from this list, such as v0, t0 and ra, may hold anything when the kernel
    // starts.
    for (const gpr n : {a0, a1, a2, a3, sp, t9, s0, s1, s2, s3, s4, s5, s6, s7, fp, gp, k0, k1})
        EXPECT_EQ(record.registers[n], registers[n]) << "register " << n;

    // Four words through console_printf: three come in registers, one on the stack.
    char line[64];
    std::snprintf(line, sizeof line, "Demo kernel: a0=%08x a1=%08x a2=%08x a3=%08x\n\r",
                  registers[a0], registers[a1], registers[a2], registers[a3]);
    EXPECT_EQ(record.kernel_wire, line);

    const uint32_t line_size = settings.cache_line_size;
    operations cache;
    // An image that already runs at LINK_BASE is not copied, so just the kernel's lines are
    // expected. Otherwise the copy's lines come first and end with a sync.
    if (plan.load_address != settings.link_base) {
        // The end is rounded down to a whole line. This matters for lines longer than the image's
        // 32-byte steps: with 128-byte lines, an end at 0x83000160 becomes 0x83000100.
        add_line_operations(cache, settings.link_base,
                            image.link.at("image_end") / line_size * line_size, line_size);
        cache.push_back({operation::sync});
    }
    add_line_operations(cache, entry, entry + kernel_size(image), line_size);
    // Compares everything up to the end of the record, so an extra operation fails as surely as a
    // missing one.
    EXPECT_EQ(operations(record.operations.begin() + control_operations, record.operations.end()),
              cache);
}

TEST(Boot, HandsOverFromAnyEntryAddress) {
    // Besides the two addresses that the settings name, these are one in the load area that is
    // aligned to no more than a word, one above LINK_BASE, and one in the uncached segment.
    for (const uint32_t address : {load, link_base, 0x80A00004, 0x81F00000, 0xA0400000}) {
        SCOPED_TRACE(address);
        expect_clean_boot(demo_image(), default_settings, {.load_address = address});
    }
}

TEST(Boot, PassesOnAnyRegisterValues) {
    // All bits clear and all bits set, so a register that is changed on the way differs from at
    // least one of the two.
    for (const uint32_t value : {0U, 0xFFFFFFFF}) {
        boot_plan plan;
        plan.registers.fill(value);
        expect_clean_boot(demo_image(), default_settings, plan);
    }
}

TEST(Boot, FollowsTheSettings) {
    // The first case has a LINK_BASE in the middle of a 16-byte line. The second has a UART whose
    // physical address, 0x20000, lies in RAM but below the kernel at 0x400000, where the image
    // tool must accept it.
    const build_settings cases[] = {
        {0x80808004, 0x80001000, 0xB8508000, 16, 16 << 20},
        {0x83000000, 0x80400000, 0xA0020000, 128, 64 << 20},
    };
    for (const build_settings& s : cases)
        expect_clean_boot(build_image("LINK_BASE=" + address(s.link_base) +
                                      " KERNEL_LOAD_ADDRESS=" + address(s.kernel_load_address) +
                                      " UART_BASE=" + address(s.uart_base) +
                                      " CACHE_LINE_SIZE=" + figure(s.cache_line_size) +
                                      " RAM_SIZE=" + address(s.ram_size)),
                          s, {});
}

TEST(Boot, SetsTheControlRegistersInOrder) {
    // Status gets bit 28 set and its low five bits cleared, and keeps the others: 0x1040FF1F
    // becomes 0x1040FF00.
    const struct {
        uint32_t status, config, status_after;
    } cases[] = {{0x00000000, 2, 0x10000000}, {0x1040FF1F, 7, 0x1040FF00}};

    for (const auto& [status, config, status_after] : cases) {
        boot_record record =
            boot(default_settings, demo_image().elf, {.status = status, .config = config});
        // The low three bits of Config hold the case's value. Subtracting that value and adding 3
        // in the list below therefore replaces this field and leaves the other bits as they were.
        ASSERT_EQ(record.config_at_entry % 8, config);
        // Cuts off the cache operations that follow.
        record.operations.resize(control_operations);
        EXPECT_EQ(record.operations,
                  (operations{
                      {operation::mtc0, cp0_watch_lo, 0},
                      {operation::mtc0, cp0_watch_hi, 0},
                      {operation::mtc0, cp0_cause, 0},
                      {operation::mtc0, cp0_status, status_after},
                      {operation::ehb},
                      {operation::mtc0, cp0_config, record.config_at_entry - config + 3},
                      {operation::mtc0, cp0_count, 0},
                      {operation::mtc0, cp0_compare, 0},
                      {operation::ehb},
                  }));
    }
}

TEST(Boot, HaltsOnABadHeaderWithBssClearedAndTheLoadAreaUntouched) {
    const built_image& image = demo_image();
    // 225 is the first properties byte out of range, the second size is one byte more than fits
    // below LINK_BASE, and the third is the largest 64-bit number. A comparison that looked at the
    // low 32 bits alone could go wrong on that one.
    const std::pair<stream_header, std::string> cases[] = {
        {{225, 0, 1}, wire::bad_properties},
        {{mips_properties, 0, load_area + 1}, wire::data_error},
        {{mips_properties, 0, size_not_stated}, wire::data_error},
    };
    for (const auto& [header, sent] : cases) {
        for (const uint32_t address : {load, link_base}) {
            const boot_record record =
                boot(default_settings, with_payload(image, write_header(header)),
                     {.load_address = address});
            EXPECT_EQ(record.end, ending::halted) << record.failure;
            EXPECT_EQ(record.wire, sent);

            const uint32_t bss = image.link.at("image_end");
            // Started at the load address, the loader copies itself first, and the copy and the 32
            // bytes of bss behind it form one range. Started at LINK_BASE, it copies nothing, so
            // the range begins with bss.
            EXPECT_EQ(record.stores[0],
                      (address_range{address == load ? link_base : bss, bss + 32}));
            // Looks for a whole word of the filler that RAM held before. search returns the end if
            // there is none; single bytes may equal the filler by chance.
            const bytes dirt(4, ram_dirt);
            const uint8_t* words = &record.ram[physical(bss)];
            EXPECT_EQ(std::search(words, words + 32, dirt.begin(), dirt.end()), words + 32);
        }
    }
}

TEST(Boot, GetsTheDecodersCornerCasesRight) {
    for (const auto& [name, stream, ok, output] : stream_cases()) {
        SCOPED_TRACE(name);
        const boot_record record = boot(default_settings, with_payload(demo_image(), stream));
        EXPECT_EQ(record.end, ok ? ending::kernel_entered : ending::halted) << record.failure;
        EXPECT_EQ(record.wire, ok ? wire::started(load) : wire::data_error);
        // Checked for refused streams too: what came out before the error has to be right as well.
        EXPECT_TRUE(holds_kernel(record, {output.begin(), output.end()}));
        const auto [start, end] = record.stores[0];
        // A stream that yields nothing stores nothing at the load address. The first range then
        // starts elsewhere and counts as 0 bytes.
        EXPECT_EQ(start == load ? end - start : 0, output.size());
    }
}

TEST(Boot, UnpacksEveryKindOfSymbolAndMissesALastByte) {
    build_settings settings = default_settings;
    // Properties 224 mean lc 8 and lp 4, with a workspace of (1,846 + (768 << 12)) * 4 =
    // 12,590,296 bytes. On top of a LINK_BASE 25,165,824 bytes into RAM that passes 37 million, so
    // the RAM is raised to 64 MiB.
    settings.ram_size = 64 << 20;
    for (const uint8_t properties : bytes{0, 0x5D, 224}) {
        stream_writer writer(properties);
        bytes stream = writer.random_symbols(20'000, properties).finish();
        const std::string ram = "RAM_SIZE=" + address(settings.ram_size);
        const boot_record record = boot(settings, build_with_payload(stream, ram).elf);
        EXPECT_EQ(record.end, ending::kernel_entered) << record.failure;
        EXPECT_TRUE(holds_kernel(record, writer.output()));

        // The header still states the full size, so the decoder runs out of input before it is
        // done.
        stream.pop_back();
        EXPECT_EQ(boot(settings, build_with_payload(stream, ram).elf).wire, wire::data_error);
    }
}

TEST(Boot, UnpacksAFullSizeKernelWithinTheMemoryMap) {
    const std::string path = scratch("full_size_kernel.bin");
    // The file must be in the scratch folder beforehand; read_file exits the whole program if it
    // cannot open it.
    const bytes kernel = read_file(path);
    ASSERT_EQ(kernel.size(), 15'619'181U);
    const built_image image = build_image("KERNEL=" + path);
    const boot_record record = boot(default_settings, image.elf);
    ASSERT_EQ(record.end, ending::kernel_entered) << record.failure;
    EXPECT_TRUE(holds_kernel(record, kernel));

    // The kernel; the copy with bss; pieces of the stack; the workspace.
    const uint32_t bss_end = image.link.at("bss_end");
    const uint32_t stack_top = image.link.at("stack_top");
    // Guards the indexes below, which would read past the end of a shorter list.
    ASSERT_GE(record.stores.size(), 3U);
    EXPECT_EQ(record.stores[0], (address_range{load, load + 15'619'181}));
    EXPECT_EQ(record.stores[1], (address_range{link_base, bss_end}));
    EXPECT_GE(record.stores[2].start, record.lowest_stack_pointer);
    EXPECT_GT(record.lowest_stack_pointer, bss_end);
    // The workspace for lc 1 and lp 2 is (1,846 + (768 << 3)) * 4 = 31,960 bytes, and it starts at
    // the top of the stack.
    EXPECT_EQ(record.stores.back().end, stack_top + 31'960);

    // The loader's copy must still equal the file after the run, which shows that neither the
    // kernel below it nor the stack above it has spilled into code or payload.
    const uint8_t* linked = &image.elf[image_file_offset];
    EXPECT_TRUE(std::equal(linked, &image.elf[image.file_offset("payload_end")],
                           &record.ram[physical(link_base)]));
}

TEST(Board, CountsEveryInstructionIncludingDelaySlots) {
    const bytes program{
        0x24, 0x08, 0x00, 0x0A, // li    t0, 10
        0x25, 0x08, 0xFF, 0xFF, // addiu t0, t0, -1
        0x15, 0x00, 0xFF, 0xFE, // bnez  t0, .-4
        0x00, 0x00, 0x00, 0x00, //  nop
        0x10, 0x00, 0xFF, 0xFF, // b     .
        0x00, 0x00, 0x00, 0x00, //  nop
    };
    // The first instruction counts once and the three of the loop ten times each, which makes 31.
    // The branch to itself ends the run and is not counted.
    EXPECT_EQ(boot(default_settings, wrap_in_elf(program, load)).instructions, 1U + 10 * 3);
}

// The tests above lean on the board to notice a stale line.
TEST(Board, FailsALoaderThatLacksAnyOneCacheInstruction) {
    const built_image& image = demo_image();
    int removed = 0;
    for (size_t offset = image_file_offset; offset < image.file_offset("code_end"); offset += 4) {
        // The top six bits of an instruction are its opcode, 0x2F for cache. The file is
        // big-endian, so they are in the first byte.
        if (image.elf[offset] >> 2 != 0x2F)
            continue;
        bytes elf = image.elf;
        // Four zero bytes are a nop, so the rest of the code keeps its place.
        std::fill_n(&elf[offset], 4, 0);
        const boot_record record = boot(default_settings, elf);
        EXPECT_EQ(record.end, ending::failed);
        EXPECT_TRUE(record.failure.starts_with("an instruction was fetched")) << record.failure;
        ++removed;
    }
    // Without this count the test would also pass if the loop found no cache instruction at all.
    EXPECT_EQ(removed, 4);
}

} // namespace
} // namespace pelgrun::board
