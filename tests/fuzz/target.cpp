// Any bytes as a payload: the decoder must stay within its buffers and agree with liblzma.
#include "tests/host/memory.h"
#include "tests/reference.h"

#include <cstdio>
#include <cstdlib>

namespace pelgrun {
namespace {

// Stands for the kernel load area, and keeps a run short.
constexpr uint32_t largest_kernel = 1 << 16;

void require(bool holds, const char* finding) {
    if (!holds) {
        std::fprintf(stderr, "finding: %s\n", finding);
        std::abort();
    }
}

void try_stream(const bytes& stream) {
    const auto size = static_cast<uint32_t>(read_header(stream.data()).unpacked_size);
    const auto [ok, area] = host::unpack(stream, std::min(size, largest_kernel));
    if (size > largest_kernel)
        return require(!ok, "a kernel larger than the load area was accepted");

    // liblzma rejects nearly all damaged streams in the end, but what it wrote until then counts.
    const auto [accepted, output] = unpack_with_liblzma(stream);
    require(ok || !accepted, "a stream that liblzma accepts was rejected");
    require(std::equal(output.begin(), output.end(), area.begin()), "the output is not liblzma's");
}

} // namespace
} // namespace pelgrun

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= pelgrun::header_bytes) // no image is built with less
        pelgrun::try_stream({data, data + size});
    return 0;
}
