// The yjs oracle of the text CRDT's tests: steps gathered here run in one
// Node process (platform/crdt/testing/oracle.cjs) through a file and a pipe.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/crdt/text_doc.h"

namespace crdt::testing {

inline std::string hex(const Bytes& b) {
    static const char* d = "0123456789abcdef";
    std::string out;
    for (auto c : b) {
        out.push_back(d[c >> 4]);
        out.push_back(d[c & 15]);
    }
    return out;
}

inline Bytes unhex(const std::string& h) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return out;
}

// Why the oracle cannot run here, or empty when it can.
inline std::string oracle_missing() {
    if (std::system("command -v node >/dev/null 2>&1") != 0) return "node is not installed (scripts/setup installs it)";
    return {};
}

class Oracle {
public:
    // Adds a step; its index in the results.
    std::size_t step(nlohmann::json s) {
        steps_.push_back(std::move(s));
        return steps_.size() - 1;
    }
    std::size_t doc(const std::string& name, std::uint64_t client) {
        return step({{"op", "doc"}, {"doc", name}, {"client", client}});
    }
    std::size_t apply(const std::string& name, const Bytes& update) {
        return step({{"op", "apply"}, {"doc", name}, {"update", hex(update)}});
    }
    std::size_t insert(const std::string& name, std::size_t index, const std::string& text) {
        return step({{"op", "insert"}, {"doc", name}, {"index", index}, {"text", text}});
    }
    std::size_t remove(const std::string& name, std::size_t index, std::size_t len) {
        return step({{"op", "delete"}, {"doc", name}, {"index", index}, {"len", len}});
    }
    std::size_t text(const std::string& name) { return step({{"op", "text"}, {"doc", name}}); }
    std::size_t sv(const std::string& name) { return step({{"op", "sv"}, {"doc", name}}); }
    std::size_t diff(const std::string& name, const Bytes& sv) {
        return step({{"op", "diff"}, {"doc", name}, {"sv", hex(sv)}});
    }
    std::size_t pending(const std::string& name) { return step({{"op", "pending"}, {"doc", name}}); }
    std::size_t merge(const std::vector<Bytes>& updates) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& u : updates) list.push_back(hex(u));
        return step({{"op", "merge"}, {"updates", list}});
    }

    // Runs every step gathered so far, from the first, in a fresh Node
    // process (yjs's steps are deterministic, so earlier results repeat);
    // the results in step order. Throws with node's output when it fails.
    nlohmann::json run() {
        const auto dir = std::filesystem::temp_directory_path();
        const std::string in = (dir / ("crdt-oracle-" + std::to_string(::getpid()) + ".json")).string();
        {
            std::ofstream f(in);
            f << nlohmann::json{{"steps", steps_}}.dump();
        }
        const std::string cmd = std::string("NODE_PATH='") + VANTORIX_CRDT_MODULES + "' node '" + VANTORIX_CRDT_ORACLE +
                                "' < '" + in + "' 2>'" + in + ".err'";
        std::string out;
        if (FILE* p = ::popen(cmd.c_str(), "r")) {
            char buf[65536];
            std::size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
            const int rc = ::pclose(p);
            std::ifstream e(in + ".err");
            std::stringstream err;
            err << e.rdbuf();
            std::filesystem::remove(in);
            std::filesystem::remove(in + ".err");
            if (rc != 0) throw std::runtime_error("oracle failed (did scripts/setup install yjs?): " + err.str());
            last_stderr_ = err.str();
        }
        // yjs may log a line of its own before the results.
        const std::size_t at = out.rfind("{\"results\"");
        if (at == std::string::npos) throw std::runtime_error("oracle printed no results: " + out);
        last_log_ = out.substr(0, at);
        return nlohmann::json::parse(out.substr(at)).at("results");
    }

    // What node wrote to its standard error in the last run.
    const std::string& last_stderr() const { return last_stderr_; }
    // What it printed before the results (yjs's own warnings).
    const std::string& last_log() const { return last_log_; }

private:
    std::string last_stderr_;
    std::string last_log_;
    nlohmann::json steps_ = nlohmann::json::array();
};

}  // namespace crdt::testing
