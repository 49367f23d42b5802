/*
 * Carries one text synchronisation from request body to answer. decode_text_sync turns the base64
 * fields into bytes, sync_paper_text hands them to DocSession::paper_text_doc, and the reply's
 * bytes are encoded back into a small JSON object. The two halves share no state: a body that
 * fails to decode yields none, so there is no input to synchronise with.
 */
#include "collab-server/text_route.h"

namespace collab::http {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Returns the index of c in kAlphabet, or -1 for any other character; '=' also gives -1, so
// padding must be handled before calling this.
int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes form one 24-bit number that is cut into four 6-bit indices: "Man" is
        // 0x4D616E, giving 19, 22, 5, 46 and so "TWFu".
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (bytes.size() - i == 1) {
        const std::uint32_t v = bytes[i] << 16;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (bytes.size() - i == 2) {
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<crdt::Bytes> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    crdt::Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        // Padding is accepted only in the last two places of the final group, so "TQ==TWFu" fails.
        const bool last = i + 4 == text.size();
        int s[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (c == '=' && last && k >= 2) {
                s[k] = 0;
                ++pad;
                continue;
            }
            if (pad > 0) return std::nullopt;  // a symbol after padding
            s[k] = sextet(c);
            if (s[k] < 0) return std::nullopt;
        }
        // "TQ==" gives 0x4D0000 and decodes to one byte, while "TR==" gives 0x4D1000 and is
        // refused, so no two texts decode to the same bytes.
        const std::uint32_t v = (s[0] << 18) | (s[1] << 12) | (s[2] << 6) | s[3];
        // The bits an encoder leaves zero must be zero.
        if ((pad == 2 && (v & 0xffff) != 0) || (pad == 1 && (v & 0xff) != 0)) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        if (pad < 2) out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
        if (pad < 1) out.push_back(static_cast<std::uint8_t>(v & 0xff));
    }
    return out;
}

std::optional<TextSyncInput> decode_text_sync(TextSyncBody body) {
    TextSyncInput in;
    in.paper = std::move(body.paper);
    if (body.update && !body.update->empty()) {
        auto u = base64_decode(*body.update);
        if (!u) return std::nullopt;
        in.update = std::move(*u);
    }
    // An empty sv is valid and decodes to no bytes, unlike an empty update, which counts as
    // absent.
    auto sv = base64_decode(body.sv);
    if (!sv) return std::nullopt;
    in.sv = std::move(*sv);
    return in;
}

TextSyncAnswer sync_paper_text(ServerState& state, const Uuid& doc_id, const TextSyncInput& input) {
    std::optional<std::span<const std::uint8_t>> update;
    // The span only borrows the bytes, so input must outlive the call below.
    if (input.update) update = std::span<const std::uint8_t>(*input.update);
    auto reply = DocSession::paper_text_doc(state, doc_id, input.paper, input.sv, update);
    if (!reply) {
        switch (reply.error()) {
            case ErrorCode::NotFound: return {404, {}};
            case ErrorCode::TooLarge: return {413, {}};
            default: return {422, {}};
        }
    }
    // The base64 alphabet has no character that JSON must escape, so plain concatenation gives
    // valid JSON.
    std::string out = "{\"update\":\"";
    out += base64_encode(reply->update);
    out += "\",\"sv\":\"";
    out += base64_encode(reply->state_vector);
    out += "\"}";
    return {200, std::move(out)};
}

}  // namespace collab::http
