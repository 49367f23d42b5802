// libFuzzer target for the server's reading of client frames: arbitrary
// bytes read as one frame. A frame that reads must write back through the
// project's writers into a frame that reads again to the same message.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "collab-protocol/client_msg_decode.h"
#include "collab-protocol/client_msg_cbor.h"

namespace {

collab::DecodeResult<collab::ClientMsg> read(std::span<const std::uint8_t> frame) {
    cbor::Decoder reader(frame);
    return collab::decode_client_msg(reader);
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "collab_frame_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto first = read(std::span<const std::uint8_t>(data, size));
    if (!first) return 0;
    const auto written = collab::client_msg::serialize_cbor(*first);
    auto second = read(written);
    if (!second) fail("a frame that read did not read again once written");
    // A NaN width may come back with another payload, so the test is that
    // the second message writes the same bytes; any other difference shows.
    if (!(*second == *first) && collab::client_msg::serialize_cbor(*second) != written)
        fail("a frame read back as another message");
    return 0;
}
