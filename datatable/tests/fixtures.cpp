// Test fixtures: scratch folders and data files.
#include "datatable/tests/fixtures.h"

#include "datatable/dataset/duck_exec.h"
#include "platform/duckdb/duck.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace datatable::testing {

ScratchDir::ScratchDir() {
    const char* env = std::getenv("TMPDIR");
    // An unset TMPDIR and an empty one both fall back to /tmp.
    std::string base = (env && *env) ? env : "/tmp";
    std::string pattern = base + "/datatable-test-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    // mkdtemp replaces the X's in place, so it needs a writable, NUL-terminated buffer; the real
    // folder name is read back from buf, not from pattern.
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

ScratchDir::~ScratchDir() {
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path ScratchDir::write(std::string_view name, std::string_view content) const {
    std::filesystem::path p = path_ / std::string(name);
    std::ofstream out(p, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return p;
}

// Each call opens its own in-memory database, so select can't see tables from an earlier call.
// Only the path is quoted; select and options go in as raw SQL: "SELECT 1" with "FORMAT csv" gives
// COPY (SELECT 1) TO '...' (FORMAT csv).
std::filesystem::path ScratchDir::copy_to(std::string_view name, std::string_view select,
                                          std::string_view options) const {
    std::filesystem::path p = path_ / std::string(name);
    auto session = duck_exec::Session::open_in_memory();
    if (!session) throw std::runtime_error(session.message());
    std::string sql = "COPY (" + std::string(select) + ") TO " + platform::duck::quote_literal(p.string()) + " (" +
                      std::string(options) + ")";
    auto done = duck_exec::run_batch(session->connection(), sql);
    if (!done) throw std::runtime_error(done.message());
    return p;
}

}  // namespace datatable::testing
