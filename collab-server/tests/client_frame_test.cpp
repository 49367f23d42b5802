// Binary messages as the connection receives them: decoded, or answered
// with "bad frame", and the next message read either way.
#include "collab-server/client_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace collab {
namespace {

using Bytes = std::vector<uint8_t>;

// {"kind": "Ping", "pad": <bytes>} of exactly `total` bytes.
Bytes ping_of_size(size_t total) {
    const Bytes start = {0xA2, 0x64, 'k', 'i', 'n', 'd', 0x64, 'P', 'i', 'n', 'g', 0x63, 'p', 'a', 'd', 0x5A};
    const size_t pad = total - start.size() - 4;
    Bytes out = start;
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(pad >> (8 * i)));
    out.resize(total, 0xAB);
    return out;
}

std::string describe(const FrameOutcome& o) {
    if (const auto* e = std::get_if<server_msg::Error>(&o))
        return std::string(wire_name(e->code)) + " " + e->message;
    return std::string(wire_name(kind_of(std::get<ClientMsg>(o))));
}

TEST(ClientFrameReply, AnswersBadAndOversizedMessages) {
    const Bytes at_limit = ping_of_size(kMaxClientFrameBytes);
    Bytes over = at_limit;
    over.push_back(0);
    const struct {
        const char* what;
        Bytes payload;
        std::string outcome;
    } cases[] = {
        {"a Ping", {0x81, 0x64, 'P', 'i', 'n', 'g'}, "Ping"},
        {"exactly the limit", at_limit, "Ping"},
        {"one byte over", over, "TooLarge bad frame"},
        {"malformed", {0xA1, 0x64, 'k', 'i', 'n', 'd'}, "Incompatible bad frame"},
        {"an empty payload", {}, "Incompatible bad frame"},
        {"a top-level text", {0x64, 'P', 'i', 'n', 'g'}, "Incompatible bad frame"},
    };
    for (const auto& c : cases) EXPECT_EQ(describe(read_client_frame(c.payload)), c.outcome) << c.what;
}

TEST(ClientFrameReply, OversizedMessagesAreDrainedAndTheNextOneReads) {
    ClientFrameAssembler assembler;
    const Bytes chunk(1 << 20, 0x00);
    // Five fragments of 1 MiB: the fifth passes the limit.
    std::optional<FrameOutcome> outcome;
    size_t most_held = 0;
    for (int i = 0; i < 5; ++i) {
        outcome = assembler.push(chunk, i == 4);
        most_held = std::max(most_held, assembler.held());
        if (i < 4) {
            EXPECT_FALSE(outcome);
        }
    }
    ASSERT_TRUE(outcome);
    EXPECT_EQ(describe(*outcome), "TooLarge bad frame");
    EXPECT_LE(most_held, kMaxClientFrameBytes);
    EXPECT_EQ(assembler.held(), 0u);

    // The connection goes on: a message in two fragments, then one that
    // fails to decode, then one exactly at the limit.
    const Bytes ack = {0xA2, 0x64, 'k', 'i', 'n', 'd', 0x63, 'A', 'c', 'k', 0x65, 'u', 'p', '_', 't', 'o', 0x07};
    EXPECT_FALSE(assembler.push(std::span(ack).first(5), false));
    auto next = assembler.push(std::span(ack).subspan(5), true);
    ASSERT_TRUE(next);
    ASSERT_EQ(describe(*next), "Ack");
    EXPECT_EQ(std::get<client_msg::Ack>(std::get<ClientMsg>(*next)).up_to, 7u);
    EXPECT_EQ(describe(*assembler.push(Bytes{0xFF}, true)), "Incompatible bad frame");
    const Bytes at_limit = ping_of_size(kMaxClientFrameBytes);
    EXPECT_FALSE(assembler.push(std::span(at_limit).first(100), false));
    EXPECT_EQ(describe(*assembler.push(std::span(at_limit).subspan(100), true)), "Ping");
}

}  // namespace
}  // namespace collab
