// Writes the streams that the fuzzer starts from into the folder given.
#include "tests/stream_cases.h"

int main(int argc, char** argv) {
    using namespace pelgrun;
    if (argc != 2)
        refuse("usage: seeds FOLDER");

    uint32_t count = 0;
    const auto add = [&](const bytes& stream) {
        write_file(std::string(argv[1]) + "/seed-" + std::to_string(count++), stream);
    };
    for (const stream_case& c : stream_cases())
        add(c.stream);
    for (const uint8_t properties : bytes{0x00, 0x08, 0x5D, 0x6D, 0xB8, 0xD8})
        for (const uint32_t symbols : {20U, 200U})
            add(stream_writer(properties).random_symbols(symbols, count).finish());
}
