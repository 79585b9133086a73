#include "unpack/boot.h"

#include "console/console.h"
#include "unpack/payload.h"

#include <layout.h>
#include <processor.h>

namespace pelgrun {
namespace {

// The numbers give these their order in the image, behind the format engine's two.
[[gnu::section(".strings.03")]] constexpr char banner[] =
    "\n\nPelgrun kernel loader for AR7XXX/AR9XXX\n";
[[gnu::section(".strings.04")]] constexpr char notice[] =
    "Copyright (C) 2026 The Pelgrun authors\n";
[[gnu::section(".strings.05")]] constexpr char bad_properties[] =
    "Incorrect LZMA stream properties!\n";
[[gnu::section(".strings.06")]] constexpr char halted[] = "\nSystem halted!\n";
[[gnu::section(".strings.07")]] constexpr char decompressing[] = "Decompressing kernel... ";
[[gnu::section(".strings.08")]] constexpr char done[] = "done!\n";
[[gnu::section(".strings.09")]] constexpr char failed[] = "failed, ";
[[gnu::section(".strings.10")]] constexpr char data_error[] = "data error!\n";
[[gnu::section(".strings.11")]] constexpr char starting[] = "Starting kernel at %08x...\n\n";

[[noreturn]] void halt_loader() {
    console_printf(halted);
    spin_forever();
}

[[noreturn]] void unpack_failed() {
    console_printf(failed);
    console_printf(data_error);
    halt_loader();
}

} // namespace

void boot_kernel(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) {
    console_printf(banner);
    console_printf(notice);

    if (!read_payload_header()) {
        console_printf(bad_properties);
        halt_loader();
    }

    console_printf(decompressing);
    if (!lzma_decode_image())
        unpack_failed();
    console_printf(done);

    const auto entry = reinterpret_cast<uintptr_t>(kernel_load_address);
    sync_cache_range(entry, unpacked_size);
    console_printf(starting, static_cast<uint32_t>(entry));
    jump_to_kernel(entry, boot_args{a0, a1, a2, a3}, layout::initial_stack_pointer);
}

} // namespace pelgrun
