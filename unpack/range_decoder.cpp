#include "unpack/range_decoder.h"

#include <layout.h>

namespace pelgrun {

position_masks init_decoder_workspace() {
    lzma_properties& properties = payload_properties;
    properties.workspace = reinterpret_cast<decoder_workspace*>(layout::stack_top);

    probability* word = layout::stack_top;
    probability* const end = at_offset(word, workspace_bytes(properties.lc, properties.lp));
    do
        *word++ = certainty / 2;
    while (word != end);

    return {.pos_state = (1U << properties.pb) - 1, .literal = (1U << properties.lp) - 1};
}

} // namespace pelgrun
