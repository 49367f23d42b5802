/*
 * Reads ids from buffered CBOR content or JSON text, and converts lists of held ids to and from
 * their header text. Both input forms share one id reader, which handles byte strings itself and
 * sends text through the common UUID parser. Reading a held-id list is lenient and drops bad
 * pairs, whereas a single bad id is an error.
 */
#include "collab-protocol/message_fields.h"

#include <algorithm>

#include <fmt/format.h>

#include "collab-protocol/buffered.h"
#include "collab-protocol/value_readers.h"
#include "platform/core/uuid.h"

namespace collab {
namespace {

using K = BufferedValue::Kind;

}  // namespace

platform::Result<Uuid> parse_uuid_text(std::string_view text) {
    auto bytes = platform::parse_uuid_text(text);
    if (!bytes) return bytes.error();
    return Uuid{*bytes};
}

json::ParseResult<void> json_read(json::Source& in, Uuid& out) {
    // Only buffered content can hold a byte string, so the source's dynamic type decides whether
    // the value's kind is examined before the text path.
    if (auto* content = dynamic_cast<cbor::ContentSource*>(&in)) {
        const BufferedValue& v = content->current();
        if (v.kind() == K::Bytes) {
            // The length must be checked before the copy: out.bytes holds exactly 16 bytes, and a
            // longer string would write past it.
            if (v.as_string().size() != 16)
                return json::unplaced_error(
                    fmt::format("UUID parsing failed: invalid length: expected 16 bytes, found {}", v.as_string().size()));
            std::copy(v.as_string().begin(), v.as_string().end(), out.bytes.begin());
            return {};
        }
        if (v.kind() != K::Text)
            return json::unplaced_error(json::invalid_type_found(describe(v), "a formatted UUID string"));
    }
    auto text = in.read_string("a formatted UUID string");
    if (!text) return text.error();
    auto id = parse_uuid_text(*text);
    if (!id) return in.error_here(id.message());
    // Assigned only after parsing succeeded, so a refused text leaves the caller's id as it was.
    out = *id;
    return {};
}

std::string held_ids_text(const HeldIds& ids) {
    std::string out;
    for (const auto& [named, held] : ids) {
        if (!out.empty()) out += ',';
        out += platform::uuid_text(named.bytes);
        out += '=';
        out += platform::uuid_text(held.bytes);
    }
    return out;
}

HeldIds read_held_ids(std::string_view text) {
    HeldIds out;
    while (!text.empty()) {
        const size_t comma = text.find(',');
        std::string_view pair = text.substr(0, comma);
        // The last pair needs its own case: npos + 1 wraps to 0, so substr would return the same
        // text again and the loop would never end.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        while (!pair.empty() && (pair.front() == ' ' || pair.front() == '\t')) pair.remove_prefix(1);
        while (!pair.empty() && (pair.back() == ' ' || pair.back() == '\t')) pair.remove_suffix(1);
        const size_t eq = pair.find('=');
        if (eq == std::string_view::npos) continue;
        auto named = parse_uuid_text(pair.substr(0, eq));
        auto held = parse_uuid_text(pair.substr(eq + 1));
        if (!named || !held) continue;
        // Compares parsed ids, so two spellings of one id count as duplicates. A pair dropped
        // above does not claim its name, and a later valid pair for it is still taken.
        const bool seen =
            std::any_of(out.begin(), out.end(), [&](const auto& p) { return p.first == *named; });
        if (!seen) out.emplace_back(*named, *held);
    }
    return out;
}

namespace detail {

DecodeResult<std::pair<size_t, BufferedValue>> read_kind_and_content(cbor::Decoder& in,
                                                            std::span<const std::string_view> names,
                                                            std::string_view enum_name) {
    return in.read_tagged("kind", names, enum_name);
}

// The pointer only selects the overload; the template caller passes null, so it must not be
// dereferenced.
std::string_view enum_name(const ServerMsgKind*) { return "ServerMsg"; }
std::string_view enum_name(const ClientMsgKind*) { return "ClientMsg"; }

}  // namespace detail
}  // namespace collab
