// A loopback HTTP server for the edit sender's tests: plain HTTP/1.1 with
// keep-alive on 127.0.0.1 at port 0, reading each request's body by its
// Content-Length and answering with the status a callback picks.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vantorix::testing {

// One request as it came off the socket: `head` runs from the request line through the blank line
// that ends the headers, and `body` holds exactly the bytes that Content-Length announced.
struct EditRequest {
    std::string head;
    std::string body;
    // The value of the first header `name` (lower case), empty without one.
    std::string header(const std::string& name) const {
        std::string lower;
        for (char c : head) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The leading line break keeps the match at the start of a header line, so the request
        // line and longer names that merely end in `name` don't match. Lowering keeps the length,
        // so the offset is also good in `head`.
        const auto at = lower.find("\r\n" + name + ":");
        if (at == std::string::npos) return {};
        auto from = at + 2 + name.size() + 1;
        while (from < head.size() && head[from] == ' ') ++from;
        return head.substr(from, head.find("\r\n", from) - from);
    }
};

// One thread does all the serving, one connection at a time: a second client waits in the listen
// queue until the first connection ends.
class EditTestServer {
public:
    // Called on the server's thread for each request; returns the status.
    using Respond = std::function<int(const EditRequest&)>;

    // Called likewise; returns the status and the body.
    using RespondWith = std::function<std::pair<int, std::string>(const EditRequest&)>;

    // Wraps a status-only callback into the other form: 200 carries the small JSON body, 409 an
    // empty one.
    explicit EditTestServer(Respond respond)
        : EditTestServer(RespondWith([respond = std::move(respond)](const EditRequest& r) {
              const int status = respond(r);
              return std::pair<int, std::string>{status, status >= 200 && status < 300 ? "{\"seq\":1}" : ""};
          })) {}
    // SIGPIPE is ignored for the whole process, so a write to a client that has hung up returns an
    // error to `serve` instead of ending the test run.
    explicit EditTestServer(RespondWith respond) : respond_(std::move(respond)) {
        ::signal(SIGPIPE, SIG_IGN);
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port; `getsockname` reads it back for `host_port`.
        addr.sin_port = 0;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0)
            throw std::runtime_error("EditTestServer: cannot listen");
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started last, when the socket listens and `port_` is set.
        thread_ = std::thread([this] { run(); });
    }
    ~EditTestServer() {
        // The loops see the flag within one 20 ms poll; the socket is closed only after the join,
        // because the thread still polls it.
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }

    std::string host_port() const { return "127.0.0.1:" + std::to_string(port_); }
    std::vector<EditRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) continue;
            serve(client);
            ::close(client);
        }
    }

    // Appends whatever one read yields; false means the server is stopping, the client closed or
    // the read failed.
    bool read_more(int client, std::string& into) {
        char buffer[65536];
        for (;;) {
            if (stop_) return false;
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const auto n = ::read(client, buffer, sizeof buffer);
            if (n <= 0) return false;
            into.append(buffer, static_cast<size_t>(n));
            return true;
        }
    }

    void serve(int client) {
        // Kept across requests, since a read may bring the start of the next one.
        std::string in;
        for (;;) {
            size_t end;
            while ((end = in.find("\r\n\r\n")) == std::string::npos)
                if (!read_more(client, in)) return;
            EditRequest r;
            r.head = in.substr(0, end + 4);
            const std::string length = r.header("content-length");
            const size_t size = length.empty() ? 0 : std::stoul(length);
            // With `end` at 96 and a length of 12, the request is complete at 112 bytes.
            while (in.size() < end + 4 + size)
                if (!read_more(client, in)) return;
            r.body = in.substr(end + 4, size);
            in.erase(0, end + 4 + size);
            // The callback runs without the lock and before this request is recorded; the reply
            // goes out after, so a client holding its answer finds the request in `requests()`.
            const auto [status, body] = respond_(r);
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(r);
            }
            const std::string reply = "HTTP/1.1 " + std::to_string(status) +
                                      " X\r\nContent-Type: application/json\r\nContent-Length: " +
                                      std::to_string(body.size()) + "\r\n\r\n" + body;
            if (::write(client, reply.data(), reply.size()) < 0) return;
        }
    }

    RespondWith respond_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<EditRequest> requests_;
    std::thread thread_;
};

}  // namespace vantorix::testing
