// The headless collaboration server mode.
#include "src/app/headless_server.h"

#include <charconv>
#include <memory>

#include <fmt/format.h>

#include "platform/core/log.h"

namespace vantorix {

namespace {

constexpr int kExitUnusable = 101;

}  // namespace

ServerConfig ServerConfig::for_home(std::filesystem::path home) {
    ServerConfig c;
    c.token_file = home / "tokens.json";
    c.home = std::move(home);
    c.ws_addr = {boost::asio::ip::address_v4::any(), 8787};
    c.http_addr = {boost::asio::ip::address_v4::any(), 8788};
    return c;
}

platform::Result<boost::asio::ip::tcp::endpoint> parse_socket_address(std::string_view text) {
    std::string_view host, port;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return platform::Err("parse_socket_address: " + std::string(text) + ": expected [IPv6]:port");
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        const size_t colon = text.rfind(':');
        if (colon == std::string_view::npos)
            return platform::Err("parse_socket_address: " + std::string(text) + ": expected address:port");
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (host.find(':') != std::string_view::npos)
            return platform::Err("parse_socket_address: " + std::string(text) + ": an IPv6 address goes in brackets");
    }
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value > 65535)
        return platform::Err("parse_socket_address: " + std::string(text) + ": invalid port number");
    boost::system::error_code bad;
    const boost::asio::ip::address addr = boost::asio::ip::make_address(std::string(host), bad);
    if (bad || (text.front() == '[') != addr.is_v6())
        return platform::Err("parse_socket_address: " + std::string(text) + ": invalid IP address");
    return boost::asio::ip::tcp::endpoint(addr, static_cast<unsigned short>(value));
}

std::string endpoint_text(const boost::asio::ip::tcp::endpoint& e) {
    const std::string addr = e.address().to_string();
    return e.address().is_v6() ? fmt::format("[{}]:{}", addr, e.port()) : fmt::format("{}:{}", addr, e.port());
}

platform::Result<void> collab_serve(const ServerConfig&, boost::asio::io_context&) {
    return platform::Err("collaboration server is not available in this build");
}

int run_headless_server(const LaunchOptions& options, const CollabServe& serve, std::FILE* err) {
    std::filesystem::path home;
    if (options.server_home) {
        home = *options.server_home;
    } else {
        std::error_code ec;
        home = std::filesystem::current_path(ec);
        if (ec) {
            fmt::print(err, "failed to read the current dir: {}\n", ec.message());
            return kExitUnusable;
        }
    }
    ServerConfig config = ServerConfig::for_home(home);
    // The listener addresses, in this order: a bad one stops start-up.
    const struct {
        const std::optional<std::string>& value;
        const char* option;
        boost::asio::ip::tcp::endpoint& field;
    } addresses[] = {{options.server_bind, "--server-bind", config.ws_addr},
                     {options.server_http, "--server-http", config.http_addr}};
    for (const auto& a : addresses) {
        if (!a.value) continue;
        auto addr = parse_socket_address(*a.value);
        if (!addr) {
            fmt::print(err, "invalid {} address: {}\n", a.option, addr.message());
            return kExitUnusable;
        }
        a.field = *addr;
    }
    if (options.server_token_file) config.token_file = *options.server_token_file;
    if (options.server_tls_cert.has_value() != options.server_tls_key.has_value()) {
        fmt::print(err, "error: --server-tls-cert and --server-tls-key must be passed together (both PEM).\n");
        return 2;
    }
    if (options.server_tls_cert) {
        config.tls_cert = *options.server_tls_cert;
        config.tls_key = *options.server_tls_key;
    }
    VX_LOG_INFO("Vantorix", "starting collab server: ws={} http={} home={}", endpoint_text(config.ws_addr),
                endpoint_text(config.http_addr), config.home.string());

    platform::Result<void> served = platform::Ok();
    {
        std::unique_ptr<boost::asio::io_context> runtime;
        try {
            runtime = std::make_unique<boost::asio::io_context>(1);
        } catch (const std::exception& e) {
            fmt::print(err, "failed to build the server runtime: {}\n", e.what());
            return kExitUnusable;
        }
        served = serve(config, *runtime);
        // The runtime and whatever the server left on it go before the exit.
    }
    if (!served) {
        fmt::print(err, "collab server error: {}\n", served.message());
        return 1;
    }
    return 0;
}

}  // namespace vantorix
