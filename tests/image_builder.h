// Builds images the way a user does: with make, from the project's folder.
#pragma once

#include "board/board.h"

namespace pelgrun {

// Spelt out here, to check the defaults of the build.
constexpr build_settings default_settings{
    .link_base = 0x81800000,
    .kernel_load_address = 0x80060000,
    .uart_base = 0xB8020000,
    .cache_line_size = 32,
    .ram_size = 32 << 20,
};
constexpr uint32_t load_area = default_settings.link_base - default_settings.kernel_load_address;
constexpr size_t image_file_offset = 0x1000;

// A path in the tests' own folder, which SCRATCH names.
std::string scratch(const std::string& name);

// Writes a file there, and returns its path.
std::string scratch_file(const std::string& name, const bytes& content);

struct command_result {
    bool ok;
    std::string output; // both streams
};
command_result run_command(const std::string& command);

// All tests share this build folder, so each also shows that nothing of the one before lingers.
std::string build_folder();
std::string make_command(const std::string& arguments, const std::string& folder = build_folder());
command_result make(const std::string& arguments, const std::string& folder = build_folder());

struct built_image {
    bytes elf;
    symbol_table link;
    std::string report;

    [[nodiscard]] size_t file_offset(const std::string& symbol) const {
        return image_file_offset + link.at(symbol) - link.at("link_base");
    }
};

// These throw if the build fails.
built_image build_image(const std::string& arguments = "");
built_image build_with_payload(const bytes& stream, const std::string& arguments = "");

} // namespace pelgrun
