/*
 * Turns a raw kernel into an LZMA stream with a header, and gets the header's fields back from
 * such a stream. compress puts the header down first and lets liblzma encode behind it in the same
 * buffer. write_header and read_header share one layout, the properties byte, the dictionary size
 * and the unpacked size, and the little-endian helpers keep it the same on any host.
 */
#include "start/tool/compress.h"

#include "unpack/lzma_format.h"

#include <lzma.h>

namespace pelgrun {
namespace {

constexpr uint32_t dictionary_size = 8 << 20;

void append_little_endian(bytes& out, uint64_t value, uint32_t count) {
    for (; count > 0; --count, value >>= 8)
        out.push_back(static_cast<uint8_t>(value));
}

uint64_t little_endian(const uint8_t* field, uint32_t count) {
    uint64_t value = 0;
    // Starts at the last byte, the most significant one: 01 02 gives 0x0201.
    while (count > 0)
        value = value << 8 | field[--count];
    return value;
}

} // namespace

bytes write_header(const stream_header& header) {
    bytes out{header.properties};
    append_little_endian(out, header.dictionary_size, dictionary_size_bytes);
    append_little_endian(out, header.unpacked_size, unpacked_size_bytes);
    return out;
}

stream_header read_header(const uint8_t* stream) {
    return {stream[0], static_cast<uint32_t>(little_endian(stream + 1, dictionary_size_bytes)),
            little_endian(stream + 1 + dictionary_size_bytes, unpacked_size_bytes)};
}

bytes compress(const bytes& kernel, uint8_t properties) {
    lzma_options_lzma options{};
    // The preset fills the whole structure, so it has to come before the fields set by hand.
    lzma_lzma_preset(&options, 9 | LZMA_PRESET_EXTREME);
    options.dict_size = dictionary_size;
    options.lc = lc_of(properties);
    options.lp = lp_of(properties);
    options.pb = pb_of(properties);
    options.ext_flags = 0; // no end marker
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

    bytes stream = write_header({properties, dictionary_size, kernel.size()});
    // liblzma starts writing at length and moves it to the end of its output, so the header
    // survives and the last resize cuts off the slack.
    size_t length = stream.size();
    stream.resize(length + 2 * kernel.size() + 64); // even noise grows by only a few percent
    const lzma_ret result = lzma_raw_buffer_encode(filters, nullptr, kernel.data(), kernel.size(),
                                                   stream.data(), &length, stream.size());
    if (result != LZMA_OK)
        refuse("liblzma could not compress the kernel (error " + figure(result) + ")");
    stream.resize(length);
    return stream;
}

} // namespace pelgrun
