// What the host programs share: files, figures, and the way they refuse.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pelgrun {

using bytes = std::vector<uint8_t>;

// Prints one sentence and exits with a failure.
[[noreturn]] void refuse(const std::string& sentence);

[[nodiscard]] std::string figure(uint64_t value);  // 15,619,181
[[nodiscard]] std::string address(uint64_t value); // 0x80060000

// One line of a table of figures.
void report(const std::string& label, const std::string& value, const std::string& unit = "");
void report_bytes(const std::string& label, uint64_t size);

[[nodiscard]] bytes read_file(const std::string& path);

// The file changes in one step or not at all.
void write_file(const std::string& path, const bytes& content);

// Reads what `nm --portability` printed.
using symbol_table = std::map<std::string, uint32_t>;
[[nodiscard]] symbol_table read_symbols(const std::string& path);

} // namespace pelgrun
