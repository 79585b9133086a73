// The ELF executable around the raw image.
#pragma once

#include "start/tool/support.h"

namespace pelgrun {

// Also the image's offset in the file, so the load address has to be a multiple of it.
constexpr uint32_t segment_alignment = 0x1000;

// One segment that holds `image` at `load_address` and is entered at its first byte.
[[nodiscard]] bytes wrap_in_elf(const bytes& image, uint32_t load_address);

} // namespace pelgrun
