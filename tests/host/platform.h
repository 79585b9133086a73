// Runs loader code on the host and tells what it did to the hardware that is not there.
#pragma once

#include "unpack/boot.h"

#include <functional>
#include <string>
#include <vector>

namespace pelgrun::host {

enum class ending { returned, spinning, jumped };

struct trace {
    ending end = ending::returned;
    std::vector<std::string> pieces; // as the format engine handed them to the sink
    std::string wire;
    std::vector<uint32_t> uart_words;
    std::vector<std::pair<char, uintptr_t>> cache_ops; // 'D' or 'I', and the line
    uintptr_t entry = 0;
    boot_args args{};
};

// Comes back even when `code` does not.
trace run(const std::function<void()>& code);

} // namespace pelgrun::host
