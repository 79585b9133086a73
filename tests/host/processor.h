// Stands in for unpack/mips/processor.h: the operations leave a record in `host::trace`.
#pragma once

#include "unpack/boot.h"

namespace pelgrun {

constexpr uintptr_t cache_line_size = 32;

void write_back_data_line(uintptr_t line);
void invalidate_instruction_line(uintptr_t line);
[[noreturn]] void jump_to_kernel(uintptr_t entry, boot_args args, const void* stack_pointer);

} // namespace pelgrun
