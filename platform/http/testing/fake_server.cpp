#include "platform/http/testing/fake_server.h"

#include <utility>  // before Asio 1.74's awaitable.hpp

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <sys/socket.h>
#include <zlib.h>

#include <atomic>
#include <list>
#include <map>
#include <set>

namespace platform::http::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string reason(int status) {
    return std::string(bhttp::obsolete_reason(bhttp::status(unsigned(status))));
}

}  // namespace

const std::string* FakeRequest::header(std::string_view name) const {
    for (const auto& h : headers)
        if (iequals(h.name, name)) return &h.value;
    return nullptr;
}

std::string FakeRequest::path() const { return target.substr(0, target.find('?')); }

std::vector<std::string> FakeRequest::own_header_names() const {
    std::vector<std::string> out;
    for (const auto& h : headers)
        if (h.name != "Host" && h.name != "Accept" && h.name != "Accept-Encoding" && h.name != "Content-Length")
            out.push_back(h.name);
    return out;
}

std::string gzip_compress(std::string_view body) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, uLong(body.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    z.avail_in = uInt(body.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

struct FakeServer::Impl {
    FakeHandler handler;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::optional<asio::ssl::context> ssl;
    std::thread accept_thread;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<FakeRequest> requests;
    std::list<std::thread> connections;
    std::set<int> open_fds;
    bool stopping = false;

    template <class Stream>
    void serve(Stream& stream, int fd) {
        beast::flat_buffer buffer;
        for (;;) {
            bhttp::request_parser<bhttp::string_body> parser;
            parser.body_limit(64 * 1024 * 1024);
            beast::error_code ec;
            bhttp::read(stream, buffer, parser, ec);
            if (ec) return;
            const auto& req = parser.get();
            FakeRequest r;
            r.method = std::string(req.method_string());
            r.target = std::string(req.target());
            for (const auto& f : req) r.headers.push_back({std::string(f.name_string()), std::string(f.value())});
            r.body = req.body();
            {
                std::lock_guard lock(mutex);
                requests.push_back(r);
            }
            changed.notify_all();
            FakeResponse answer = handler(r);
            if (answer.drop) return;
            std::string body = answer.gzip ? gzip_compress(answer.body) : std::move(answer.body);
            if (answer.cut_body) {
                std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " " + reason(answer.status) +
                                   "\r\nContent-Type: " + answer.content_type +
                                   "\r\nContent-Length: " + std::to_string(body.size() + 100) + "\r\n\r\n" + body;
                asio::write(stream, asio::buffer(head), ec);
                ::shutdown(fd, SHUT_RDWR);
                return;
            }
            bhttp::response<bhttp::string_body> res{bhttp::status(unsigned(answer.status)), 11};
            res.set(bhttp::field::content_type, answer.content_type);
            if (answer.gzip) res.set(bhttp::field::content_encoding, "gzip");
            for (const auto& h : answer.headers) res.set(h.name, h.value);
            res.keep_alive(req.keep_alive());
            res.body() = std::move(body);
            res.prepare_payload();
            if (answer.chunked) res.chunked(true);
            bhttp::write(stream, res, ec);
            if (ec || !res.keep_alive()) return;
        }
    }

    void connection(tcp::socket socket) {
        int fd = socket.native_handle();
        {
            std::lock_guard lock(mutex);
            if (stopping) return;
            open_fds.insert(fd);
        }
        if (ssl) {
            asio::ssl::stream<tcp::socket&> stream(socket, *ssl);
            beast::error_code ec;
            stream.handshake(asio::ssl::stream_base::server, ec);
            if (!ec) serve(stream, fd);
        } else {
            serve(socket, fd);
        }
        std::lock_guard lock(mutex);
        open_fds.erase(fd);
        beast::error_code ignored;
        socket.close(ignored);
    }

    void accept_loop() {
        for (;;) {
            tcp::socket socket(io);
            beast::error_code ec;
            acceptor.accept(socket, ec);
            std::lock_guard lock(mutex);
            if (stopping) return;
            if (ec) continue;
            connections.emplace_back([this, s = std::move(socket)]() mutable { connection(std::move(s)); });
        }
    }
};

FakeServer::FakeServer(FakeHandler handler, std::optional<TlsIdentity> tls) : impl_(std::make_unique<Impl>()) {
    impl_->handler = std::move(handler);
    if (tls) {
        tls_ = true;
        impl_->ssl.emplace(asio::ssl::context::tls_server);
        impl_->ssl->use_certificate_chain(asio::buffer(tls->cert_pem));
        impl_->ssl->use_private_key(asio::buffer(tls->key_pem), asio::ssl::context::pem);
    }
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
    impl_->acceptor.open(ep.protocol());
    impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    impl_->acceptor.bind(ep);
    impl_->acceptor.listen();
    port_ = impl_->acceptor.local_endpoint().port();
    impl_->accept_thread = std::thread([this] { impl_->accept_loop(); });
}

FakeServer::~FakeServer() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
        for (int fd : impl_->open_fds) ::shutdown(fd, SHUT_RDWR);
    }
    // Wake the blocking accept with a connection of our own.
    {
        beast::error_code ec;
        tcp::socket poke(impl_->io);
        poke.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_), ec);
        impl_->accept_thread.join();
    }
    std::list<std::thread> threads;
    {
        std::lock_guard lock(impl_->mutex);
        threads.swap(impl_->connections);
    }
    for (auto& t : threads) t.join();
}

std::string FakeServer::base_url() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::vector<FakeRequest> FakeServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

bool FakeServer::wait_for(const std::function<bool(const std::vector<FakeRequest>&)>& done,
                          std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return done(impl_->requests); });
}

}  // namespace platform::http::testing
