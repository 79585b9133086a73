// The image tool: the steps of `make image` that the compiler and the linker cannot take.
//
// The loader checks next to nothing about its own layout, so the limits that depend on the kernel
// are enforced here. The settings, KERNEL and PAYLOAD come from the environment.
#include "start/tool/build_settings.h"
#include "start/tool/compress.h"
#include "start/tool/elf_file.h"
#include "unpack/lzma_format.h"

#include <elf.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace pelgrun {
namespace {

// Needs LINK_BASE above KERNEL_LOAD_ADDRESS, or the unsigned subtraction wraps. With 0x81800000
// and 0x80060000 it gives 0x17A0000, which is 24,772,608 bytes.
uint32_t load_area(const build_settings& settings) {
    return settings.link_base - settings.kernel_load_address;
}

void require_load_area(const build_settings& settings, const std::string& what, uint64_t size,
                       const std::string& consequence) {
    // A size equal to the area passes, since the last byte then lies just below LINK_BASE.
    if (size > load_area(settings))
        refuse(what + " " + figure(size) + " bytes, more than the " + figure(load_area(settings)) +
               " between KERNEL_LOAD_ADDRESS and LINK_BASE, so " + consequence +
               "; raise LINK_BASE or make the kernel smaller");
}

// The kernel is unpacked upwards from KERNEL_LOAD_ADDRESS while the loader runs at LINK_BASE, so
// it must end at or before that address.
void require_kernel_fits(const build_settings& settings, uint64_t size) {
    require_load_area(settings, "the unpacked kernel is", size, "it would overwrite the loader");
}

// An image started at KERNEL_LOAD_ADDRESS is copied up to LINK_BASE. If it were longer than the
// distance between them, the start of the copy would fall on the end of the source.
void require_copy_fits(const build_settings& settings, const std::string& what, uint64_t size) {
    require_load_area(settings, what, size, "the image's copy would overlap its source");
}

// The error_code overload reports a failure instead of throwing, so that the refusal can name the
// variable. An empty path and a folder end up here as well, not just a missing file.
uint64_t input_size(const std::string& variable, const std::string& path) {
    std::error_code error;
    const uint64_t size = std::filesystem::file_size(path, error);
    if (error)
        refuse(variable + "=" + path + " names no file (" + error.message() + "); check the path");
    return size;
}

// The length is checked first, because memcmp would read past the end of a file shorter than the
// magic number.
void require_not_elf(const bytes& content, const std::string& path) {
    if (content.size() >= SELFMAG && std::memcmp(content.data(), ELFMAG, SELFMAG) == 0)
        refuse(path +
               " is an ELF file; make it a raw image for KERNEL= with `mips-linux-gnu-objcopy " +
               "-O binary -R .reginfo -R .MIPS.abiflags -R .notes " + path + " kernel.bin`");
}

// Emptiness is checked from the file's size before anything is read; the other limits need the
// content or come after the ELF check.
bytes payload_from_kernel(const build_settings& settings, const std::string& path) {
    const uint64_t size = input_size("KERNEL", path);
    if (size == 0)
        refuse("KERNEL=" + path + " is empty (0 bytes); give a raw kernel image");

    // Before the size: an ELF file's debug information would make that the wrong complaint.
    const bytes kernel = read_file(path);
    require_not_elf(kernel, path);
    require_kernel_fits(settings, kernel.size());
    return compress(kernel);
}

// Takes a stream that is compressed already and returns it unchanged. Each check relies on the
// ones before it: the length makes the header readable, and a believable header gives the size
// checks a meaning. The ELF check and the size limits are the same as for a raw kernel.
bytes payload_from_stream(const build_settings& settings, const std::string& path) {
    const std::string subject = "PAYLOAD=" + path;
    const std::string remedy = "; give the raw kernel as KERNEL= and the build will compress it";

    const uint64_t size = input_size("PAYLOAD", path);
    bytes stream = read_file(path);
    require_not_elf(stream, path); // its first bytes would pass for a header
    if (stream.size() < header_bytes + rc_start_bytes)
        refuse(subject + " is " + figure(size) + " bytes, and an LZMA stream is at least " +
               figure(header_bytes + rc_start_bytes) + remedy);

    // The length check above guarantees the 13 header bytes that this reads.
    const stream_header header = read_header(stream.data());
    if (header.properties >= properties_values)
        refuse(subject + " has the properties byte " + figure(header.properties) +
               ", and an LZMA stream's is below " + figure(properties_values) + remedy);
    if (header.unpacked_size == size_not_stated)
        refuse(subject + " does not state its unpacked size (the xz command never does)" + remedy);

    // A raw kernel's leading zeros read as size 0, and most other files as more than any RAM.
    if (header.unpacked_size == 0 || header.unpacked_size > kseg_bytes)
        refuse(subject + " does not look like an LZMA stream of a kernel (it would unpack to " +
               figure(header.unpacked_size) + " bytes)" + remedy);

    // Last: their remedy is no use for a file that is not a stream.
    require_copy_fits(settings, "the payload alone is", size);
    // The stated size is all there is to go by, as the stream is not unpacked here.
    require_kernel_fits(settings, header.unpacked_size);
    return stream;
}

// Leaves an up-to-date header alone, so that make rebuilds only when a setting has changed.
void write_settings(const build_settings& settings, const std::string& path) {
    std::string text = "// Written by the image tool; change these on make's command line.\n";
    const auto define = [&](const std::string& name, const std::string& value) {
        text += "#define " + name + ' ' + value + '\n';
    };
    define("LINK_BASE", address(settings.link_base));
    define("KERNEL_LOAD_ADDRESS", address(settings.kernel_load_address));
    define("UART_BASE", address(settings.uart_base));
    define("CACHE_LINE_SIZE", std::to_string(settings.cache_line_size));

    // Compares the whole text, so a file that is missing or differs in a single byte is written
    // again, and an equal one keeps its date.
    const bytes header(text.begin(), text.end());
    if (!std::filesystem::exists(path) || read_file(path) != header)
        write_file(path, header);
}

// Chooses the kernel's source. With neither variable set, the default kernel is packed. KERNEL set
// but empty goes on as an empty path, which input_size refuses. PAYLOAD counts as soon as it is
// set, even if empty, unless KERNEL has a value.
void pack(const build_settings& settings, const std::string& default_kernel,
          const std::string& path) {
    const char* kernel = std::getenv("KERNEL");
    const char* payload = std::getenv("PAYLOAD");
    if (kernel && payload && *kernel && *payload)
        refuse("KERNEL and PAYLOAD are both given, and an image carries one kernel; drop one");

    // An empty name alone is an error: the default kernel must not slip into someone's firmware.
    const bool ready = payload && !(kernel && *kernel);
    write_file(path, ready ? payload_from_stream(settings, payload)
                           : payload_from_kernel(settings, kernel ? kernel : default_kernel));
}

// The last step, run when the linker has fixed all addresses. It checks what depends on them, and
// writes the ELF file before it prints the figures, so a refusal prints no table.
void wrap(const build_settings& settings, const bytes& image, const symbol_table& link,
          const std::string& path) {
    // Symbols are addresses at LINK_BASE, and the raw image starts there, so the difference is an
    // index into the image. A name that the table lacks makes at() throw.
    const auto offset = [&](const char* name) { return link.at(name) - settings.link_base; };
    if (image.size() != offset("payload_end"))
        refuse("the raw image does not end with its payload; run `make clean` and try again");
    // The payload was checked alone when it was packed; here the code, the strings and the padding
    // up to image_end count too.
    require_copy_fits(settings, "the image is", offset("image_end"));

    const stream_header header = read_header(&image[offset("payload_start")]);
    const size_t workspace = workspace_bytes(lc_of(header.properties), lp_of(header.properties));
    // The workspace starts at the top of the stack, so the RAM in use ends there plus its size.
    // Subtracting kseg0 turns the address into a distance from the start of RAM.
    const uint64_t ram_needed = link.at("stack_top") - kseg0 + workspace;
    if (ram_needed > settings.ram_size)
        refuse("the decoder's workspace of " + figure(workspace) + " bytes ends " +
               figure(ram_needed) +
               " bytes into RAM, beyond RAM_SIZE=" + figure(settings.ram_size) +
               "; lower LINK_BASE, or raise RAM_SIZE if the board has more");

    const uint32_t uart = physical(settings.uart_base);
    // Two ranges overlap if each starts before the other ends. A UART at 0xA0100000 is at 0x100000
    // physically, above a kernel loaded at 0x60000 and below the workspace's end, so it is
    // refused; one wholly below the kernel passes.
    if (uart < ram_needed && uart + uart_bytes > physical(settings.kernel_load_address))
        refuse("UART_BASE=" + address(settings.uart_base) + " lies in the RAM that the boot " +
               "uses, from " + address(settings.kernel_load_address) + " up to " +
               address(kseg0 + ram_needed) + "; give the uncached address of the UART");

    write_file(path, wrap_in_elf(image, settings.kernel_load_address));

    std::printf("%s\n", path.c_str());
    report_bytes("code", offset("code_end"));
    report_bytes("payload", offset("payload_end") - offset("payload_start"));
    report_bytes("kernel", header.unpacked_size);
    report_bytes("RAM needed", ram_needed);
}

} // namespace
} // namespace pelgrun

int main(int argc, char** argv) {
    using namespace pelgrun;
    // Comes before the step is chosen, so the settings are read on every run, whichever step
    // follows.
    const build_settings settings = read_build_settings();
    const std::string step = argc > 1 ? argv[1] : "";

    // argc counts the program's name and the step, so 3 means one operand.
    if (step == "settings" && argc == 3)
        write_settings(settings, argv[2]);
    else if (step == "pack" && argc == 4)
        pack(settings, argv[2], argv[3]);
    else if (step == "wrap" && argc == 5)
        wrap(settings, read_file(argv[2]), read_symbols(argv[3]), argv[4]);
    else
        refuse("usage: imagetool settings HEADER | pack DEFAULT_KERNEL STREAM | "
               "wrap RAW_IMAGE SYMBOLS ELF");
}
