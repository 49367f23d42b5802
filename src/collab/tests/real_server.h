// The real collaboration server in the process: its HTTP API on 127.0.0.1,
// port 0, over a home holding one project "Shop" (sheet "Sales") whose
// document id is kRealDoc, with an editor and a viewer token.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "collab-protocol/messages.h"
#include "collab-server/scan.h"
#include "collab-server/session.h"
#include "collab-server/tests/http_support.h"
#include "collab-server/tests/server_files.h"

namespace vantorix::testing {

inline const std::string kRealDoc = "12345678-9abc-4def-8123-456789abcdef";

// The same id as kRealDoc, byte for byte in the text's order: its first group, 12345678, is 0x12,
// 0x34, 0x56, 0x78. Change both together.
inline const platform::UuidBytes kDocBytes = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0x4d, 0xef,
                                       0x81, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};

struct RealServer {
    RealServer() {
        collab::testing::write_project(home.path / "Shop.vantor", kDocBytes);
        state = std::make_shared<collab::ServerState>(
            home.path, collab::IdentityMap{{"editor-token", {"u-editor", "Ed", collab::Role::Editor}},
                                           {"viewer-token", {"u-viewer", "Vera", collab::Role::Viewer}}});
        collab::catalog::scan(*state);
        // Last, so that no request arrives before the scan is done; optional because it needs the
        // state built above.
        server.emplace(state);
    }
    std::string host_port() const { return "127.0.0.1:" + std::to_string(server->port()); }
    // The cell batches the document's session holds from sequence 0 on, in the order it returns
    // them; other kinds of message are dropped.
    std::vector<collab::server_msg::ApplyCells> feed() {
        auto session = state->get_or_open_session(collab::Uuid{kDocBytes});
        // ASSERT_TRUE returns void and would not compile here, hence the separate check below.
        EXPECT_TRUE(session);
        std::vector<collab::server_msg::ApplyCells> out;
        if (!session) return out;
        // No value reads as an empty list, without failing the test.
        for (auto& m : (*session)->ops_since(0).value_or(std::vector<collab::ServerMsg>{}))
            if (auto* a = std::get_if<collab::server_msg::ApplyCells>(&m)) out.push_back(std::move(*a));
        return out;
    }
    // Destroyed in reverse order: the HTTP server goes before the state and the home it serves.
    collab::testing::Home home;
    std::shared_ptr<collab::ServerState> state;
    std::optional<collab::testing::HttpServer> server;
};

}  // namespace vantorix::testing
