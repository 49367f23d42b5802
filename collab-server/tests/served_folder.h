// A server over a served folder of the test's own, for the tests that work
// on its sessions directly: project files added to its catalog, their live
// sessions opened and edited the way a client's edit arrives.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "collab-server/apply.h"
#include "collab-server/session.h"
#include "collab-server/tests/server_files.h"

namespace collab::testing {

struct ServedFolder : ::testing::Test {
    Home home;
    ServerState server{home.path, {}};
    // The client every edit comes from.
    const Uuid origin{platform::random_uuid_v4()};

    // A new project at `rel` holding `cell` at A1, in the catalog.
    Uuid add(const std::string& rel, const std::string& cell = "East") {
        const Uuid id{platform::random_uuid_v4()};
        write_project(home.path / rel, id.bytes, cell);
        server.catalog()->add(id, home.path / rel);
        return id;
    }
    std::shared_ptr<DocSession> open(const Uuid& id) {
        auto s = server.get_or_open_session(id);
        EXPECT_TRUE(s);
        return s ? *s : nullptr;
    }
    void edit(DocSession& s, std::uint32_t row, std::uint32_t col, std::string text) {
        ASSERT_TRUE(apply_doc_ops(s, origin, set_cell(row, col, std::move(text))).ok());
    }
};

}  // namespace collab::testing
