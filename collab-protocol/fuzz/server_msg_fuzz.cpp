// libFuzzer target for the client's reading of server messages: arbitrary
// bytes read as one websocket payload and, separately, as the JSON text of
// an operations-poll reply. A message that reads must write back through
// the server's writers (CBOR, and the JSON feed) into bytes that read again
// to the same message.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "collab-protocol/server_msg_cbor.h"
#include "collab-protocol/server_msg_json.h"
#include "collab-protocol/server_msg_read.h"

namespace {

collab::DecodeResult<collab::ServerMsg> read(std::span<const std::uint8_t> payload) {
    cbor::Decoder reader(payload);
    return collab::decode_server_msg(reader);
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "server_msg_fuzz: %s\n", what);
    std::abort();
}

// Equal, or writing the same bytes: a NaN width may come back with another
// payload and still be the same message on the wire.
bool same(const collab::ServerMsg& a, const collab::ServerMsg& b) {
    return a == b || collab::cbor_encode(a) == collab::cbor_encode(b);
}

void check_cbor(std::span<const std::uint8_t> data) {
    auto first = read(data);
    if (!first) return;
    const auto written = collab::cbor_encode(*first);
    auto second = read(written);
    if (!second) fail("a payload that read did not read again once written");
    if (!same(*first, *second)) fail("a payload read back as another message");
}

void check_json(std::string_view text) {
    auto first = collab::read_ops_poll_reply(text);
    if (!first) return;
    std::string written;
    collab::serialize_json(std::span<const collab::ServerMsg>(*first), written);
    auto second = collab::read_ops_poll_reply(written);
    if (!second) fail("a poll reply that read did not read again once written");
    if (second->size() != first->size()) fail("a poll reply read back with another number of messages");
    for (std::size_t i = 0; i < first->size(); ++i) {
        // The JSON feed writes a width that is not finite as what reads
        // back (NaN as 0.0, an infinity as the largest float); a JSON text
        // holds no such width, but a number beyond the float range reads
        // as one.
        std::string again;
        collab::serialize_json((*second)[i], again);
        std::string once;
        collab::serialize_json((*first)[i], once);
        if (once != again) fail("a poll reply read back as other messages");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check_cbor(std::span<const std::uint8_t>(data, size));
    check_json(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
