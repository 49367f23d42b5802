// The collaboration server's file work on real project files:
// - BM_OpenSaveSession: a 20 MB project of 8 sheets opened into a live
//   session, one batch applied, and one save pass writing it back; against
//   BM_BareOpenSave, project_open plus project_save of the same file.
// - BM_CatalogScan: the start-up scan of a home of 100 project files;
//   against BM_BareOpens, project_open of the same 100 files.
// - BM_Checkpoint: the same 20 MB document, live with one cell changed
//   since its newest version, checkpointed (built, the newest version
//   loaded, diffed, committed, trimmed); against BM_CheckpointSave,
//   project_save of the same project, and BM_CheckpointUnchanged, a
//   checkpoint with nothing to commit.
// - BM_VersionDiff: the diff of that pair of versions; against
//   BM_VersionOpens, project_open of the two versions' packages.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "collab-server/apply.h"
#include "collab-server/history.h"
#include "collab-server/project_names.h"
#include "collab-server/scan.h"
#include "collab-server/session.h"
#include "platform/core/atomic_write.h"
#include "platform/core/uuid.h"
#include "projectdef/history/version_store.h"
#include "projectdef/open.h"
#include "projectdef/save.h"

namespace {

namespace fs = std::filesystem;
using namespace collab;

constexpr int kSheets = 8;

// Builds kSheets sheets of rows by cols text cells: 5,500 by 60 makes 2,640,000 cells, 50 by 10
// makes 4,000. Column names, widths and every row have the same length, cols.
projectdef::Project make_project(int rows, int cols, const platform::UuidBytes& id) {
    projectdef::Project p;
    p.name = "Bench";
    p.project_id = id;
    for (int s = 0; s < kSheets; ++s) {
        projectdef::ProjectSheet sheet;
        for (int c = 0; c < cols; ++c) sheet.column_names.push_back("c" + std::to_string(c));
        sheet.col_widths.assign(static_cast<std::size_t>(cols), 90.0f);
        sheet.rows.resize(static_cast<std::size_t>(rows));
        // The number in a cell depends on row, column and sheet, so the texts vary without a
        // random source: row 1, column 2 of the first sheet holds "value 217377". At the largest
        // size used here the sum stays below 50 million, well within int.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                sheet.rows[static_cast<std::size_t>(r)].push_back("value " + std::to_string(r * 7919 + c * 104729 + s));
        p.sheets.push_back(std::move(sheet));
        const std::string name = "Sheet" + std::to_string(s + 1);
        // The tab carries s, the position at which its sheet was just pushed, so tabs and sheets
        // must be added in step. The names start at Sheet1, and the edits below find their sheets
        // by them.
        p.tabs.push_back(projectdef::TabMeta{name, projectdef::TabMetaKind::SheetTab, static_cast<std::uint32_t>(s), false, ""});
    }
    return p;
}

// The process id in the name keeps concurrent runs apart, and a leftover directory of the same
// name is removed first, so the caller starts with an empty one.
fs::path scratch(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / ("vx-bench-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The 20 MB project in a home of its own, written once per program.
struct BigHome {
    // Members are initialised in declaration order, so home must stay ahead of file, which is
    // built from it.
    fs::path home = scratch("big");
    fs::path file = home / "big.vantor";
    Uuid id{platform::random_uuid_v4()};
    BigHome() {
        auto saved = projectdef::project_save(make_project(5'500, 60, id.bytes), file, std::nullopt, std::nullopt);
        if (!saved) throw std::runtime_error(saved.message());
    }
    ~BigHome() { fs::remove_all(home); }
};
BigHome& big() {
    // Built on first use, so a run that filters out the benchmarks needing it does not pay for it;
    // the directory is removed when the program exits.
    static BigHome h;
    return h;
}

void BM_OpenSaveSession(benchmark::State& state) {
    BigHome& h = big();
    const Uuid origin{platform::random_uuid_v4()};
    std::uint32_t round = 0;
    for (auto _ : state) {
        // A new ServerState in each iteration has no live session yet, so the project is opened
        // from disk every time. Its construction and destruction are timed too.
        ServerState server(h.home, {});
        server.catalog()->add(h.id, h.file);
        auto session = server.get_or_open_session(h.id);
        if (!session) state.SkipWithError("open failed");
        // The counter makes the text differ from the one the previous iteration saved to the same
        // file, so each batch is a real change.
        std::vector<DocOp> batch{doc_op::CellSet{sheet_id_for_name("Sheet1"), 0, 0, "edit " + std::to_string(++round)}};
        (void)apply_doc_ops(**session, origin, std::move(batch));
        // Exactly one session is open and edited, so any count other than 1 means the save pass
        // did not write it.
        if (server.save_dirty_sessions() != 1) state.SkipWithError("save failed");
    }
    state.counters["file_MB"] = static_cast<double>(fs::file_size(h.file)) / 1e6;
}
BENCHMARK(BM_OpenSaveSession)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BareOpenSave(benchmark::State& state) {
    BigHome& h = big();
    for (auto _ : state) {
        auto p = projectdef::project_open(h.file.string(), std::nullopt);
        if (!p || !projectdef::project_save(*p, h.file, std::nullopt, std::nullopt)) state.SkipWithError("failed");
    }
}
BENCHMARK(BM_BareOpenSave)->Unit(benchmark::kMillisecond)->Iterations(5);

struct ScanHome {
    fs::path home = scratch("scan");
    std::vector<fs::path> files;
    ScanHome() {
        for (int i = 0; i < 100; ++i) {
            // Spreads the files over ten directories of ten each: p37 goes into dir7.
            fs::path f = home / ("dir" + std::to_string(i % 10)) / ("p" + std::to_string(i) + ".vantor");
            fs::create_directories(f.parent_path());
            // Each file needs its own project id, because the scan benchmark counts catalog
            // entries by id and expects 100.
            auto saved = projectdef::project_save(make_project(50, 10, platform::random_uuid_v4()), f, std::nullopt, std::nullopt);
            if (!saved) throw std::runtime_error(saved.message());
            files.push_back(f);
        }
    }
    ~ScanHome() { fs::remove_all(home); }
};
ScanHome& scan_home() {
    static ScanHome h;
    return h;
}

void BM_CatalogScan(benchmark::State& state) {
    ScanHome& h = scan_home();
    for (auto _ : state) {
        ServerState server(h.home, {});
        catalog::scan(server);
        if (server.catalog()->with([](const Catalog& c) { return c.by_id.size(); }) != 100) state.SkipWithError("scan");
    }
}
BENCHMARK(BM_CatalogScan)->Unit(benchmark::kMillisecond);

void BM_BareOpens(benchmark::State& state) {
    ScanHome& h = scan_home();
    for (auto _ : state)
        for (const fs::path& f : h.files) benchmark::DoNotOptimize(projectdef::project_open(f.string(), std::nullopt));
}
BENCHMARK(BM_BareOpens)->Unit(benchmark::kMillisecond);

// The 20 MB document live in a home of its own with one version, and the
// editor that changes one cell of it.
struct CheckpointHome {
    fs::path home = scratch("checkpoint");
    fs::path file = home / "big.vantor";
    Uuid id{platform::random_uuid_v4()};
    Uuid origin{platform::random_uuid_v4()};
    // Declared after home, which it is constructed from.
    ServerState server{home, {}};
    std::shared_ptr<DocSession> session;
    std::uint32_t round = 0;
    CheckpointHome() {
        auto saved = projectdef::project_save(make_project(5'500, 60, id.bytes), file, std::nullopt, std::nullopt);
        if (!saved) throw std::runtime_error(saved.message());
        server.catalog()->add(id, file);
        auto opened = server.get_or_open_session(id);
        if (!opened) throw std::runtime_error("open failed");
        session = *opened;
        // Commits the first version, so later checkpoints have one to be compared with.
        if (!checkpoint()) throw std::runtime_error("first checkpoint failed");
    }
    ~CheckpointHome() { fs::remove_all(home); }
    // Overwrites one fixed cell, which starts as "value 658270", with a text that is new on each
    // call. Successive versions therefore differ in that single cell, which BM_VersionDiff relies
    // on.
    void edit() {
        std::vector<DocOp> batch{doc_op::CellSet{sheet_id_for_name("Sheet3"), 17, 5, "edit " + std::to_string(++round)}};
        (void)apply_doc_ops(*session, origin, std::move(batch));
    }
    // True only when a version was committed; a failed call and one with nothing to commit both
    // give false.
    bool checkpoint() {
        auto done = server.checkpoint(id, "bench");
        return done && *done;
    }
    fs::path store() const { return history_root_of(home) / platform::uuid_text(id.bytes); }
};
CheckpointHome& checkpoint_home() {
    static CheckpointHome h;
    return h;
}

void BM_Checkpoint(benchmark::State& state) {
    CheckpointHome& h = checkpoint_home();
    for (auto _ : state) {
        // The edit is needed so that the checkpoint has something to commit, but its cost is kept
        // out of the measurement.
        state.PauseTiming();
        h.edit();
        state.ResumeTiming();
        if (!h.checkpoint()) state.SkipWithError("checkpoint committed nothing");
    }
}
BENCHMARK(BM_Checkpoint)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CheckpointUnchanged(benchmark::State& state) {
    CheckpointHome& h = checkpoint_home();
    for (auto _ : state) {
        // Calls the server directly because the helper's false would not tell a failure from an
        // unchanged document. No edit may be pending here: the constructor and BM_Checkpoint both
        // end with a checkpoint.
        auto done = h.server.checkpoint(h.id, "bench");
        if (!done || *done) state.SkipWithError("an unchanged checkpoint committed");
    }
}
BENCHMARK(BM_CheckpointUnchanged)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CheckpointSave(benchmark::State& state) {
    CheckpointHome& h = checkpoint_home();
    auto project = DocSession::to_project(h.server, h.id);
    if (!project) {
        state.SkipWithError("build failed");
        return;
    }
    // A separate file, so the project behind the live session is not overwritten.
    const fs::path out = h.home / "saved.vantor";
    for (auto _ : state)
        if (!projectdef::project_save(*project, out, std::nullopt, std::nullopt)) state.SkipWithError("save failed");
    state.counters["file_MB"] = static_cast<double>(fs::file_size(out)) / 1e6;
}
BENCHMARK(BM_CheckpointSave)->Unit(benchmark::kMillisecond)->Iterations(5);

// The newest version, one cell changed against its parent.
std::uint64_t newest_changed(CheckpointHome& h) {
    auto index = projectdef::read_index(h.store());
    // With only the constructor's version present, as when BM_VersionDiff runs alone, one edit and
    // checkpoint add the second. Otherwise the existing versions are reused.
    if (!index || index->size() < 2) {
        h.edit();
        h.checkpoint();
        index = projectdef::read_index(h.store());
    }
    // Gives 0 when the index cannot be read or is empty.
    return index && !index->empty() ? index->back().id : 0;
}

void BM_VersionDiff(benchmark::State& state) {
    CheckpointHome& h = checkpoint_home();
    const std::uint64_t v = newest_changed(h);
    for (auto _ : state) {
        auto diff = version_diff(h.home, h.id, v);
        // More than a success check: any cell count but 1 means that the two versions are not the
        // expected pair.
        if (!diff || diff->cells != 1) state.SkipWithError("diff failed");
    }
}
BENCHMARK(BM_VersionDiff)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_VersionOpens(benchmark::State& state) {
    CheckpointHome& h = checkpoint_home();
    const std::uint64_t v = newest_changed(h);
    std::vector<fs::path> files;
    // Takes v - 1 as the parent, which relies on the two newest versions having consecutive ids.
    for (std::uint64_t id : {v - 1, v}) {
        auto package = projectdef::load_version_package(h.store(), id, std::nullopt);
        if (!package) {
            state.SkipWithError("load failed");
            return;
        }
        // project_open takes a path, so each package is first written out as a file, before the
        // timed loop.
        files.push_back(h.home / ("v" + std::to_string(id) + ".vantor"));
        if (!platform::write_file_atomic(files.back(), *package)) state.SkipWithError("write failed");
    }
    // One iteration opens both files, so the reported time is for the pair, as a diff needs both
    // versions.
    for (auto _ : state)
        for (const fs::path& f : files) {
            auto p = projectdef::project_open(f.string(), std::nullopt);
            if (!p) state.SkipWithError("open failed");
            benchmark::DoNotOptimize(p);
        }
}
BENCHMARK(BM_VersionOpens)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
