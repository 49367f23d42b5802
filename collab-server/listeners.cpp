// Listening sockets made step by step with POSIX calls, so that each
// failure says which step it was.
#include "collab-server/listeners.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "platform/core/text_file.h"

namespace collab::runtime {

namespace asio = boost::asio;
using asio::ip::tcp;

std::string socket_address_text(const tcp::endpoint& addr) {
    const auto ip = addr.address();
    // The brackets keep the colons of an IPv6 address apart from the port's, as in [::1]:8080.
    if (ip.is_v6()) return fmt::format("[{}]:{}", ip.to_string(), addr.port());
    return fmt::format("{}:{}", ip.to_string(), addr.port());
}

platform::Result<tcp::acceptor> bind_listener(const asio::any_io_executor& executor, const tcp::endpoint& addr,
                                              std::string_view label) {
    const tcp protocol = addr.protocol();
    // Shared by the socket, option, bind and listen steps; failures after those return the bare
    // system text, as the port is then already held.
    auto cannot_listen = [&](int err) {
        return platform::Err(
            fmt::format("can't listen for {} on {}: {} (is another Vantorix instance already hosting on this port?)",
                        label, socket_address_text(addr), platform::os_error_text(err)));
    };
    const int fd = ::socket(protocol.family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return cannot_listen(errno);
    // The caller's errno is read as the argument, before ::close runs and could change it.
    auto close_with = [fd](int err) {
        ::close(fd);
        return err;
    };
    const int one = 1;
    // Has to precede bind to take effect; it lets a restarted server bind while old connections on
    // the port linger in TIME_WAIT.
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) return cannot_listen(close_with(errno));
    if (::bind(fd, addr.data(), static_cast<socklen_t>(addr.size())) != 0) return cannot_listen(close_with(errno));
    if (::listen(fd, 128) != 0) return cannot_listen(close_with(errno));

    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return platform::Err(platform::os_error_text(close_with(errno)));

    tcp::acceptor listener(executor);
    boost::system::error_code ec;
    // On success the acceptor owns the descriptor and closes it; on failure it is still ours,
    // hence the close below.
    listener.assign(protocol, fd, ec);
    if (ec) {
        ::close(fd);
        return platform::Err(platform::os_error_text(ec.value()));
    }
    return listener;
}

// Connecting a UDP socket sends nothing: the kernel only picks a route and a source address, which
// getsockname then reads. The target therefore need not answer.
std::optional<std::string> lan_address(const asio::ip::udp::endpoint& target) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> found;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = 0;
    sockaddr_in local{};
    socklen_t local_len = sizeof local;
    // The steps run in order and stop at the first failure, which leaves the result empty; an IPv6
    // target ends it at once, as the socket is IPv4.
    if (target.address().is_v4() &&
        ::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0 &&
        ::connect(fd, target.data(), static_cast<socklen_t>(target.size())) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_len) == 0 && local.sin_family == AF_INET) {
        found = asio::ip::address_v4(ntohl(local.sin_addr.s_addr)).to_string();
    }
    ::close(fd);
    return found;
}

}  // namespace collab::runtime
