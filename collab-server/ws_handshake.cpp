// The admission of websocket upgrades.
#include "collab-server/ws_handshake.h"

#include <boost/beast/websocket/rfc6455.hpp>

#include "collab-server/session.h"
#include "collab-server/token_store.h"
#include "platform/core/uuid.h"

namespace collab::runtime {

namespace http = boost::beast::http;

bool is_websocket_upgrade(const UpgradeRequest& request) {
    if (!boost::beast::websocket::is_upgrade(request)) return false;
    auto version = request.find(http::field::sec_websocket_version);
    if (version == request.end() || version->value() != "13") return false;
    // A key is the base64 text of 16 bytes; the websocket layer answers a
    // longer one with a 400 of its own, so it gets no answer here instead.
    auto key = request.find(http::field::sec_websocket_key);
    return key != request.end() && !key->value().empty() && key->value().size() <= kWsKeyMaxBytes;
}

bool ws_handshake_callback(const ServerState& state, HandshakeSlot& slot, const UpgradeRequest& request) {
    const std::string_view target(request.target().data(), request.target().size());
    const std::string_view path = target.substr(0, target.find('?'));
    constexpr std::string_view kPrefix = "/ws/doc/";
    std::optional<Uuid> doc;
    if (path.substr(0, kPrefix.size()) == kPrefix) {
        auto id = platform::parse_uuid_text(path.substr(kPrefix.size()));
        if (id) doc = Uuid{*id};
    }
    // Looked up whatever the path was, so a bad path is not answered faster.
    auto field = request.find(http::field::authorization);
    const Identity* who =
        field == request.end()
            ? nullptr
            : identity_for_authorization(state.identities(), std::string_view(field->value().data(), field->value().size()));
    if (!doc || !who) return false;
    HandshakeInfo info{*who, *doc, Uuid{platform::random_uuid_v4()}, who->role};
    std::lock_guard lock(slot.mutex);
    slot.info = std::move(info);
    return true;
}

}  // namespace collab::runtime
