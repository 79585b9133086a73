// Operation codes of the `cache` instruction. Macros, because the entry code needs them too.
#pragma once

#define HIT_INVALIDATE_I 0x10
#define HIT_WRITEBACK_INVALIDATE_D 0x15
