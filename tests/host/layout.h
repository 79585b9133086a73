// Stands in for unpack/mips/layout.h: the same names, pointed at buffers by `host::memory`.
#pragma once

#include <cstdint>

namespace pelgrun::layout {

inline uint8_t* kernel_load_address;
inline uint8_t* link_base;
inline const uint8_t* payload_start;
inline const uint8_t* payload_end;
inline uint32_t* initial_stack_pointer;
inline uint32_t* stack_top;

} // namespace pelgrun::layout
