// The addresses that the link gives to the unpacking. start/loader.ld is their map.
#pragma once

#include <stdint.h>

namespace pelgrun::layout {
extern "C" {

extern uint8_t kernel_load_address[]; // the kernel load area, which ends at link_base
extern uint8_t link_base[];
extern const uint8_t payload_start[];
extern const uint8_t payload_end[];
extern uint32_t initial_stack_pointer[];
extern uint32_t stack_top[]; // the decoder's workspace begins here

} // extern "C"
} // namespace pelgrun::layout
