// Server messages written by cbor_encode, against nlohmann::json writing
// the same messages held as DOM values (to_cbor), in the same run: an
// ApplyCells of 1,024 mixed operations (arg 0), and a Snapshot of 500 peers
// and 50 Paper texts of 4 KB each (arg 1). The DOM values are built outside
// the timed part; the counters give both rates and our time over theirs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "collab-protocol/op_writers.h"
#include "collab-protocol/server_msg_cbor.h"
#include "collab-protocol/server_msg_read.h"
#include "collab-protocol/tests/msg_dom.h"
#include "platform/core/uuid.h"

namespace {

using namespace collab;
using namespace collab::doc_op;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Byte k is i * 31 + k * 7 modulo 256, so id_of(1) starts 31, 38, 45 and an index gives the same
// id in every run. Indexes that are equal modulo 256 give equal ids.
Uuid id_of(std::uint32_t i) {
    Uuid id;
    for (int k = 0; k < 16; ++k) id.bytes[k] = static_cast<std::uint8_t>(i * 31 + k * 7);
    return id;
}

// Cycles through a table of 28 operations until count is reached, stopping in the middle of a
// round if need be. The default of 1,024 takes 36 full rounds plus the first 16 entries of
// another. A count of 20 ends inside the first round, at SheetReorder, so such a message holds no
// plot, paper or resource operation.
ServerMsg apply_cells(std::size_t count = 1024) {
    server_msg::ApplyCells m{123456, id_of(9), {}};
    const Uuid s = id_of(1), p = id_of(2);
    const CellRange r{1, 2, 300, 40};
    for (std::uint32_t i = 0; m.ops.size() < count; ++i) {
        // The quotes in this text must be escaped in JSON, so the string writers and readers do
        // more there than a plain copy.
        const std::string text = "value \"" + std::to_string(i) + "\" of the sheet";
        const DocOp all[] = {
            CellSet{s, i, i % 256, text}, CellSet{s, i, 3, std::nullopt}, RangeClear{s, r},
            StyleApply{s, r, "{\"bold\":true,\"fill\":\"#ff0000\"}"}, NumberFormat{s, r, "#,##0.00"},
            CondFormat{s, p, "{\"kind\":\"GreaterThan\",\"value\":3}"}, MergeCells{s, r, i % 2 == 0},
            ColResize{s, i % 256, 80.0f + static_cast<float>(i % 7) * 0.1f}, RowResize{s, i, 20.0f},
            RowInsert{s, i, 2}, RowDelete{s, i, 1}, ColInsert{s, 3, 1}, ColDelete{s, 4, 1},
            SortRange{s, CellRange{0, 0, 4, 3}, {4, 3, 2, 1, 0}}, FreezePanes{s, 1, 1}, FilterSet{s, std::nullopt},
            SheetInsert{p, "Sheet " + std::to_string(i), s, SheetKind::Grid}, SheetRemove{p},
            SheetRename{s, "Renamed\tsheet"}, SheetReorder{s, std::nullopt}, SheetColor{s, 0xff8800ffu},
            PlotSet{p, s, "{\"source\":\"[[layer]]\"}"}, PivotSet{p, s, std::nullopt},
            PaperInsert{p, "Report", std::string("docs")}, PaperRemove{p}, PaperRename{p, "Final report"},
            ResourceSet{"logo.png", "image/png", std::string(64, '\x89')}, ResourceRemove{"logo.png"},
        };
        for (const DocOp& op : all)
            if (m.ops.size() < count) m.ops.push_back(op);
    }
    return m;
}

ServerMsg snapshot() {
    server_msg::Snapshot m{987654, "/files/7e4b2a9f-1c3d-4f6e-a8b0-5c2d9e7f1a4b/blob", 0, {}, {}};
    // The fixed seed yields the same text bytes in each run, which keeps the work comparable
    // between runs.
    std::mt19937 rng(129);
    for (std::uint32_t i = 0; i < 50; ++i) {
        std::vector<std::uint8_t> text(4096);
        for (auto& b : text) b = static_cast<std::uint8_t>(rng());
        m.text_docs.emplace_back(id_of(100 + i), std::move(text));
    }
    for (std::uint32_t i = 0; i < 500; ++i) {
        Focus f;
        // When i % 3 is 2 neither branch applies and the peer keeps a default Focus, so the 500
        // peers split into 167 on a sheet, 167 on a paper and 166 with the default.
        if (i % 3 == 0) f = focus::Sheet{id_of(1), CellPair{i, i % 40}, std::nullopt, i % 2 == 0};
        // 100 + i % 50 stays within the ids given to the text documents above: peer 1 points at
        // id_of(101), which the snapshot carries.
        if (i % 3 == 1) f = focus::Paper{id_of(100 + i % 50), {1, 200, 33, 4}, std::nullopt};
        m.peers.push_back(PeerInfo{id_of(1000 + i), "Guest " + std::to_string(i), static_cast<std::uint8_t>(i % 12),
                                   std::move(f), i % 5 != 0});
    }
    return m;
}

void BM_EncodeServerMsg(benchmark::State& state) {
    const ServerMsg msg = state.range(0) == 0 ? apply_cells() : snapshot();
    const collab::testing::Dom dom = collab::testing::to_dom(msg);
    state.SetLabel(state.range(0) == 0 ? "ApplyCells 1024 ops" : "Snapshot 500 peers 50x4KB");
    double ours_s = 0, peer_s = 0;
    std::size_t ours_bytes = 0, peer_bytes = 0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        // The vector is created inside the timed part, so its allocations count; it is freed at
        // the end of the iteration, after both times have been taken.
        std::vector<std::uint8_t> bytes = cbor_encode(msg);
        const double took = seconds_since(t0);
        ours_s += took;
        // Only our time is reported to the library; the nlohmann time is summed separately in
        // peer_s and shows up in the counters alone.
        state.SetIterationTime(took);
        ours_bytes = bytes.size();
        benchmark::DoNotOptimize(bytes);

        t0 = Clock::now();
        std::vector<std::uint8_t> peer = collab::testing::Dom::to_cbor(dom);
        peer_s += seconds_since(t0);
        peer_bytes = peer.size();
        benchmark::DoNotOptimize(peer);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["bytes"] = static_cast<double>(ours_bytes);
    // The size from the last iteration stands for all of them because msg does not change. For
    // example, 200,000 bytes over 1,000 iterations in 0.1 s gives 2,000 MB/s.
    state.counters["cbor_MBps"] = static_cast<double>(ours_bytes) * n / ours_s / 1e6;
    state.counters["nlohmann_cbor_MBps"] = static_cast<double>(peer_bytes) * n / peer_s / 1e6;
    // Both sums cover the same iterations, so the count cancels out; a value below 1 means
    // cbor_encode was faster.
    state.counters["ratio"] = ours_s / peer_s;
}
// UseManualTime makes the library use the SetIterationTime values; without it the reported time
// would include the nlohmann encoding.
BENCHMARK(BM_EncodeServerMsg)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Reading server messages on the client, against nlohmann::json reading
// the same bytes or text into a tree, in the same run. Arg 0:
// decode_server_msg of an ApplyCells of 1,024 operations from CBOR, against
// from_cbor. Arg 1: the operations-poll reply of 200 ApplyCells of 20
// operations each, every element through server_msg::deserialize_json,
// against parse.
std::string poll_reply() {
    std::string out = "[";
    for (std::uint32_t i = 0; i < 200; ++i) {
        // Each message holds the same 20 operations, since apply_cells depends only on count; just
        // seq differs, running from 1000 to 1199.
        const ServerMsg msg = apply_cells(20);
        const auto& m = std::get<server_msg::ApplyCells>(msg);
        if (i) out += ',';
        out += "{\"kind\":\"ApplyCells\",\"seq\":" + std::to_string(1000 + i) + ",\"origin\":\"" +
               platform::uuid_text(m.origin.bytes) + "\",\"ops\":";
        JsonArrayWriter ops(out);
        for (const DocOp& op : m.ops) op.serialize_json(ops);
        // The array has to be closed before the brace that ends the message is appended, because
        // the writer and this function share one string.
        ops.close();
        out += '}';
    }
    return out + "]";
}

void BM_DecodeServerSide(benchmark::State& state) {
    const bool json_reply = state.range(0) == 1;
    // Only the input for the chosen argument is built; the other stays empty and is not read.
    const std::vector<std::uint8_t> payload = json_reply ? std::vector<std::uint8_t>() : cbor_encode(apply_cells());
    const std::string reply = json_reply ? poll_reply() : std::string();
    double ours_s = 0, peer_s = 0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        bool ok;
        if (json_reply) {
            auto msgs = read_ops_poll_reply(reply);
            ok = msgs && msgs->size() == 200;
            benchmark::DoNotOptimize(msgs);
        } else {
            cbor::Decoder reader(std::span<const std::uint8_t>(payload.data(), payload.size()));
            auto msg = decode_server_msg(reader);
            ok = msg && std::get<server_msg::ApplyCells>(*msg).ops.size() == 1024;
            benchmark::DoNotOptimize(msg);
        }
        // The decoded value went out of scope with its branch, so destroying it is part of this
        // time.
        const double took = seconds_since(t0);
        ours_s += took;
        state.SetIterationTime(took);
        // Leaving here keeps a failed read from being reported as a fast one, and skips the
        // counters as well.
        if (!ok) {
            state.SkipWithError("the message did not read");
            return;
        }
        t0 = Clock::now();
        nlohmann::json tree = json_reply ? nlohmann::json::parse(reply) : nlohmann::json::from_cbor(payload);
        peer_s += seconds_since(t0);
        benchmark::DoNotOptimize(tree);
    }
    const double n = static_cast<double>(state.iterations());
    // Both readers take the same input, so one size serves both rates.
    const double bytes = static_cast<double>(json_reply ? reply.size() : payload.size());
    state.counters["input_KB"] = bytes / 1e3;
    state.counters["ours_MBps"] = bytes * n / ours_s / 1e6;
    state.counters["nlohmann_MBps"] = bytes * n / peer_s / 1e6;
    state.counters["ratio"] = ours_s / peer_s;
}
BENCHMARK(BM_DecodeServerSide)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
