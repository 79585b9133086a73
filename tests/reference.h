// What liblzma makes of a stream.
#pragma once

#include "start/tool/compress.h"
#include "unpack/lzma_format.h"

#include <lzma.h>

#include <algorithm>

namespace pelgrun {

struct reference_result {
    bool accepted;
    bytes output; // as far as it got
};

// Like the loader, it is told only the size's low half, and may reach back to the first byte.
inline reference_result unpack_with_liblzma(const bytes& stream,
                                            uint32_t flags = LZMA_LZMA1EXT_ALLOW_EOPM) {
    const stream_header header = read_header(stream.data());
    const auto size = static_cast<uint32_t>(header.unpacked_size);

    lzma_options_lzma options{};
    options.dict_size = std::max(size, LZMA_DICT_SIZE_MIN);
    options.lc = lc_of(header.properties);
    options.lp = lp_of(header.properties);
    options.pb = pb_of(header.properties);
    options.ext_flags = flags;
    options.ext_size_low = size;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

    bytes output(size + 1);
    lzma_stream coder{};
    lzma_ret result = lzma_raw_decoder(&coder, filters);
    coder.next_in = stream.data() + header_bytes;
    coder.avail_in = stream.size() - header_bytes;
    coder.next_out = output.data();
    coder.avail_out = output.size();
    while (result == LZMA_OK)
        result = lzma_code(&coder, LZMA_FINISH);
    output.resize(coder.total_out);
    lzma_end(&coder);
    return {result == LZMA_STREAM_END, output};
}

} // namespace pelgrun
