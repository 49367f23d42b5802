// A small HTTP server on 127.0.0.1 for the package tests, and a builder of
// gzip-compressed tar archives.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace typst_doc::testing {

class HttpFixture {
public:
    struct Route {
        int status = 200;
        std::string body;
        bool stall = false;  // sends the headers, then nothing
        long long announced = -1;  // Content-Length to claim; the body's size when negative
    };

    HttpFixture();
    ~HttpFixture();

    void route(const std::string& path, Route r);
    std::string base_url() const;  // "http://127.0.0.1:<port>"
    // Every request line received ("GET /x HTTP/1.1", "CONNECT host:443 ...").
    std::vector<std::string> requests() const;

private:
    void serve();
    void answer(int fd);

    int listen_fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::map<std::string, Route> routes_;
    std::vector<std::string> requests_;
    std::vector<std::thread> workers_;
    std::thread thread_;
};

struct TarEntry {
    std::string name;
    char type = '0';  // '0' file, '5' folder, '2' symbolic link, '1' hard link
    std::string data;
    std::string link;
};
std::string make_tar_gz(const std::vector<TarEntry>& entries);

}  // namespace typst_doc::testing
