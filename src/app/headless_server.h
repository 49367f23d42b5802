// `vantorix --server`: only the collaboration server, without a window and
// without the desktop configuration. The server options become a
// `ServerConfig`, are checked in order (served folder, --server-bind,
// --server-http, token file, the TLS pair), and the server runs on a
// single-threaded runtime of its own until it stops. The exit status tells
// how: 0 a clean stop, 1 a server error ("collab server error: ..."), 2 a
// lone TLS certificate or key, 101 an unusable value.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/ip/tcp.hpp>

#include "platform/core/result.h"
#include "src/app/launch_options.h"

namespace boost::asio {
class io_context;
namespace ssl {
class context;
}
}  // namespace boost::asio

namespace collab {
class ServerState;
namespace tls {
// As in collab-server/tls_config.h, whose TLS context brings OpenSSL's
// headers; here the configuration is only handed on.
using ServerTlsConfig = std::shared_ptr<boost::asio::ssl::context>;
}  // namespace tls
}  // namespace collab

namespace vantorix {

// How the collaboration server serves a folder.
struct ServerConfig {
    std::filesystem::path home;
    std::filesystem::path token_file;
    boost::asio::ip::tcp::endpoint ws_addr;
    boost::asio::ip::tcp::endpoint http_addr;
    // PEM files, both or neither.
    std::optional<std::filesystem::path> tls_cert;
    std::optional<std::filesystem::path> tls_key;

    // "tokens.json" in `home`, websockets on 0.0.0.0:8787, HTTP on
    // 0.0.0.0:8788, no TLS.
    static ServerConfig for_home(std::filesystem::path home);
};

// "127.0.0.1:9000" or "[::1]:9000"; host names are refused.
platform::Result<boost::asio::ip::tcp::endpoint> parse_socket_address(std::string_view text);
std::string endpoint_text(const boost::asio::ip::tcp::endpoint& endpoint);

// The preparation every server start shares, headless or hosted inside
// the application: the TLS configuration (none without both files), then
// the token store and the state with its catalog.
platform::Result<std::optional<collab::tls::ServerTlsConfig>> load_server_tls(const ServerConfig& config);

// How a start treats the token store: headless, a missing store becomes
// one "admin" editor; hosted, a store that cannot be found counts as empty
// and a host (user id "host", no name) and an "admin" editor are added when
// it has none of either role. The store is written only when identities
// were added (mode 0600).
enum class TokenRule { FirstRunAdmin, HostAndEditor };

struct PreparedServer {
    std::shared_ptr<collab::ServerState> state;
    std::optional<collab::tls::ServerTlsConfig> tls;
    // The start wrote the token store.
    bool generated = false;
};

// The token store by `rule`, then the state for `config.home` with the
// websocket port of `config.ws_addr` and its catalog scanned. Leaves `tls`
// empty.
platform::Result<PreparedServer> prepare_server_state(const ServerConfig& config, TokenRule rule);

// Serves until interrupted (success) or until it cannot serve (its error
// text), driving `runtime` on the calling thread.
using CollabServe = std::function<platform::Result<void>(const ServerConfig&, boost::asio::io_context& runtime)>;

// The whole life of a headless server on `runtime`, driven on the calling
// thread: TLS, the token store (made on the first run, one "admin"
// editor), the catalog, the HTTP and websocket listeners, autosave every
// 2 s, the banner on standard output, then serving until SIGINT or SIGTERM
// ("shutting down — flushed N dirty doc(s)", success) or a listener's end
// ("http server: …", "ws server: …"). Every stop after serving began saves
// what changed once more.
platform::Result<void> collab_serve(const ServerConfig& config, boost::asio::io_context& runtime);

// The headless mode; returns the process's exit status once the runtime is
// gone. Messages go to `err` (standard error in the program).
int run_headless_server(const LaunchOptions& options, const CollabServe& serve, std::FILE* err = stderr);

}  // namespace vantorix
