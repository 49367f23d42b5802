// libFuzzer target for the CBOR decoder: arbitrary bytes read as items
// until the input ends or an item fails. Every item read moves the decoder
// forward, so the loop ends.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "platform/cbor/decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    cbor::Decoder decoder(std::span<const std::uint8_t>(data, size));
    while (decoder.offset() < size) {
        const std::size_t before = decoder.offset();
        auto item = decoder.buffer_cbor_item();
        if (!item) break;
        (void)cbor::describe(*item);
        if (decoder.offset() <= before) {
            std::fprintf(stderr, "cbor_fuzz: an item was read without consuming input at %zu\n", before);
            std::abort();
        }
    }
    return 0;
}
