#include "unpack/boot.h"

#include <processor.h>

namespace pelgrun {

void sync_cache_range(uintptr_t start, uint32_t length) {
    if (length == 0)
        return;

    uintptr_t line = start & -cache_line_size;
    const uintptr_t end = ((start + length - 1) & -cache_line_size) + cache_line_size;
    do {
        write_back_data_line(line);
        invalidate_instruction_line(line);
        line += cache_line_size;
    } while (line != end);
}

} // namespace pelgrun
