// The collaboration server's HTTP API:
// - BM_HttpEdit/512: a POST of a 512-CellSet batch over one keep-alive
//   loopback connection through the real router and serving task; against
//   BM_ApplyDocOps, the same batch applied with apply_doc_ops in this
//   process. BM_HttpEdit/0 posts an empty batch.
// - BM_BearerLookup: a bearer check among 1,000 stored tokens, with the
//   matching token, one wrong in its first byte and one wrong in its last.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "collab-protocol/op_writers.h"
#include "collab-server/apply.h"
#include "collab-server/project_names.h"
#include "collab-server/session.h"
#include "collab-server/tests/http_support.h"
#include "platform/core/uuid.h"

namespace {

using namespace collab;

constexpr std::size_t kOps = 512;

const Uuid kDoc{platform::random_uuid_v4()};

std::string id_text(const Uuid& id) {
    std::string out;
    json_append_id(out, id);
    return out.substr(1, out.size() - 2);
}

std::vector<DocOp> cell_batch(std::size_t count = kOps) {
    std::vector<DocOp> ops;
    for (std::uint32_t i = 0; i < count; ++i)
        ops.push_back(doc_op::CellSet{sheet_id_for_name("Sales"), i, 3, "value " + std::to_string(i)});
    return ops;
}

std::shared_ptr<DocSession> sales_session(const Uuid& id) {
    projectdef::Project p;
    p.name = "Bench";
    projectdef::ProjectSheet sheet;
    sheet.column_names = {"a", "b", "c", "d"};
    sheet.col_widths.assign(4, 90.0f);
    p.sheets = {sheet};
    p.tabs = {projectdef::TabMeta{"Sales", projectdef::TabMetaKind::SheetTab, 0, false, ""}};
    return std::make_shared<DocSession>(id, DocState::from_project(p));
}

void BM_HttpEdit(benchmark::State& st) {
    auto state = std::make_shared<ServerState>(std::filesystem::temp_directory_path(),
                                               IdentityMap{{"bench-token", {"u", "Bench", Role::Editor}}});
    state->register_session(sales_session(kDoc));
    testing::HttpServer server(state);
    testing::Client client;
    std::string body = R"({"origin":")" + id_text(kDoc) + R"(","ops":)";
    JsonArrayWriter ops(body);
    for (const DocOp& op : cell_batch(static_cast<std::size_t>(st.range(0)))) op.serialize_json(ops);
    ops.close();
    body += '}';
    const std::string url = server.url("/files/" + id_text(kDoc) + "/edit");
    const std::vector<std::string> headers = {"Content-Type: application/json", "Authorization: Bearer bench-token",
                                              "Expect:"};
    for (auto _ : st) {
        auto r = client.request("POST", url, body, headers);
        if (r.status != 200) st.SkipWithError("edit refused");
    }
    st.counters["body_bytes"] = static_cast<double>(body.size());
}
// 512 operations; an empty batch shows the cost of the exchange alone.
BENCHMARK(BM_HttpEdit)->Arg(kOps)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_ApplyDocOps(benchmark::State& st) {
    auto session = sales_session(kDoc);
    const std::vector<DocOp> batch = cell_batch();
    for (auto _ : st) {
        auto answer = apply_doc_ops(*session, kDoc, batch);
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(BM_ApplyDocOps)->Unit(benchmark::kMicrosecond);

void BM_BearerLookup(benchmark::State& st) {
    IdentityMap identities;
    std::string stored;
    for (int i = 0; i < 1000; ++i) {
        std::string token = "tok-" + std::to_string(1000000 + i) + "-abcdefghijklmnopqrstuvwxyz0123456789";
        identities.emplace(token, Identity{"u" + std::to_string(i), "User", Role::Editor});
        if (i == 500) stored = token;
    }
    ServerState state(std::filesystem::temp_directory_path(), identities);
    std::string token = stored;
    if (st.range(0) == 1) token.front() = 'X';
    if (st.range(0) == 2) token.back() = 'X';
    boost::beast::http::fields headers;
    headers.set(boost::beast::http::field::authorization, "Bearer " + token);
    for (auto _ : st) {
        auto who = http::bearer_identity(state, headers);
        benchmark::DoNotOptimize(who);
    }
    st.SetLabel(st.range(0) == 0 ? "match" : st.range(0) == 1 ? "first byte wrong" : "last byte wrong");
}
BENCHMARK(BM_BearerLookup)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
