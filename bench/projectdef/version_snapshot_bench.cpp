// The version a manual save records, on the 1M-cell project of
// BM_SaveRoundTrip (100,000 rows x 10 columns, 2,000 styled cells of 200
// styles, 1,000 merges) with one cell changed since the newest version:
// `commit_version_snapshot` (the changed entries of the newest version
// read back, the diff, the commit, the trim) against `project_save` of the
// same project in the same run, side by side as a save runs them. Also the
// bytes the commit adds to the store against the package's size.
// - BM_VersionSnapshot: a Save of a project file, whose write hands its
//   package to the snapshot;
// - BM_VersionSnapshotBuildingItsPackage: the snapshot of a save that has
//   no package to hand over (a password's, a workbook's), which builds it;
// - BM_VersionSnapshotReadingAllBack: for comparison, the snapshot that
//   builds the package, reads the whole newest version back and deflates
//   every new object afresh.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "projectdef/history/snapshot.h"
#include "projectdef/metadata/text_forms.h"
#include "projectdef/save.h"
#include "projectdef/xlsx/write.h"

namespace {

using namespace projectdef;
namespace fs = std::filesystem;

Project big_project() {
    ProjectSheet sheet;
    for (int c = 0; c < 10; ++c) sheet.column_names.push_back("c" + std::to_string(c));
    sheet.rows.reserve(100000);
    for (std::uint64_t r = 0; r < 100000; ++r) {
        std::vector<std::string> row;
        for (std::uint64_t c = 0; c < 10; ++c) row.push_back(c % 2 ? std::to_string(r * 10 + c) : "text " + std::to_string(r));
        sheet.rows.push_back(std::move(row));
    }
    for (std::uint64_t i = 0; i < 2000; ++i) {
        CellStyleRecord s;
        s.row = i * 50;
        s.col = i % 10;
        s.font_size = 11.0f;
        s.number_format = "0." + std::string(1 + i % 200, '0');
        sheet.cell_styles.push_back(std::move(s));
    }
    for (std::uint64_t i = 0; i < 1000; ++i) sheet.merges.push_back(MergeRecord{i * 90 + 1, 2, 2, 2});
    Project p;
    p.name = "Big";
    p.project_id = random_uuid_v4();
    p.tabs.push_back(TabMeta{"Big", TabMetaKind::SheetTab, 0, false, ""});
    p.sheets.push_back(std::move(sheet));
    return p;
}

std::uintmax_t folder_bytes(const fs::path& p) {
    std::uintmax_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(p))
        if (e.is_regular_file()) n += e.file_size();
    return n;
}

enum class Path { Handed, Built, AllReadBack };

// The snapshot that reads every entry of the newest version back.
SnapshotOutcome snapshot_reading_all_back(const Project& project, const fs::path& root) {
    auto store = version_store_dir(root, project.project_id);
    if (!store) return SnapshotOutcome::NotOpened;
    auto entries = project_package_entries(project);
    if (!entries) return SnapshotOutcome::CommitFailed;
    auto index = read_index(*store);
    if (!index || index->empty()) return SnapshotOutcome::CommitFailed;
    if (same_content(*store, index->back(), *entries, entry_objects(*entries, std::nullopt), std::nullopt))
        return SnapshotOutcome::Unchanged;
    auto newest = load_version(*store, index->back().id, std::nullopt);
    const std::string message = newest ? diff_summary(diff_snapshots(*newest, project).counts()) : "Saved";
    auto committed = commit_version_entries(*store, *entries, message, std::nullopt, std::nullopt);
    (void)compact_index(*store);
    return committed ? SnapshotOutcome::Committed : SnapshotOutcome::CommitFailed;
}

void run_snapshots(benchmark::State& state, Path path) {
    using Clock = std::chrono::steady_clock;
    auto since = [](Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); };
    static Project project = big_project();
    const fs::path dir = fs::temp_directory_path() / ("bench-version-snapshot-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Each run starts from the same project: the first changed cell turns a
    // number into a new text (every later shared string moves, so the whole
    // worksheet changes), the later ones only change that text.
    project.sheets[0].rows[500][3] = "5003";
    const fs::path root = dir / "history";
    const fs::path target = dir / "big.vantor";
    if (commit_version_snapshot(project, std::nullopt, root) != SnapshotOutcome::Committed) {
        state.SkipWithError("the first version was not committed");
        return;
    }
    const fs::path store = root / uuid_text(project.project_id);
    double save_ms = 0, snapshot_ms = 0, added = 0;
    int round = 0;
    for (auto _ : state) {
        project.sheets[0].rows[500][3] = "changed " + std::to_string(++round);
        std::string package;
        auto t = Clock::now();
        auto saved = project_save(project, target, std::nullopt, std::nullopt, nullptr, &package);
        save_ms += since(t);
        if (!saved) {
            state.SkipWithError(saved.message().c_str());
            break;
        }
        auto handoff = std::make_shared<SavedPackage>();
        if (path == Path::Handed) handoff->give(std::move(package));
        else handoff->give_up();
        const std::uintmax_t before = folder_bytes(store);
        t = Clock::now();
        const SnapshotOutcome outcome =
            path == Path::AllReadBack
                ? snapshot_reading_all_back(project, root)
                : commit_version_snapshot(take_snapshot_ticket(project.project_id), project, std::nullopt, root, handoff);
        snapshot_ms += since(t);
        if (outcome != SnapshotOutcome::Committed) {
            state.SkipWithError("the version was not committed");
            break;
        }
        added += static_cast<double>(folder_bytes(store) - before);
    }
    const double n = static_cast<double>(state.iterations());
    const double package = static_cast<double>(fs::file_size(target));
    state.counters["save_ms"] = save_ms / n;
    state.counters["snapshot_ms"] = snapshot_ms / n;
    state.counters["snapshot_per_save"] = snapshot_ms / save_ms;
    state.counters["added_bytes"] = added / n;
    state.counters["package_bytes"] = package;
    state.counters["added_per_package"] = added / n / package;
    fs::remove_all(dir);
}
void BM_VersionSnapshot(benchmark::State& state) { run_snapshots(state, Path::Handed); }
void BM_VersionSnapshotBuildingItsPackage(benchmark::State& state) { run_snapshots(state, Path::Built); }
void BM_VersionSnapshotReadingAllBack(benchmark::State& state) { run_snapshots(state, Path::AllReadBack); }
BENCHMARK(BM_VersionSnapshot)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_VersionSnapshotBuildingItsPackage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_VersionSnapshotReadingAllBack)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
