// One keep-alive libcurl handle that posts a fixed JSON body to the
// assistant server's route, optionally with its bearer token: the client
// side of the assistant benchmarks.
#pragma once

#include <optional>
#include <string>

#include <curl/curl.h>

namespace bench_mcp {

inline size_t keep_body(char* data, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

class Poster {
public:
    Poster(const std::string& url, const std::string& body, const std::optional<std::string>& token = std::nullopt)
        : body_(body) {
        curl_ = curl_easy_init();
        headers_ = curl_slist_append(nullptr, "Content-Type: application/json");
        if (token) headers_ = curl_slist_append(headers_, ("Authorization: Bearer " + *token).c_str());
        curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body_.c_str());
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body_.size()));
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, keep_body);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &reply_);
        curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    }
    Poster(const Poster&) = delete;
    Poster& operator=(const Poster&) = delete;
    ~Poster() {
        curl_slist_free_all(headers_);
        curl_easy_cleanup(curl_);
    }
    // One round trip; false when it failed or did not answer 200.
    bool post() {
        reply_.clear();
        long status = 0;
        if (curl_easy_perform(curl_) != CURLE_OK) return false;
        curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
        return status == 200;
    }
    const std::string& reply() const { return reply_; }

private:
    std::string body_;
    std::string reply_;
    CURL* curl_ = nullptr;
    curl_slist* headers_ = nullptr;
};

}  // namespace bench_mcp
