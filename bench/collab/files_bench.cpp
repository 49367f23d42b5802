// The collaboration server's file and folder routes:
// - BM_CreateDocument: a POST "/files/create" of a project of about 2 MB
//   over one keep-alive loopback connection through the real router and
//   serving task (the document is deleted again outside the timing, so each
//   upload is a new one); against BM_ProjectOpen, `project_open` of the same
//   bytes from a file, which is the route's main cost.
// - BM_ListFolders: GET "/folders" over 1,000 nested folders; against
//   BM_BareFolderWalk, a `std::filesystem::recursive_directory_iterator`
//   walk of the same tree.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "collab-server/session.h"
#include "collab-server/tests/http_support.h"
#include "platform/core/uuid.h"
#include "projectdef/open.h"
#include "projectdef/save.h"

namespace {

using namespace collab;
namespace fs = std::filesystem;

// The bearer token must equal the key that server_state puts in its IdentityMap, or the server
// finds no identity for these requests.
const std::vector<std::string> kHeaders = {"Authorization: Bearer bench-token", "Expect:"};

// Owns one temporary directory for as long as the object lives. The process id in the name keeps
// two runs at the same time apart, and the constructor wipes whatever an earlier run left under
// the same name.
struct Scratch {
    explicit Scratch(const std::string& name)
        : path(fs::temp_directory_path() / ("vx-bench-" + name + "-" + std::to_string(::getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Scratch() {
        // The error_code overload reports failure without throwing; an exception leaving a
        // destructor would end the process.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// Builds a state that knows a single user with the Editor role, whose token is the one in
// kHeaders. The home folder must outlive the state.
std::shared_ptr<ServerState> server_state(const fs::path& home) {
    return std::make_shared<ServerState>(home, IdentityMap{{"bench-token", {"u-bench", "Bench", Role::Editor}}});
}

// Fills the string from its last place backwards, so the result is always 16 digits with leading
// zeros: 0x2f sets place 15 to f and place 14 to 2, and the other fourteen stay 0.
std::string fmt_hex(std::uint64_t v) {
    static const char digits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, v >>= 4) out[static_cast<std::size_t>(i)] = digits[v & 15];
    return out;
}

// A project file of just under the server's 2 MiB body limit: one sheet of
// random hexadecimal texts, which the package cannot compress much.
const fs::path& two_mb_project() {
    // Declared before the file because the initializer below writes into this directory. Being
    // static, it stays until the process exits, so every benchmark can use the returned path.
    static Scratch scratch("project");
    // The initializer runs once, on the first call. Callers make that call before their timing
    // loop, so generating the project is never measured.
    static const fs::path file = [] {
        const fs::path out = scratch.path / "big.vantor";
        // A fixed seed gives the same cell texts in each run; only the project id differs.
        std::mt19937_64 random(7);
        std::size_t rows = 20'000;
        for (;;) {
            projectdef::Project p;
            p.name = "Big";
            p.project_id = platform::random_uuid_v4();
            projectdef::ProjectSheet sheet;
            sheet.column_names = {"a", "b", "c", "d"};
            sheet.col_widths.assign(4, 90.0f);
            for (std::size_t r = 0; r < rows; ++r) {
                std::vector<std::string> row;
                for (int c = 0; c < 4; ++c) row.push_back(fmt_hex(random()));
                sheet.rows.push_back(std::move(row));
            }
            p.sheets = {sheet};
            p.tabs = {projectdef::TabMeta{"Sheet 1", projectdef::TabMetaKind::SheetTab, 0, false, ""}};
            // There is no benchmark state here to report an error to, and without the file neither
            // benchmark has any input, so the process stops.
            if (!projectdef::project_save(p, out, std::nullopt, std::nullopt)) std::abort();
            const auto size = fs::file_size(out);
            // The upper bound leaves room below 2 MiB, which is 2,097,152 bytes; the lower one
            // keeps the upload near the size the benchmark is meant to show.
            if (size > 2'000'000 || size < 1'800'000) {
                // Scales the row count by target over actual size and tries again. If 20,000 rows
                // gave 1,300,000 bytes, the next try would use 20,000 * 1,950,000 / 1,300,000 =
                // 30,000 rows. The target lies inside the accepted range, so small deviations
                // still pass.
                rows = static_cast<std::size_t>(static_cast<double>(rows) * 1'950'000.0 / static_cast<double>(size));
                continue;
            }
            return out;
        }
    }();
    return file;
}

// Reads in binary mode so that the bytes posted are exactly those on disk. A file that cannot be
// opened gives an empty string.
std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void BM_CreateDocument(benchmark::State& st) {
    const std::string bytes = read_bytes(two_mb_project());
    Scratch home("create");
    auto state = server_state(home.path);
    testing::HttpServer server(state);
    testing::Client client;
    // The id stored inside the uploaded file. It is the same for each upload, so the loop can
    // delete every document it creates by this one value.
    const Uuid id{projectdef::project_open(two_mb_project().string(), std::nullopt)->project_id};
    std::size_t n = 0;
    for (auto _ : st) {
        // The counter gives each upload its own path: up0.vantor, up1.vantor and so on.
        auto r = client.request("POST", server.url("/files/create?path=up" + std::to_string(n++) + ".vantor"), bytes,
                                kHeaders);
        // Checking the answer and deleting the document stay outside the measured time.
        st.PauseTiming();
        // SkipWithError does not leave the function, so the deletion and ResumeTiming below still
        // run before the loop ends.
        if (r.status != 200) st.SkipWithError("upload refused");
        (void)state->delete_document(id);
        st.ResumeTiming();
    }
    st.counters["body_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_CreateDocument)->Unit(benchmark::kMillisecond);

void BM_ProjectOpen(benchmark::State& st) {
    const std::string file = two_mb_project().string();
    for (auto _ : st) {
        auto p = projectdef::project_open(file, std::nullopt);
        if (!p) st.SkipWithError("open failed");
        benchmark::DoNotOptimize(p);
    }
    st.counters["file_bytes"] = static_cast<double>(fs::file_size(file));
}
BENCHMARK(BM_ProjectOpen)->Unit(benchmark::kMillisecond);

// 10 folders, 9 in each, 10 in each of those: 1,000 folders.
const fs::path& nested_folders() {
    static Scratch scratch("folders");
    // A static initializer, so the tree is made once however many benchmarks ask for it. Only the
    // deepest paths are named, since create_directories makes the missing parents: 10 + 10 * 9 +
    // 90 * 10 = 1,000 folders.
    static const bool made = [] {
        for (int a = 0; a < 10; ++a)
            for (int b = 0; b < 9; ++b)
                for (int c = 0; c < 10; ++c)
                    fs::create_directories(scratch.path / ("t" + std::to_string(a)) / ("c" + std::to_string(b)) /
                                           ("g" + std::to_string(c)));
        return true;
    }();
    (void)made;
    return scratch.path;
}

// The folder tree itself is the server's home, so the route lists the same folders that
// BM_BareFolderWalk visits.
void BM_ListFolders(benchmark::State& st) {
    auto state = server_state(nested_folders());
    testing::HttpServer server(state);
    testing::Client client;
    const std::string url = server.url("/folders");
    std::size_t bytes = 0;
    for (auto _ : st) {
        auto r = client.request("GET", url, {}, kHeaders);
        if (r.status != 200) st.SkipWithError("listing refused");
        bytes = r.body.size();
    }
    st.counters["body_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ListFolders)->Unit(benchmark::kMicrosecond);

void BM_BareFolderWalk(benchmark::State& st) {
    const fs::path& root = nested_folders();
    std::size_t folders = 0;
    for (auto _ : st) {
        // Reset for each walk, so the counter reports the folders of one walk and not the sum over
        // all iterations.
        folders = 0;
        // The iterator does not yield the root itself, so only the folders below it are counted.
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_directory()) ++folders;
        benchmark::DoNotOptimize(folders);
    }
    st.counters["folders"] = static_cast<double>(folders);
}
BENCHMARK(BM_BareFolderWalk)->Unit(benchmark::kMicrosecond);

}  // namespace
