// Boots an image on the emulated board, for `make run` and `make bench`.
#include "board/board.h"
#include "start/tool/compress.h"

#include <cstdio>
#include <cstdlib>

namespace pelgrun::board {
namespace {

// Long enough for a kernel to say hello.
constexpr uint64_t kernel_instructions = 10'000'000;

void show_console(const boot_record& record) {
    const std::string wire = record.wire + record.kernel_wire;
    std::fwrite(wire.data(), 1, wire.size(), stdout);
    std::fflush(stdout);
}

void require_kernel_entered(const boot_record& record) {
    if (record.end == ending::halted)
        refuse("the boot ended in a halt; the kernel was not entered");
    if (record.end == ending::failed)
        refuse("the boot failed: " + record.failure);
}

void run(const build_settings& settings, const bytes& elf) {
    const boot_record record = boot(settings, elf, {.kernel_instructions = kernel_instructions});
    // Shown before the check, so what the loader printed comes out even when the boot failed.
    show_console(record);
    require_kernel_entered(record);
    std::printf("\nThe kernel was entered at %s.\n", address(settings.kernel_load_address).c_str());
}

// The plan's kernel_instructions stays 0 here, so the figures and the RAM are those of the loader
// alone. The console is shown just when the kernel was not entered.
void bench(const build_settings& settings, const bytes& elf, const symbol_table& link) {
    const boot_record record = boot(settings, elf);
    if (record.end != ending::kernel_entered)
        show_console(record);
    require_kernel_entered(record);

    // record.ram starts at physical 0, so a link address has to be reduced first: 0x80400100
    // becomes index 0x400100. The header is read from RAM as the loader left it, so it must still
    // be intact at the hand-off.
    const uint64_t unpacked =
        read_header(&record.ram[physical(link.at("payload_start"))]).unpacked_size;
    std::printf("From entry to hand-off\n");
    report("instructions", figure(record.instructions));
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.2f",
                  static_cast<double>(record.instructions) / static_cast<double>(unpacked));
    report("per unpacked byte", ratio);
    report_bytes("code", link.at("code_end") - settings.link_base);
    // The stack grows down, so the low-water mark is subtracted: a top of 0x80410000 and a lowest
    // pointer of 0x8040FF40 give 192 bytes.
    report_bytes("deepest stack", link.at("stack_top") - record.lowest_stack_pointer);
}

} // namespace
} // namespace pelgrun::board

int main(int argc, char** argv) {
    using namespace pelgrun;
    const std::string mode = argc > 1 ? argv[1] : "";

    if (mode == "run" && argc == 3)
        board::run(read_build_settings(), read_file(argv[2]));
    else if (mode == "bench" && argc == 4)
        board::bench(read_build_settings(), read_file(argv[2]), read_symbols(argv[3]));
    else
        refuse("usage: boot run ELF | bench ELF SYMBOLS");
}
