/*
 * Keeps a project's history in one folder: an index with a JSON line for each version, and
 * objects, each holding one package entry under the digest of its plain bytes. A commit writes the
 * objects first and the index last, while trimming replaces the index first and then removes
 * objects, so a process stopped midway leaves an index whose objects exist. Loading goes the other
 * way, from index line to objects to a rebuilt package to the project reader. With a key the ids
 * are keyed digests and new objects are sealed, but the index stays readable. The differences pair
 * sheets by tab name and turn into the counts and words of a version's message. Commits and trims
 * read the index and write it back whole, so writers of one store must take turns.
 */
#include "projectdef/history/version_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <system_error>
#include <unordered_map>

#include <fmt/format.h>

#include "platform/blake3/blake3.h"
#include "platform/core/atomic_write.h"
#include "platform/core/log.h"
#include "platform/core/text_file.h"
#include "platform/json/reader.h"
#include "platform/xlsx/zip_archive.h"
#include "projectdef/metadata/text_forms.h"
#include "projectdef/records/writer.h"
#include "projectdef/xlsx/read.h"
#include "projectdef/xlsx/write.h"

namespace projectdef {
namespace {

namespace fs = std::filesystem;
using json::Presence;

constexpr std::string_view kVersionStoreLog = "Vantorix::version_history";
constexpr mode_t kPrivateFolder = 0700;
constexpr mode_t kPrivateFile = 0600;

// The reading side of an index line. version_index_line writes the same names by hand, so a field
// added or renamed here has to change there too. parent and author are written as null when there
// is none.
constexpr json::FieldDesc kVersionFields[] = {
    json::field<&Version::id>("id", Presence::Required),
    json::field<&Version::parent>("parent", Presence::Optional),
    json::field<&Version::created_at>("created_at", Presence::Required),
    json::field<&Version::author>("author", Presence::Optional),
    json::field<&Version::message>("message", Presence::Required),
    json::field<&Version::entries>("entries", Presence::Required),
};
constexpr json::RecordDesc kVersionRecord{"Version", kVersionFields};

// The high half of each byte comes first, so 32 bytes become 64 digits and 0x3a reads "3a".
// valid_object_id accepts exactly this form; upper-case digits here would make every new index
// unreadable.
std::string hex(const std::array<std::uint8_t, 32>& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (std::uint8_t b : digest) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

// The digest covers the plain bytes and not the packed ones, so the same content keeps its id
// however it was compressed. With a key the same bytes get another id, so sealed and unsealed
// copies never share a name.
std::string object_id(std::string_view plain, const std::optional<CredentialKey>& key) {
    return hex(key ? platform::blake3::keyed_hash(*key, plain) : platform::blake3::hash(plain));
}

// An object id as the store writes it: 64 lower-case hex digits. Anything
// else in an index is refused before it becomes a path.
bool valid_object_id(std::string_view id) {
    // Digits and a to f leave no room for a slash or a dot, so an id that passes stays a plain
    // file name inside the objects folder.
    if (id.size() != 64) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Makes one level only; the parent has to exist. The umask can take bits from the mode but add
// none, and a folder that is already there keeps the mode it has.
platform::Result<void> make_private_folder(const fs::path& path) {
    if (::mkdir(path.c_str(), kPrivateFolder) == 0) return {};
    const int err = errno;
    std::error_code ec;
    // EEXIST is also the answer when a plain file has the name, so only a real folder counts as
    // success. errno was copied above because the check may overwrite it.
    if (err == EEXIST && fs::is_directory(path, ec)) return {};
    return platform::Err(fmt::format("cannot create {}: {}", path.string(), std::strerror(err)));
}

platform::Result<std::string> read_bytes(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return platform::Err(fmt::format("cannot read {}: {}", path.string(), std::strerror(errno)));
    std::string out;
    char buf[1 << 16];
    // Reads until the end and not up to a size asked for beforehand. An interrupted read is simply
    // tried again, and the error number is saved before close can change it.
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return platform::Err(fmt::format("cannot read {}: {}", path.string(), std::strerror(err)));
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

// An object on disk: its plain bytes deflated as the one entry of a zip
// archive, sealed under the key when there is one.
platform::Result<std::string> pack_object(std::string_view plain) {
    xlsx::ZipWriter zip;
    // The entry is called "o" and has a fixed time, so the archive depends on the content alone
    // and not on the entry's name or the clock. The real name is kept in the index.
    if (auto added = zip.add_view("o", plain, xlsx::ZipMethod::Deflate, xlsx::DosTime{}); !added)
        return platform::Err(added.message());
    return zip.finish();
}

// The same from entry `index` of a package, its compressed bytes kept as
// they lie there.
platform::Result<std::string> pack_object_from(const xlsx::ZipReader& package, std::size_t index) {
    xlsx::ZipWriter zip;
    // Takes the compressed bytes over without inflating and deflating them again, which saves the
    // work on a large sheet. Only the name and the time are replaced.
    if (auto added = zip.add_packed_copy("o", package, index, xlsx::DosTime{}); !added)
        return platform::Err(added.message());
    return zip.finish();
}

platform::Result<std::string> unpack_object(std::string packed) {
    // Bytes without a zip header are passed through unjudged; the digest check in read_object
    // decides whether they are the object.
    if (!packed.starts_with(std::string_view("PK\x03\x04", 4))) return packed;  // kept as it is
    auto zip = xlsx::ZipReader::open(packed);
    if (!zip || (*zip)->entry_count() != 1) return platform::Err("not an object archive");
    return (*zip)->read(0);
}

// The plain bytes of object `id`: one whose digest is its name as it lies
// (a whole package kept as it is), else its archive opened (after its
// envelope under `key`) and checked against its name.
platform::Result<std::string> read_object(const fs::path& store, const std::string& id,
                                          const std::optional<CredentialKey>& key) {
    // Checked before the id becomes part of a path, also for callers whose version did not come
    // through read_index.
    if (!valid_object_id(id)) return platform::Err(fmt::format("bad object id \"{}\"", id));
    auto bytes = read_bytes(store / "objects" / id);
    if (!bytes) return platform::Err(fmt::format("object {} is missing", id));
    // Must come before the unpacking: a whole package kept as it is starts like an archive too,
    // but has many entries, and unpack_object would refuse it.
    if (object_id(*bytes, std::nullopt) == id) return std::move(*bytes);
    std::string packed;
    bool sealed = false;
    if (is_raw_key_envelope(*bytes)) {
        if (!key) return platform::Err(fmt::format("object {} is encrypted and no key was given", id));
        auto opened = raw_key_envelope_open(*bytes, *key);
        if (!opened) return platform::Err(fmt::format("object {}: {}", id, opened.message()));
        packed = std::move(*opened);
        // Remembers which digest the name was made with. A store can hold unsealed objects from
        // before a password was set; they are checked with the plain digest even when a key is
        // given.
        sealed = true;
    } else {
        packed = std::move(*bytes);
    }
    auto plain = unpack_object(std::move(packed));
    // Packed bytes that do not open and plain bytes with another digest end the same way, so a
    // caller never gets content that differs from its id.
    if (!plain || object_id(*plain, sealed ? key : std::nullopt) != id)
        return platform::Err(fmt::format("object {} is damaged", id));
    return std::move(*plain);
}

// Writes object `id` of `plain` unless the store has it; `packed`, when
// given, is the package whose entry `index` holds `plain`, compressed.
platform::Result<void> write_object(const fs::path& store, std::string_view plain,
                                    const std::optional<CredentialKey>& key, const std::string& id,
                                    const xlsx::ZipReader* packed_from, std::size_t index) {
    const fs::path path = store / "objects" / id;
    std::error_code ec;
    // Files are put in place atomically, so one that exists is taken as complete and is not read
    // again. This is what makes a commit with one changed sheet cheap.
    if (fs::exists(path, ec)) return {};  // the same bytes under the same name
    auto packed = packed_from ? pack_object_from(*packed_from, index) : pack_object(plain);
    if (!packed) return platform::Err(packed.message());
    // Compression comes before sealing because sealed bytes no longer compress. Both ways end in
    // an atomic write with mode 0600.
    if (!key) return platform::write_file_atomic(path, *packed, kPrivateFile);
    auto sealed = raw_key_envelope_seal(*packed, *key);
    if (!sealed) return platform::Err(sealed.message());
    return platform::write_file_atomic(path, *sealed, kPrivateFile);
}

// One line per version, oldest first, each ended by a newline. An empty list gives an empty file,
// which read_index takes as a history without versions.
std::string index_text(const std::vector<Version>& versions) {
    std::string out;
    for (const Version& v : versions) {
        out += version_index_line(v);
        out += '\n';
    }
    return out;
}

// The whole index is replaced, not appended to. A process killed here leaves the old index or the
// new one, never half a line, at the price of writing all lines on each commit.
platform::Result<void> write_index(const fs::path& store, const std::vector<Version>& versions) {
    return platform::write_file_atomic(store / kHistoryIndexName, index_text(versions), kPrivateFile);
}

// Moves an index that does not read out of the way, never over an earlier
// such file.
platform::Result<void> keep_unreadable_index(const fs::path& store, const std::string& why) {
    fs::path bad = store / kHistoryBadIndexName;
    std::error_code ec;
    // Looks for the first free name: the plain one, then with .2, .3 and so on. compact_index
    // finds these files by their common beginning, so a new naming must keep that prefix.
    for (int n = 2; fs::exists(bad, ec); ++n) bad = store / fmt::format("{}.{}", kHistoryBadIndexName, n);
    // A rename within the folder keeps the file's bytes. Afterwards the store has no index, which
    // reads as an empty history until the commit writes a new one.
    if (::rename((store / kHistoryIndexName).c_str(), bad.c_str()) != 0)
        return platform::Err(fmt::format("cannot keep the unreadable index: {}", std::strerror(errno)));
    VX_LOG_WARN(kVersionStoreLog, "version history: the index does not read ({}); kept as {}", why, bad.filename().string());
    return {};
}

// ---- differences

// The name each sheet goes by: its sheet tab's.
std::map<std::string, const ProjectSheet*> sheets_by_name(const Project& p) {
    std::map<std::string, const ProjectSheet*> out;
    // Tabs of another kind, or with an index past the sheets, are left out. emplace keeps the
    // first of two tabs with the same name. The map points into p, so p has to outlive it.
    for (const TabMeta& tab : p.tabs)
        if (tab.kind == TabMetaKind::SheetTab && tab.sheet_index < p.sheets.size())
            out.emplace(tab.name, &p.sheets[tab.sheet_index]);
    return out;
}

struct CellKey {
    std::uint64_t row, col;
    bool operator==(const CellKey&) const = default;
};
struct CellKeyHash {
    // Multiplying the row before the XOR spreads neighbouring cells. With a plain XOR, (1, 2) and
    // (2, 1) would collide, as would every cell of the diagonal.
    std::size_t operator()(const CellKey& k) const { return std::hash<std::uint64_t>()(k.row * 0x9E3779B97F4A7C15ull ^ k.col); }
};

// Rows may differ in length, so the column is checked against its own row. A place outside the
// grid reads as empty, from a static string so that the returned reference stays valid.
const std::string& cell_at(const ProjectSheet& s, std::uint64_t r, std::uint64_t c) {
    static const std::string kEmpty;
    if (r >= s.rows.size() || c >= s.rows[r].size()) return kEmpty;
    return s.rows[r][c];
}

// Compares what each cell says: the text of its edit where there is one, otherwise the grid's
// text. A recalculated result is therefore no change, while "=A1" against "=A2" is one even if
// both show the same value.
void diff_cells(const ProjectSheet& a, const ProjectSheet& b, SheetDiff& out) {
    std::unordered_map<CellKey, const CellEdit*, CellKeyHash> fa, fb;
    // A later edit of the same cell replaces the earlier one in the map. The maps hold pointers
    // into both sheets and live only for this call.
    for (const CellEdit& e : a.cell_edits) fa[{e.row, e.col}] = &e;
    for (const CellEdit& e : b.cell_edits) fb[{e.row, e.col}] = &e;
    auto note = [&](std::uint64_t r, std::uint64_t c, const CellEdit* ea, const CellEdit* eb) {
        const std::string& before = ea ? ea->value : cell_at(a, r, c);
        const std::string& after = eb ? eb->value : cell_at(b, r, c);
        if (before == after) return;
        ++out.changed_cells;
        // An edit on either side is enough, so a formula replaced by a plain value counts as a
        // formula too.
        const bool formula = ea || eb;
        if (formula) ++out.formulas;
        // True for an edit that starts with "=" and has a result showing in the grid; a formula
        // without a shown result is not counted as valued.
        auto valued = [](const CellEdit* e, const std::string& shown) {
            return e && !e->value.empty() && e->value[0] == '=' && !shown.empty();
        };
        if (valued(ea, cell_at(a, r, c)) || valued(eb, cell_at(b, r, c))) ++out.valued_formulas;
        // Only the examples stop at the limit, the counts above go on. In a large change the kept
        // examples are the first ones met, from the top rows.
        if (out.examples.size() < kMaxCellExamples) out.examples.push_back({r, c, before, after, formula});
    };
    auto find = [](const auto& m, std::uint64_t r, std::uint64_t c) -> const CellEdit* {
        // Most cells have no edit. The early exit saves building and hashing a key for each cell
        // of a sheet without any.
        if (m.empty()) return nullptr;
        auto it = m.find(CellKey{r, c});
        return it == m.end() ? nullptr : it->second;
    };
    const std::size_t rows = std::max(a.rows.size(), b.rows.size());
    for (std::size_t r = 0; r < rows; ++r) {
        // A missing row has width 0. Its cells read as empty, so an added row counts only its
        // cells with text: {"a", ""} adds one changed cell.
        const std::size_t wa = r < a.rows.size() ? a.rows[r].size() : 0;
        const std::size_t wb = r < b.rows.size() ? b.rows[r].size() : 0;
        // Equal rows can be skipped only when neither sheet has edits. "=1+1" and "=2" both show
        // 2, so with edits present equal grid rows prove nothing.
        if (fa.empty() && fb.empty() && r < a.rows.size() && r < b.rows.size() && a.rows[r] == b.rows[r]) continue;
        for (std::size_t c = 0; c < std::max(wa, wb); ++c) note(r, c, find(fa, r, c), find(fb, r, c));
    }
    // Formula cells outside both grids.
    for (const auto& [k, e] : fa)
        if (k.row >= rows || (k.col >= (k.row < a.rows.size() ? a.rows[k.row].size() : 0) &&
                              k.col >= (k.row < b.rows.size() ? b.rows[k.row].size() : 0)))
            note(k.row, k.col, e, find(fb, k.row, k.col));
    // The loop before has already noted each such cell of the first sheet together with its
    // partner here. Without the contains check a formula at row 50 of two sheets with 20 rows
    // could be counted twice.
    for (const auto& [k, e] : fb)
        if (!fa.contains(k) && (k.row >= rows || (k.col >= (k.row < a.rows.size() ? a.rows[k.row].size() : 0) &&
                                                  k.col >= (k.row < b.rows.size() ? b.rows[k.row].size() : 0))))
            note(k.row, k.col, nullptr, e);
}

// Counts cells whose own style was added, changed or removed. With styles on A1 and B1 before, and
// a changed B1 and a new C1 after, the loop counts B1 and C1, and A1 is left in the map: 3.
std::uint32_t restyled_cells(const ProjectSheet& a, const ProjectSheet& b) {
    std::unordered_map<CellKey, const CellStyleRecord*, CellKeyHash> sa;
    for (const CellStyleRecord& s : a.cell_styles) sa[{s.row, s.col}] = &s;
    std::uint32_t n = 0;
    for (const CellStyleRecord& s : b.cell_styles) {
        auto it = sa.find({s.row, s.col});
        if (it == sa.end()) {
            ++n;
            continue;
        }
        if (!(*it->second == s)) ++n;
        // Erased whether equal or not, so that what is left at the end are the styles the later
        // sheet no longer has.
        sa.erase(it);
    }
    return n + static_cast<std::uint32_t>(sa.size());
}

// Pairs plots by id, so a new order alone is no change. Ids 1 and 2 before, then a changed 2 and a
// new 3, give 2 from the loop plus the leftover 1: 3 plots.
std::uint32_t changed_plots(const ProjectSheet& a, const ProjectSheet& b) {
    std::map<std::uint64_t, const PlotRecord*> pa;
    for (const PlotRecord& p : a.plots) pa[p.id] = &p;
    std::uint32_t n = 0;
    for (const PlotRecord& p : b.plots) {
        auto it = pa.find(p.id);
        if (it == pa.end() || !(*it->second == p)) ++n;
        if (it != pa.end()) pa.erase(it);
    }
    return n + static_cast<std::uint32_t>(pa.size());
}

// A display order as a list that says something: the natural order of
// `count` entries is written out by the reader and empty in a window's
// sheet, and both are the same order.
std::vector<std::uint64_t> display_order(const std::vector<std::uint64_t>& order, std::size_t count) {
    // A list of another length cannot be the natural order. An empty one for 20 rows comes back
    // empty, the same as the written-out 0 to 19 below, and a filter to 19 rows comes back
    // unchanged.
    if (order.size() != count) return order;
    for (std::size_t i = 0; i < count; ++i)
        if (order[i] != i) return order;
    return {};
}

// A sheet without what the counts cover.
ProjectSheet rest_of(const ProjectSheet& s) {
    // Starts from an empty sheet and copies the settings one by one. What is not copied is equal
    // on both sides: the cells, cell styles, plots, column names and data, which diff_snapshots
    // compares itself. A new field of ProjectSheet has to be added here or a change in it goes
    // unnoticed.
    ProjectSheet r;
    r.first_visible_row = s.first_visible_row;
    r.h_scroll = s.h_scroll;
    r.cursor_row = s.cursor_row;
    r.cursor_col = s.cursor_col;
    // The lengths come from the full sheet, since the rows and column names are not in the copy.
    r.visible_rows = display_order(s.visible_rows, s.rows.size());
    r.visible_cols = display_order(s.visible_cols, s.column_names.size());
    r.hidden_rows = s.hidden_rows;
    r.col_widths = s.col_widths;
    r.frozen_rows = s.frozen_rows;
    r.frozen_cols = s.frozen_cols;
    r.query_sql = s.query_sql;
    r.query_source_sheet = s.query_source_sheet;
    r.query_origin = s.query_origin;
    r.row_styles = s.row_styles;
    r.col_styles = s.col_styles;
    r.cell_type_flags = s.cell_type_flags;
    r.row_type_flags = s.row_type_flags;
    r.col_type_flags = s.col_type_flags;
    r.embedded_pivots = s.embedded_pivots;
    r.merges = s.merges;
    r.filter_state = s.filter_state;
    r.conditional_rules = s.conditional_rules;
    r.excel = s.excel;
    r.array_blocks = s.array_blocks;
    r.array_blocks_complete = s.array_blocks_complete;
    r.data_view = s.data_view;
    return r;
}

// A project without its sheets, the save's own times and what only the
// reader fills.
Project rest_of(const Project& p) {
    // Built like the sheet's copy, so a new setting of Project must be added here too. created_at,
    // updated_at and read_warnings are left out on purpose: comparing them would make every save a
    // difference.
    Project r;
    r.name = p.name;
    r.author = p.author;
    r.active_sheet = p.active_sheet;
    r.plot_theme_id = p.plot_theme_id;
    r.project_id = p.project_id;
    r.connections = p.connections;
    r.warehouse_query_counter = p.warehouse_query_counter;
    r.query_tabs = p.query_tabs;
    r.defined_names = p.defined_names;
    // The pairing of sheets by name loses their order, so moved tabs are noticed through this list
    // alone.
    r.tabs = p.tabs;
    r.macros = p.macros;
    r.macros_js = p.macros_js;
    r.papers = p.papers;
    r.resources = p.resources;
    r.folders = p.folders;
    return r;
}

}  // namespace

// The argument only selects the overload by its type; the pointer is not used.
const json::RecordDesc& json_record(const Version*) { return kVersionRecord; }

// Writes the line without its newline. Entries become pairs of name and id in their given order,
// which same_content compares position by position. The ids stand directly between quotes, and
// add_ids_of_kept_index depends on that to find them in a damaged file.
std::string version_index_line(const Version& v) {
    std::string out = "{\"id\":";
    records::append_u64(out, v.id);
    out += ",\"parent\":";
    if (v.parent) records::append_u64(out, *v.parent);
    else out += "null";
    out += ",\"created_at\":";
    records::append_text(out, v.created_at);
    out += ",\"author\":";
    if (v.author) records::append_text(out, *v.author);
    else out += "null";
    out += ",\"message\":";
    records::append_text(out, v.message);
    out += ",\"entries\":[";
    for (std::size_t i = 0; i < v.entries.size(); ++i) {
        if (i) out += ',';
        out += '[';
        records::append_text(out, v.entries[i].first);
        out += ',';
        records::append_text(out, v.entries[i].second);
        out += ']';
    }
    out += "]}";
    return out;
}

std::string history_timestamp(std::chrono::system_clock::time_point at) {
    using namespace std::chrono;
    const auto ns_total = duration_cast<nanoseconds>(at.time_since_epoch()).count();
    std::int64_t secs = ns_total / 1'000'000'000;
    std::int64_t ns = ns_total % 1'000'000'000;
    // Division rounds toward zero, so a time before 1970 leaves a negative rest. One nanosecond
    // before the epoch gives 0 and -1, corrected to second -1 and 999999999 ns.
    if (ns < 0) {
        ns += 1'000'000'000;
        --secs;
    }
    const std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    // The reentrant form fills a tm of its own, so commits on several threads do not share a
    // buffer. The year counts from 1900 and the month from 0, hence the additions below.
    gmtime_r(&t, &tm);
    std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    if (ns != 0) {
        // Tries the coarser unit first. 1,500,000 ns is not a whole number of milliseconds but is
        // 1500 whole microseconds, so it is written as .001500.
        if (ns % 1'000'000 == 0) out += fmt::format(".{:03}", ns / 1'000'000);
        else if (ns % 1'000 == 0) out += fmt::format(".{:06}", ns / 1'000);
        else out += fmt::format(".{:09}", ns);
    }
    out += "+00:00";
    return out;
}

fs::path history_root() {
    const char* home = std::getenv("HOME");
    // Without HOME the base is empty, and the path becomes relative to the current folder.
    const fs::path base = home ? fs::path(home) : fs::path();
    return base / ".config" / "vantorix" / "history";
}

platform::Result<fs::path> version_store_dir(const fs::path& root, const ProjectId& project) {
    std::error_code ec;
    if (root.has_parent_path() && !root.parent_path().empty()) {
        // The folders above the root are made with the usual mode; only the three below are
        // private. Folders that exist already are no error.
        fs::create_directories(root.parent_path(), ec);
        if (ec) return platform::Err(fmt::format("cannot create {}: {}", root.parent_path().string(), ec.message()));
    }
    const fs::path store = root / uuid_text(project);
    // The order matters because mkdir makes one level at a time. A second call for the same
    // project finds all three and succeeds without changing them.
    for (const fs::path& folder : {root, store, store / "objects"})
        if (auto made = make_private_folder(folder); !made) return platform::Err(made.message());
    return store;
}

platform::Result<std::vector<Version>> read_index(const fs::path& store) {
    const fs::path path = store / kHistoryIndexName;
    std::error_code ec;
    // No index means a new history and not a failure. An error of the check itself is reported, so
    // that a store which cannot be looked into is not taken for an empty one.
    if (!fs::exists(path, ec)) {
        if (ec) return platform::Err(fmt::format("cannot read {}: {}", path.string(), ec.message()));
        return std::vector<Version>{};
    }
    auto text = read_bytes(path);
    if (!text) return platform::Err(text.message());
    std::vector<Version> out;
    std::size_t at = 0;
    // Counts blank lines as well, so the number in a message is the line's place in the file.
    for (std::size_t line = 1; at < text->size(); ++line) {
        std::size_t end = text->find('\n', at);
        // A last line without a newline is still read; at then becomes one past the size and ends
        // the loop.
        if (end == std::string::npos) end = text->size();
        const std::string_view row = std::string_view(*text).substr(at, end - at);
        at = end + 1;
        if (row.find_first_not_of(" \t\r") == std::string_view::npos) continue;
        auto version = json::from_text<Version>(row);
        // A single bad line fails the whole read. Skipping it would make the next commit write an
        // index without that version, and trimming would then drop its objects.
        if (!version) return platform::Err(fmt::format("{} line {}: {}", kHistoryIndexName, line, version.message()));
        for (const auto& [name, id] : version->entries)
            if (!valid_object_id(id))
                return platform::Err(fmt::format("{} line {}: bad object id \"{}\"", kHistoryIndexName, line, id));
        out.push_back(std::move(*version));
    }
    return out;
}

namespace {

// The package of `version`: each entry's object from the store, unless
// `known` has its bytes (by object id; they live until the package is
// made).
platform::Result<std::string> version_package(const fs::path& store, const Version& version,
                                              const std::optional<CredentialKey>& key,
                                              const std::unordered_map<std::string, std::string_view>& known) {
    // A lone entry is itself the whole package, so it is returned without an archive around it,
    // and known is not looked at.
    if (version.entries.size() == 1) return read_object(store, version.entries[0].second, key);
    xlsx::ZipWriter zip;
    for (const auto& [name, object] : version.entries) {
        platform::Result<void> added;
        if (auto it = known.find(object); it != known.end()) {
            // Takes a view of the caller's bytes, while the other branch moves the bytes it has
            // read into the archive, as they would be gone before finish(). Both store them
            // uncompressed, since the reader would only have to inflate them again.
            added = zip.add_view(name, it->second, xlsx::ZipMethod::Store, xlsx::DosTime{});
        } else {
            auto bytes = read_object(store, object, key);
            if (!bytes) return platform::Err(bytes.message());
            added = zip.add(name, std::move(*bytes), xlsx::ZipMethod::Store, xlsx::DosTime{});
        }
        if (!added) return platform::Err(added.message());
    }
    return zip.finish();
}

}  // namespace

platform::Result<std::string> load_version_package(const fs::path& store, std::uint64_t id,
                                                   const std::optional<CredentialKey>& key) {
    auto index = read_index(store);
    if (!index) return platform::Err(index.message());
    const Version* version = nullptr;
    // Has no early exit, so of two lines with the same id the later one counts.
    for (const Version& v : *index)
        if (v.id == id) version = &v;
    if (!version) return platform::Err(fmt::format("version {} is not in the history", id));
    return version_package(store, *version, key, {});
}

platform::Result<Project> load_version_over(const fs::path& store, const Version& version,
                                            const std::vector<std::pair<std::string, std::string>>& entries,
                                            const std::vector<std::pair<std::string, std::string>>& objects,
                                            const std::optional<CredentialKey>& key) {
    std::unordered_map<std::string, std::string_view> known;
    // Pairs the bytes of entry i with object id i, so both lists must have the same order, as
    // entry_objects gives them. Objects that the old version shares with the new package are then
    // taken from memory; only the others are read from disk, and need not exist there otherwise.
    for (std::size_t i = 0; i < entries.size() && i < objects.size(); ++i) known.emplace(objects[i].second, entries[i].second);
    auto package = version_package(store, version, key, known);
    if (!package) return platform::Err(package.message());
    return xlsx_read(*package, "version.vantor");
}

platform::Result<Project> load_version(const fs::path& store, std::uint64_t id, const std::optional<CredentialKey>& key) {
    auto package = load_version_package(store, id, key);
    if (!package) return platform::Err(package.message());
    return xlsx_read(*package, "version.vantor");
}

// ---- differences

DiffCounts ProjectDiff::counts() const {
    DiffCounts c;
    // Added and removed sheets count as sheets only, and their cells add nothing. The data flag
    // counts once per sheet however much of its data changed.
    for (const SheetDiff& s : sheets) {
        switch (s.kind) {
            case SheetDiff::Kind::Added: ++c.sheets_added; break;
            case SheetDiff::Kind::Removed: ++c.sheets_removed; break;
            case SheetDiff::Kind::Changed:
                c.cells += s.changed_cells;
                c.formulas += s.formulas;
                c.restyled += s.restyled;
                c.plots += s.plots;
                if (s.data_changed) ++c.data_sheets_changed;
                break;
        }
    }
    return c;
}

ProjectDiff diff_snapshots(const Project& before, const Project& after) {
    ProjectDiff diff;
    const auto a = sheets_by_name(before);
    const auto b = sheets_by_name(after);
    // Removed sheets come first, then changed and added ones in the order of their names, as the
    // map gives them.
    for (const auto& [name, sheet] : a)
        if (!b.contains(name)) diff.sheets.push_back({SheetDiff::Kind::Removed, name});
    for (const auto& [name, sheet] : b) {
        auto old = a.find(name);
        if (old == a.end()) {
            diff.sheets.push_back({SheetDiff::Kind::Added, name});
            continue;
        }
        const ProjectSheet& x = *old->second;
        const ProjectSheet& y = *sheet;
        SheetDiff d{SheetDiff::Kind::Changed, name};
        diff_cells(x, y, d);
        d.restyled = restyled_cells(x, y);
        d.plots = changed_plots(x, y);
        // Renamed or added columns count as a change of the data and not of cells, since the
        // column names are not part of the rows.
        d.data_changed = x.column_names != y.column_names || x.parquet_data != y.parquet_data;
        const bool rest = !(rest_of(x) == rest_of(y));
        // A sheet that differs only in its settings is listed too, with all counts 0. That keeps
        // the difference from being empty, although its summary says "no changes".
        if (d.changed_cells || d.restyled || d.plots || d.data_changed || rest) diff.sheets.push_back(std::move(d));
    }
    diff.other_difference = !(rest_of(before) == rest_of(after));
    return diff;
}

std::string diff_summary(const DiffCounts& c) {
    std::vector<std::string> parts;
    // A count of 0 leaves its part out, and only 1 takes the singular. "restyled" has no plural
    // and is written without this helper.
    auto counted = [&](std::uint32_t n, std::string_view one, std::string_view many) {
        if (n) parts.push_back(fmt::format("{} {}", n, n == 1 ? one : many));
    };
    counted(c.cells, "cell", "cells");
    counted(c.formulas, "formula", "formulas");
    if (c.restyled) parts.push_back(fmt::format("{} restyled", c.restyled));
    counted(c.plots, "plot", "plots");
    if (c.sheets_added) parts.push_back(fmt::format("+{} sheet{}", c.sheets_added, c.sheets_added == 1 ? "" : "s"));
    if (c.sheets_removed) parts.push_back(fmt::format("-{} sheet{}", c.sheets_removed, c.sheets_removed == 1 ? "" : "s"));
    if (c.data_sheets_changed) parts.push_back("data updated");
    if (parts.empty()) return "no changes";
    return fmt::format("{}", fmt::join(parts, ", "));
}

// ---- writing

platform::Result<std::vector<std::pair<std::string, std::string>>> package_entries(std::string_view package) {
    auto zip = xlsx::ZipReader::open(package);
    if (!zip) return platform::Err(zip.message());
    std::vector<std::pair<std::string, std::string>> out;
    out.reserve((*zip)->entry_count());
    // Keeps the archive's own order. commit_version_entries relies on it when it takes entry i of
    // the saved package for entry i of this list.
    for (std::size_t i = 0; i < (*zip)->entry_count(); ++i) {
        auto name = (*zip)->entry_name(i);
        if (!name) return platform::Err(name.message());
        auto bytes = (*zip)->read(i);
        if (!bytes) return platform::Err(bytes.message());
        out.emplace_back(std::move(*name), std::move(*bytes));
    }
    return out;
}

platform::Result<std::vector<std::pair<std::string, std::string>>> project_package_entries(const Project& project) {
    // Writes the package in memory and unpacks it at once, so a version gets the same parts as a
    // saved file.
    auto package = xlsx_write(project);
    if (!package) return platform::Err(package.message());
    return package_entries(*package);
}

// Keeps order and length of the entries, which load_version_over and same_content need to match
// both lists by position.
std::vector<std::pair<std::string, std::string>> entry_objects(
    const std::vector<std::pair<std::string, std::string>>& entries, const std::optional<CredentialKey>& key) {
    std::vector<std::pair<std::string, std::string>> out;
    out.reserve(entries.size());
    for (const auto& [name, bytes] : entries) out.emplace_back(name, object_id(bytes, key));
    return out;
}

// Tells whether a save would only repeat `version`. Equal ids settle most entries without reading
// anything. Whatever cannot be compared counts as different, so a doubt costs an extra version and
// not a lost change. Under another key all ids differ, and the answer is false.
bool same_content(const fs::path& store, const Version& version,
                  const std::vector<std::pair<std::string, std::string>>& entries,
                  const std::vector<std::pair<std::string, std::string>>& objects,
                  const std::optional<CredentialKey>& key) {
    static constexpr std::string_view kMetadata = "customXml/metadata.json";
    // The document properties hold the writer's clock and nothing else of
    // the project that the metadata does not hold as well.
    static constexpr std::string_view kCoreProperties = "docProps/core.xml";
    if (version.entries.size() != objects.size()) return false;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (version.entries[i].first != objects[i].first) return false;
        if (version.entries[i].second == objects[i].second || objects[i].first == kCoreProperties) continue;
        // Any other part with a new id is a real change. Only the metadata is opened, because its
        // stamps alone can change its digest.
        if (objects[i].first != kMetadata) return false;
        auto stored = read_object(store, version.entries[i].second, key);
        if (!stored) return false;
        // Compared as parsed values after the stamps are gone: two saves a minute apart with the
        // same settings are equal here although their bytes and ids differ.
        auto a = json::parse(*stored);
        auto b = json::parse(entries[i].second);
        if (!a || !b || !a->is_object() || !b->is_object()) return false;
        // The window stamps both times with the save's own clock.
        for (std::string_view stamp : {"created_at", "updated_at"}) {
            a->as_object().erase(stamp);
            b->as_object().erase(stamp);
        }
        if (!(*a == *b)) return false;
    }
    return true;
}

platform::Result<std::uint64_t> commit_version_entries(const fs::path& store,
                                                       const std::vector<std::pair<std::string, std::string>>& entries,
                                                       const std::string& message,
                                                       const std::optional<std::string>& author,
                                                       const std::optional<CredentialKey>& key,
                                                       std::string_view packed_from) {
    std::unique_ptr<xlsx::ZipReader> packed;
    if (!packed_from.empty()) {
        auto opened = xlsx::ZipReader::open(packed_from);
        if (!opened) return platform::Err(fmt::format("reading the saved package: {}", opened.message()));
        // Only the number of entries is checked. The caller must pass the very package the entries
        // were read from, in the same order: write_object copies the compressed entry i under the
        // digest of entries[i], and a mix-up would show only later, when read_object calls the
        // object damaged.
        if ((*opened)->entry_count() != entries.size())
            return platform::Err("reading the saved package: its entries are not the version's");
        packed = std::move(*opened);
    }
    auto index = read_index(store);
    std::vector<Version> versions;
    // An index that does not read is moved aside and the history starts again from nothing. If the
    // move fails the commit stops, because the write below would replace the only copy of it.
    if (index) {
        versions = std::move(*index);
    } else if (auto kept = keep_unreadable_index(store, index.message()); !kept) {
        return platform::Err(kept.message());
    }
    Version v;
    // Counts on from the last line, not from the number of lines: after a trim to versions 2 to
    // 201 the next one is 202. Trimming takes from the front, so ids are not used twice within one
    // index.
    v.id = versions.empty() ? 1 : versions.back().id + 1;
    if (!versions.empty()) v.parent = versions.back().id;
    v.created_at = history_timestamp(std::chrono::system_clock::now());
    v.author = author;
    v.message = message;
    v.entries.reserve(entries.size());
    // All objects go to disk before the index names them. If one fails the commit returns with the
    // index unchanged; the objects already written belong to no version, and a later trim can
    // remove them.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& [name, bytes] = entries[i];
        std::string id = object_id(bytes, key);
        if (auto written = write_object(store, bytes, key, id, packed.get(), i); !written)
            return platform::Err(fmt::format("writing object {}: {}", id, written.message()));
        // The id is moved only here, after the write and its error message have used it.
        v.entries.emplace_back(name, std::move(id));
    }
    versions.push_back(std::move(v));
    // The version exists from this write on. Until then readers see the old list.
    if (auto written = write_index(store, versions); !written) return platform::Err(written.message());
    // v was moved into the list, so the id is read from there.
    return versions.back().id;
}

platform::Result<std::uint64_t> commit_version(const fs::path& store, const Project& project, const std::string& message,
                                               const std::optional<std::string>& author,
                                               const std::optional<CredentialKey>& key) {
    // No saved package is passed on from here, so each object is compressed anew from its plain
    // bytes.
    auto entries = project_package_entries(project);
    if (!entries) return platform::Err(entries.message());
    return commit_version_entries(store, *entries, message, author, key);
}

namespace {

// The object ids an index kept aside names, its lines read or not: every
// quoted run of 64 lower-case hex digits. Those versions were kept so that
// they can still be rebuilt, so their objects stay.
void add_ids_of_kept_index(const fs::path& file, std::set<std::string>& used) {
    auto text = read_bytes(file);
    if (!text) return;
    const std::string_view t = *text;
    // An id needs 64 digits and a closing quote after the opening one, so the quote at position at
    // + 65 must still lie inside the text. The search goes on from the next quote whatever was
    // found, because in a damaged line there is no telling opening quotes from closing ones.
    for (std::size_t at = t.find('"'); at != std::string_view::npos && at + 65 < t.size(); at = t.find('"', at + 1)) {
        const std::string_view id = t.substr(at + 1, 64);
        if (t[at + 65] == '"' && valid_object_id(id)) used.emplace(id);
    }
}

}  // namespace

platform::Result<void> compact_index(const fs::path& store, std::size_t keep) {
    auto index = read_index(store);
    if (!index) return platform::Err(index.message());
    // With no more than `keep` versions nothing is touched, and objects without a version stay
    // until a trim that has something to remove.
    if (index->size() <= keep) return {};
    // The newest versions stand at the end. The oldest one kept still names its parent, which is
    // no longer in the index.
    std::vector<Version> kept(index->end() - static_cast<std::ptrdiff_t>(keep), index->end());
    // The shorter index has to be in place before any object goes. The other way round, a stop in
    // between would leave versions listed whose objects are gone.
    if (auto written = write_index(store, kept); !written) return platform::Err(written.message());
    // Objects are shared between versions, so the ids still in use are gathered from all kept
    // versions; an object goes only when none of them names it.
    std::set<std::string> used;
    for (const Version& v : kept)
        for (const auto& [name, id] : v.entries) used.insert(id);
    std::error_code listed;
    // Matches every kept-aside index, also those with a number at the end. If the folder cannot be
    // listed the function returns before it removes anything, since ids from such a file might be
    // missing from the set.
    for (fs::directory_iterator it(store, listed), end; !listed && it != end; it.increment(listed))
        if (it->path().filename().string().starts_with(kHistoryBadIndexName)) add_ids_of_kept_index(it->path(), used);
    if (listed) return platform::Err(fmt::format("cannot list {}: {}", store.string(), listed.message()));
    std::error_code ec;
    for (fs::directory_iterator it(store / "objects", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Files whose name is not an object id are left alone.
        if (!valid_object_id(name) || used.contains(name)) continue;
        std::error_code rm;
        fs::remove(it->path(), rm);
        if (rm) return platform::Err(fmt::format("cannot remove object {}: {}", name, rm.message()));
    }
    // A listing that breaks off ends the loop just as its end does, so the error is looked at once
    // more here.
    if (ec) return platform::Err(fmt::format("cannot list the objects: {}", ec.message()));
    return {};
}

}  // namespace projectdef
