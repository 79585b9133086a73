/*
 * Gives the host tools their file access, their number formats and one way to fail. Errors in
 * reading and writing end in refuse, which exits, so callers get a complete result or do not go
 * on. Writing goes through a draft file beside the target, which is renamed when it is whole.
 */
#include "start/tool/support.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace pelgrun {

void refuse(const std::string& sentence) {
    std::fprintf(stderr, "pelgrun: %s.\n", sentence.c_str());
    std::exit(EXIT_FAILURE);
}

std::string figure(uint64_t value) {
    std::string text = std::to_string(value);
    // Works from the right, so inserted commas do not shift the places still to come: 15619181
    // gets one at 5, then at 2.
    for (size_t end = text.size(); end > 3; end -= 3)
        text.insert(end - 3, 1, ',');
    return text;
}

std::string address(uint64_t value) {
    char text[sizeof "0x0123456789ABCDEF"];
    std::snprintf(text, sizeof text, "0x%08" PRIX64, value);
    return text;
}

void report(const std::string& label, const std::string& value, const std::string& unit) {
    std::printf("  %-18s%14s%s\n", label.c_str(), value.c_str(), unit.c_str());
}

void report_bytes(const std::string& label, uint64_t size) {
    report(label, figure(size), " bytes");
}

bytes read_file(const std::string& path) {
    bytes content;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    uint8_t block[BUFSIZ];
    // The condition also covers a failed fopen, which falls through to the refusal below.
    while (file && !std::feof(file) && !std::ferror(file))
        content.insert(content.end(), block, block + std::fread(block, 1, sizeof block, file));
    if (!file || std::ferror(file))
        refuse("cannot read " + path + ": " + std::strerror(errno));
    std::fclose(file);
    return content;
}

void write_file(const std::string& path, const bytes& content) {
    const std::string draft = path + ".partial";
    std::FILE* file = std::fopen(draft.c_str(), "wb");
    // Empty content is let through apart, because fwrite returns 0 for a size of 0.
    const bool whole =
        file && (content.empty() || std::fwrite(content.data(), content.size(), 1, file) == 1);
    // Buffered data may reach the disk as late as fclose, so its result counts too.
    const bool closed = file && std::fclose(file) == 0;
    if (!whole || !closed || std::rename(draft.c_str(), path.c_str()) != 0) {
        // Saved first, since remove may change errno.
        const std::string reason = std::strerror(errno);
        std::remove(draft.c_str());
        refuse("cannot write " + path + ": " + reason);
    }
}

symbol_table read_symbols(const std::string& path) {
    const bytes text = read_file(path);
    std::istringstream lines({text.begin(), text.end()});
    symbol_table symbols;
    for (std::string line; std::getline(lines, line);) {
        std::string name;
        char type = 0;
        uint64_t value = 0; // nm extends the sign of a 32-bit address
        // Lines without a name, a type and a value are skipped. The cast drops an extended sign:
        // FFFFFFFF80060000 becomes 0x80060000.
        if (std::istringstream(line) >> name >> type >> std::hex >> value)
            symbols[name] = static_cast<uint32_t>(value);
    }
    return symbols;
}

} // namespace pelgrun
