// The test server and archive builder.
#include "typst-doc/tests/http_fixture.h"

#include <zlib.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace typst_doc::testing {

// Answers HTTP requests on a loopback port from a table of routes, and builds gzip-compressed tar
// archives in memory for those routes to serve. One thread accepts connections and starts a worker
// for each; the worker reads a request head, records its first line, looks its path up and
// replies, then closes the connection. The mutex guards the routes and the recorded lines, which
// the test thread and the workers share. The destructor raises the stop flag and joins the
// accepting thread before the workers.
HttpFixture::HttpFixture() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, so fixtures running side by side do not collide;
    // getsockname reads the choice back below.
    addr.sin_port = 0;
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listen_fd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, when the socket listens and port_ is set.
    thread_ = std::thread([this] { serve(); });
}

HttpFixture::~HttpFixture() {
    stopping_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    // Only this thread adds to workers_, so once it has ended the vector is stable and can be
    // walked without the mutex.
    thread_.join();
    for (std::thread& t : workers_) t.join();
    ::close(listen_fd_);
}

void HttpFixture::route(const std::string& path, Route r) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(r);
}

std::string HttpFixture::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> HttpFixture::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void HttpFixture::serve() {
    while (!stopping_) {
        pollfd p{listen_fd_, POLLIN, 0};
        // Waits at most 100 ms at a time, so that stopping_ is looked at again even when no client
        // connects.
        if (::poll(&p, 1, 100) <= 0) continue;
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        workers_.emplace_back([this, fd] { answer(fd); });
    }
}

void HttpFixture::answer(int fd) {
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0) break;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
    }
    const std::string line = request.substr(0, request.find("\r\n"));
    Route r{404, "not found", false};
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(line);
        const size_t sp = line.find(' ');
        // For "GET /x HTTP/1.1" the spaces are at 3 and 6, which gives substr(4, 2), "/x".
        const std::string path = line.substr(sp + 1, line.find(' ', sp + 1) - sp - 1);
        if (auto it = routes_.find(path); it != routes_.end()) r = it->second;
    }
    // A tunnel is refused whatever the routes say, but its request line has already been recorded.
    if (line.starts_with("CONNECT")) r = Route{502, "", false};
    std::string head = "HTTP/1.1 " + std::to_string(r.status) + " X\r\nContent-Length: " +
                       std::to_string(r.announced >= 0 ? static_cast<unsigned long long>(r.announced) : r.body.size()) + "\r\nConnection: close\r\n\r\n";
    ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    if (r.stall) {
        // Hold the connection until the client gives up or the fixture ends.
        for (int i = 0; i < 100 && !stopping_; ++i) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                if (::recv(fd, buf, sizeof buf, 0) <= 0) break;
            }
        }
    } else {
        ::send(fd, r.body.data(), r.body.size(), MSG_NOSIGNAL);
    }
    ::close(fd);
}

namespace {

void octal(char* field, size_t size, uint64_t value) {
    std::snprintf(field, size, "%0*llo", static_cast<int>(size - 1), static_cast<unsigned long long>(value));
}

}  // namespace

std::string make_tar_gz(const std::vector<TarEntry>& entries) {
    std::string tar;
    for (const TarEntry& e : entries) {
        char h[512] = {0};
        std::strncpy(h, e.name.c_str(), 100);
        octal(h + 100, 8, e.type == '5' ? 0755 : 0644);
        octal(h + 108, 8, 0);
        octal(h + 116, 8, 0);
        // Only a regular file is followed by data, so other entries state size 0.
        octal(h + 124, 12, e.type == '0' ? e.data.size() : 0);
        octal(h + 136, 12, 0);
        h[156] = e.type;
        std::strncpy(h + 157, e.link.c_str(), 100);
        std::memcpy(h + 257, "ustar\00000", 8);
        // The checksum is summed with its own field read as eight spaces, so they go in before the
        // loop.
        std::memset(h + 148, ' ', 8);
        unsigned sum = 0;
        for (unsigned char c : h) sum += c;
        std::snprintf(h + 148, 8, "%06o", sum);
        h[155] = ' ';
        tar.append(h, 512);
        if (e.type == '0') {
            tar += e.data;
            // Pads data to whole 512-byte blocks: 5 bytes get 507 zeros, and the outer modulo
            // gives 512 bytes none.
            tar.append((512 - e.data.size() % 512) % 512, '\0');
        }
    }
    tar.append(1024, '\0');

    z_stream z{};
    // Adding 16 to the window bits selects a gzip wrapper instead of a zlib one.
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, tar.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(tar.data());
    z.avail_in = static_cast<uInt>(tar.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace typst_doc::testing
