/*
 * Runs make and other shell commands for the tests and returns what they produced. A payload goes
 * into a scratch file, make builds an image from it, and the image is read back together with the
 * loader's symbols. The log and the payload have fixed names under SCRATCH, so two runs must not
 * share that folder at the same time.
 */
#include "tests/image_builder.h"

#include <cstdlib>
#include <stdexcept>

namespace pelgrun {

std::string scratch(const std::string& name) {
    const char* folder = std::getenv("SCRATCH");
    if (!folder)
        refuse("SCRATCH is not set; run these tests with `make test`");
    return std::string(folder) + '/' + name;
}

std::string scratch_file(const std::string& name, const bytes& content) {
    write_file(scratch(name), content);
    return scratch(name);
}

command_result run_command(const std::string& command) {
    const std::string log = scratch("command.log");
    const bool ok = std::system((command + " > '" + log + "' 2>&1").c_str()) == 0;
    const bytes output = read_file(log);
    return {ok, {output.begin(), output.end()}};
}

std::string build_folder() {
    return scratch("build");
}

// With a bare environment: the settings of the make that runs the tests must not leak in.
std::string make_command(const std::string& arguments, const std::string& folder) {
    // The shell expands $PATH before env -i clears the environment, so make still finds its tools.
    return "env -i PATH=\"$PATH\" make BUILD='" + folder + "' " + arguments;
}

command_result make(const std::string& arguments, const std::string& folder) {
    return run_command(make_command(arguments, folder));
}

built_image build_image(const std::string& arguments) {
    const auto [ok, output] = make("image " + arguments);
    // On failure the exception carries everything make printed, errors included.
    if (!ok)
        throw std::runtime_error(output);
    return {read_file(output.substr(0, output.find('\n'))), // the report begins with its path
            read_symbols(build_folder() + "/obj/mips/loader.symbols"), output};
}

built_image build_with_payload(const bytes& stream, const std::string& arguments) {
    return build_image("PAYLOAD=" + scratch_file("payload.lzma", stream) + ' ' + arguments);
}

} // namespace pelgrun
