// What a boot sends, byte for byte.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace pelgrun::wire {

inline const std::string greeting = "\n\r\n\rPelgrun kernel loader for AR7XXX/AR9XXX\n\r"
                                    "Copyright (C) 2026 The Pelgrun authors\n\r";
inline const std::string halt = "\n\rSystem halted!\n\r";

inline const std::string bad_properties = greeting + "Incorrect LZMA stream properties!\n\r" + halt;
inline const std::string data_error =
    greeting + "Decompressing kernel... failed, data error!\n\r" + halt;

inline std::string started(uintptr_t entry) {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<uint32_t>(entry));
    return greeting + "Decompressing kernel... done!\n\rStarting kernel at " + digits +
           "...\n\r\n\r";
}

} // namespace pelgrun::wire
