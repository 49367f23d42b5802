// The edit sender against the real server's edit route on loopback: 10,000
// queued CellSet through the sender (its journal rewritten at every change
// of the pending list), against posting the same chunks of 512 without any
// journal, from one client.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "collab-protocol/op_writers.h"
#include "collab-server/project_names.h"
#include "collab-server/scan.h"
#include "collab-server/session.h"
#include "collab-server/tests/http_support.h"
#include "platform/core/log.h"
#include "projectdef/model/project.h"
#include "projectdef/save.h"
#include "src/collab/collab_tls.h"
#include "src/collab/edit_sender.h"

namespace {

namespace fs = std::filesystem;
using collab::DocOp;

constexpr uint32_t kOps = 10'000;
// Sent as the origin and as the x-peer-id header in the plain posts, and given to the sender as
// its peer id, so both benchmarks post as the same peer.
const std::string kPeer = "0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0";
// The same id stands as text in edit_url(); change both together, or the posts address a document
// other than the saved one.
const platform::UuidBytes kDoc = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0x4d, 0xef,
                                  0x81, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};

// A server on loopback with one small project, in a temporary directory named after the process id
// so that runs side by side do not share files. The constructor's order matters: the project is
// saved before the scan, and the scan is done before the server starts. Both benchmarks use the
// same instance.
struct Served {
    Served() : home(fs::temp_directory_path() / ("vx-bench-sender-" + std::to_string(::getpid()))) {
        // Clears what an earlier process with the same id may have left behind.
        fs::remove_all(home);
        fs::create_directories(home);
        projectdef::Project p;
        p.name = "Shop";
        p.project_id = kDoc;
        projectdef::ProjectSheet sales;
        sales.column_names = {"Region"};
        sales.rows = {{"East"}};
        p.sheets = {sales};
        p.tabs = {projectdef::TabMeta{"Sales", projectdef::TabMetaKind::SheetTab, 0, false, ""}};
        (void)projectdef::project_save(p, home / "Shop.vantor", std::nullopt, std::nullopt);
        // Requests are known by this token, which both benchmarks send; its role is Editor because
        // they write cells.
        state = std::make_shared<collab::ServerState>(
            home, collab::IdentityMap{{"editor-token", {"u-editor", "Ed", collab::Role::Editor}}});
        collab::catalog::scan(*state);
        server.emplace(state);
    }
    // The server is stopped before its directory goes away. The error_code overload keeps a failed
    // removal from throwing out of the destructor, which would end the program.
    ~Served() {
        server.reset();
        std::error_code ec;
        fs::remove_all(home, ec);
    }
    // The port is asked of the running server, not fixed here, so the address is valid only once
    // the constructor has emplaced it.
    std::string host_port() const { return "127.0.0.1:" + std::to_string(server->port()); }
    std::string edit_url() const { return "http://" + host_port() + "/files/12345678-9abc-4def-8123-456789abcdef/edit"; }
    fs::path home;
    std::shared_ptr<collab::ServerState> state;
    std::optional<collab::testing::HttpServer> server;
};

// Created on first use and destroyed at program exit. The document therefore keeps the edits of
// earlier iterations and of the other benchmark.
Served& served() {
    static Served s;
    return s;
}

// One cell per row in column 0, "v0" in row 0 to "v9999" in row 9,999, so no edit overwrites
// another of the same list. The sheet id comes from the name, which must match the tab title
// "Sales" saved in Served.
std::vector<DocOp> ops() {
    std::vector<DocOp> out;
    const collab::Uuid sheet = collab::sheet_id_for_name("Sales");
    for (uint32_t i = 0; i < kOps; ++i) out.push_back(collab::doc_op::CellSet{sheet, i, 0, "v" + std::to_string(i)});
    return out;
}

void BM_JournaledSend(benchmark::State& st) {
    // Keeps log lines below Error out of the measured time.
    platform::log::set_level(platform::log::Level::Error);
    Served& s = served();
    const std::vector<DocOp> all = ops();
    // Lies under the served home, so the destructor of Served removes it with the rest.
    const fs::path journal = s.home / "journal" / "doc.json";
    for (auto _ : st) {
        auto [tx, rx] = platform::channel<DocOp>();
        for (const DocOp& op : all) tx.send(op);
        // Drops the sending end once all operations are queued, so the receiver can see that
        // nothing more will come. The sender runs on this very thread, and nobody else could close
        // the queue for it.
        tx = platform::Sender<DocOp>();
        vantorix::collab_edit::EditSenderJob job;
        job.queue = std::move(rx);
        job.server = s.host_port();
        job.journal = journal;
        job.peer_id = kPeer;
        job.edit_url = s.edit_url();
        job.token = "editor-token";
        // Called directly, not on a thread of its own: the iteration lasts until the sender
        // returns. Filling the queue is inside the timed loop too.
        vantorix::collab_edit::collab_edit_sender(std::move(job));
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * kOps);
}
// Real time, because this thread also waits for the server's answers, which its CPU time would not
// show.
BENCHMARK(BM_JournaledSend)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same chunks and bodies, posted one after the other without a journal.
void BM_PostedWithoutJournal(benchmark::State& st) {
    platform::log::set_level(platform::log::Level::Error);
    Served& s = served();
    const std::vector<DocOp> all = ops();
    // Made once before the loop and used for every post, so setting up the client is not timed.
    auto client = vantorix::collab_tls::http_client(s.host_port());
    if (!client) {
        st.SkipWithError(client.message().c_str());
        return;
    }
    const std::vector<std::string> headers{"Authorization: Bearer editor-token", "Content-Type: application/json",
                                           "x-peer-id: " + kPeer};
    for (auto _ : st) {
        // Steps by the sender's own chunk size, so the requests split alike. With 512 the 10,000
        // operations make 19 full chunks and a last one of 272, 20 posts per iteration.
        for (size_t from = 0; from < all.size(); from += vantorix::collab_edit::kChunkOps) {
            const size_t to = std::min(all.size(), from + vantorix::collab_edit::kChunkOps);
            std::string body;
            collab::JsonObjectWriter w(body);
            collab::json_append_string(w.key("origin"), kPeer);
            collab::JsonArrayWriter list(w.key("ops"));
            for (size_t i = from; i < to; ++i) all[i].serialize_json(list);
            // The writers append to the same body, so the inner list is closed before the object
            // around it.
            list.close();
            w.close();
            auto r = client->client->request("POST", s.edit_url(), headers, body);
            // Ends the run at the first refused post; quick refusals would otherwise count as
            // throughput.
            if (!r || r->status != 200) {
                st.SkipWithError("post failed");
                return;
            }
        }
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * kOps);
}
BENCHMARK(BM_PostedWithoutJournal)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
