// The window-free rules of opening and saving projects.
#include "src/project/project_actions.h"

#include <sys/stat.h>

#include <array>
#include <fstream>
#include <iterator>

#include "formula-vm/text.h"
#include "platform/core/ascii.h"
#include "platform/core/utf8.h"
#include "platform/ole2/cfb.h"
#include "platform/xlsx/zip_archive.h"
#include "projectdef/encrypt/ooxml.h"
#include "projectdef/open.h"

namespace vantorix {

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileStamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_size),
                     static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int64_t>(st.st_mtim.tv_nsec)};
}

// "a.b.xlsx" gives "xlsx" and ".xlsx" gives none, while "a." gives an empty extension rather than
// none. The case is left as it is, so callers that want "XLSX" to match must fold it themselves.
std::optional<std::string> project_path_extension(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    std::string ext = name.substr(dot + 1);
    if (!platform::utf8_valid(ext)) return std::nullopt;
    return ext;
}

bool is_foreign_workbook(const std::filesystem::path& path) {
    const std::string ext = project_path_extension(path).value_or("");
    return ext == "xls" || ext == "xlsx" || ext == "xlsb" || ext == "ods" || ext == "csv" || ext == "tsv";
}

// Folds the case first, unlike is_foreign_workbook: "OLD.XLS" counts here but not there.
bool is_read_only_workbook(const std::filesystem::path& path) {
    std::string ext = project_path_extension(path).value_or("");
    ext = vm::unicode_lower(ext);
    return ext == "xls" || ext == "xlsb" || ext == "ods";
}

// Names that do not fit are skipped, not treated as errors: "Paper 3", "Paper +7" and "Paper 9b"
// give 8, because the last one has a letter after its digits.
uint64_t paper_counter_from_names(const std::vector<std::string>& names) {
    std::optional<uint64_t> best;
    for (const std::string& name : names) {
        if (name.size() < 6 || name.compare(0, 6, "Paper ") != 0) continue;
        std::string_view rest = std::string_view(name).substr(6);
        if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
        if (rest.empty()) continue;
        uint64_t n = 0;
        bool ok = true;
        for (char c : rest) {
            if (c < '0' || c > '9') {
                ok = false;
                break;
            }
            const uint64_t digit = static_cast<uint64_t>(c - '0');
            // Tests before multiplying, since unsigned overflow would wrap silently to a small
            // number. With n = 1844674407370955161, a digit of 5 just reaches UINT64_MAX and
            // passes, while 6 is refused and the whole name is skipped.
            if (n > (UINT64_MAX - digit) / 10) {
                ok = false;
                break;
            }
            n = n * 10 + digit;
        }
        if (ok && (!best || n > *best)) best = n;
    }
    // The largest N plus one; N = UINT64_MAX leaves nothing above it.
    if (!best) return 1;
    return *best == UINT64_MAX ? *best : *best + 1;
}

std::string unkept_features_list(const UnkeptFeatures& f) {
    std::vector<std::string> items;
    auto count = [&](uint64_t n, const char* noun) {
        if (n == 0) return;
        items.push_back(n == 1 ? std::string("1 ") + noun : std::to_string(n) + " " + noun + "s");
    };
    count(f.charts, "chart");
    count(f.images, "image");
    count(f.drawings, "drawing");
    count(f.threaded_comments, "threaded comment part");
    if (f.has_vba) items.push_back("VBA macros");
    count(f.external_links, "external workbook link");
    // Written out here because the plural falls inside the phrase, where `count` can only add an
    // "s" at the end: "2 pivot aggregations read as sum". The formulas below are the same case,
    // and they come last in the list.
    if (f.pivot_aggregations_as_sum != 0) {
        items.push_back(std::to_string(f.pivot_aggregations_as_sum) +
                        (f.pivot_aggregations_as_sum == 1 ? " pivot aggregation" : " pivot aggregations") +
                        " read as sum");
    }
    if (f.formulas_kept_as_values != 0)
        items.push_back(std::to_string(f.formulas_kept_as_values) +
                        (f.formulas_kept_as_values == 1 ? " formula" : " formulas") + " (kept as values)");
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += items[i];
    }
    return out;
}

namespace {

constexpr std::array<unsigned char, 8> kCompoundSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The cast matters: where char is signed, a byte such as 0xD0 would be negative and never equal
// the table's value.
bool is_compound(std::string_view bytes) {
    if (bytes.size() < kCompoundSignature.size()) return false;
    for (size_t i = 0; i < kCompoundSignature.size(); ++i)
        if (static_cast<unsigned char>(bytes[i]) != kCompoundSignature[i]) return false;
    return true;
}

// None means that the file could not be opened or the stream went bad. An empty file gives an
// empty string.
std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// Bytes that do not open as a zip archive give all zeros, so callers may pass a legacy compound
// workbook without checking. Entries whose name cannot be read are left out of the counts.
UnkeptFeatures scan_package(std::string_view package) {
    auto zip = xlsx::ZipReader::open(package);
    if (!zip) return {};
    std::vector<std::string> names;
    const size_t n = (*zip)->entry_count();
    names.reserve(n);
    for (size_t i = 0; i < n; ++i)
        if (auto name = (*zip)->entry_name(i)) names.push_back(std::move(*name));
    return classify_workbook_entries(names);
}

}  // namespace

// Decides from the first 8 bytes where it can, and reads the whole file only for a workbook
// extension with the compound signature. A normal xlsx is a zip archive, so it fails that test and
// is reported as not encrypted without a full read.
bool probe_encrypted_file(const std::filesystem::path& path, std::string_view extension) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    char head[8] = {};
    in.read(head, sizeof head);
    // A file shorter than 8 bytes makes the read fail but still sets gcount, and the tests below
    // rely on that count instead of the stream's state.
    const size_t got = static_cast<size_t>(in.gcount());
    const std::string_view bytes(head, got);
    // The extensions whose compound files the open decrypts (projectdef's
    // open), in any ASCII case: a protected one it is not asked for could
    // never be opened.
    const std::string ext = platform::ascii_lowercase(extension);
    if ((ext == "xls" || ext == "xlsx" || ext == "xlsb" || ext == "ods") && got == 8 && is_compound(bytes)) {
        // A legacy workbook is a compound file too: one with its workbook
        // stream and no encrypted package goes to the reader unasked.
        auto whole = read_whole_file(path);
        // Once the signature has matched, doubt counts as encrypted: a failed second read or a
        // compound file that cannot be parsed returns true.
        if (!whole) return true;
        auto cfb = platform::ole2::CfbReader::open(*whole);
        if (!cfb) return true;
        const bool legacy = cfb->has_stream("Workbook") || cfb->has_stream("Book");
        // With only a "Workbook" or "Book" stream the result is false. With "EncryptedPackage" as
        // well it is true, and with none of these streams it is also true.
        return !legacy || cfb->has_stream("EncryptedPackage");
    }
    // A sealed project in any ASCII case of its extension, as Save As writes one.
    if (ext == "vantor" && got >= 5) return bytes.substr(0, 4) == "ZRBX" && head[4] == 1;
    return false;
}

// Each entry counts at most once, under the first rule that fits. "xl/charts/chart1.xml" is a
// chart, while "xl/charts/style1.xml" and "xl/drawings/_rels/drawing1.xml.rels" match nothing. The
// pivot and formula counts stay 0, as entry names cannot show them; read_project_file fills them
// in.
UnkeptFeatures classify_workbook_entries(const std::vector<std::string>& names) {
    UnkeptFeatures f;
    for (const std::string& name : names) {
        if (starts_with(name, "xl/charts/chart") && ends_with(name, ".xml")) ++f.charts;
        else if (starts_with(name, "xl/media/")) ++f.images;
        else if (starts_with(name, "xl/drawings/drawing") && ends_with(name, ".xml")) ++f.drawings;
        else if (starts_with(name, "xl/threadedComments/")) ++f.threaded_comments;
        else if (starts_with(name, "xl/externalLinks/externalLink") && ends_with(name, ".xml")) ++f.external_links;
        else if (name == "xl/vbaProject.bin") f.has_vba = true;
    }
    return f;
}

// Other extensions return before the file is read. This takes no password, so an encrypted
// workbook, being no zip archive, gives zeros; read_project_file scans the decrypted package
// instead.
UnkeptFeatures scan_workbook_features(const std::filesystem::path& path) {
    const std::string ext = platform::ascii_lowercase(project_path_extension(path).value_or(""));
    if (ext != "xls" && ext != "xlsx") return {};
    auto bytes = read_whole_file(path);
    if (!bytes) return {};
    return scan_package(*bytes);
}

// "Budget.xlsx" becomes "Budget.vantor", "Q1" becomes "Q1.vantor", and "Budget.VANTOR" keeps its
// spelling. Only the last extension is replaced, so "a.b.csv" becomes "a.b.vantor". A dot at the
// start is part of the name: ".plan" becomes ".plan.vantor".
std::filesystem::path save_as_target(const std::filesystem::path& chosen) {
    std::filesystem::path out = chosen;
    const std::string name = chosen.filename().string();
    const size_t dot = name.rfind('.');
    const bool has_ext = !name.empty() && name != ".." && dot != std::string::npos && dot != 0;
    if (has_ext) {
        std::string ext = name.substr(dot + 1);
        for (char& c : ext)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (ext == "vantor") return out;
        out.replace_filename(name.substr(0, dot) + ".vantor");
        return out;
    }
    out.replace_filename(name + ".vantor");
    return out;
}

// Only the last extension is cut: "a.b.vantor" gives "a.b". A name whose only dot comes first is
// taken whole, so ".plan" stays ".plan".
std::optional<std::string> save_as_project_name(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    const size_t dot = name.rfind('.');
    std::string stem = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
    if (stem.empty() || !platform::utf8_valid(stem)) return std::nullopt;
    return stem;
}

// Resource is the fallback, so a file without an extension or with an unknown one is taken as a
// resource rather than refused.
DroppedFileKind dropped_file_kind(const std::filesystem::path& path) {
    std::string ext = project_path_extension(path).value_or("");
    ext = vm::unicode_lower(ext);
    if (ext == "xlsx" || ext == "xls" || ext == "xlsb" || ext == "ods" || ext == "vantor") return DroppedFileKind::Project;
    if (ext == "csv") return DroppedFileKind::CsvImport;
    if (ext == "json" || ext == "jsonl" || ext == "ndjson" || ext == "parquet") return DroppedFileKind::DataTab;
    return DroppedFileKind::Resource;
}

// Opens the project first and gathers the unkept features only if that succeeded. On failure the
// outcome carries the error, the stamp and the generation, while `path` and `password` stay unset.
ReadOutcome read_project_file(std::filesystem::path path, std::optional<SecretText> password, uint64_t generation,
                              xlsx::ReadLimits limits) {
    ReadOutcome out;
    out.generation = generation;
    // Taken first: a file replaced during the read counts as changed since.
    out.stamp = file_stamp(path);
    // project_open takes a plain string, so the secret is copied for the call and wiped right
    // after it, before the failure return, so that neither outcome skips the wipe.
    std::optional<std::string> pw;
    if (password) pw = password->view();
    out.project = projectdef::project_open(path.string(), pw, std::move(limits));
    if (pw) SecretText::wipe(*pw);
    if (!out.project) return out;
    const std::string ext = platform::ascii_lowercase(project_path_extension(path).value_or(""));
    if (ext == "xls" || ext == "xlsx") {
        // The scan reads the package itself: an encrypted workbook is
        // decrypted again with the password that opened it.
        if (auto bytes = read_whole_file(path)) {
            // A compound file read without a password takes the other branch, where the scan finds
            // no zip archive and leaves the counts at 0. If decryption fails here the counts also
            // stay 0, and the project that was read is still returned.
            if (is_compound(*bytes) && password) {
                auto plain = projectdef::ooxml_decrypt(*bytes, password->view());
                if (plain) {
                    out.unkept = scan_package(*plain);
                    // The decrypted package is the workbook's plain content, so it is overwritten
                    // as soon as the scan has its counts.
                    SecretText::wipe(*plain);
                }
            } else {
                out.unkept = scan_package(*bytes);
            }
        }
    }
    // Any package: a project file whose metadata lost its pivots reads the
    // workbook's own.
    out.unkept.pivot_aggregations_as_sum = out.project->pivot_aggregations_read_as_sum;
    out.unkept.formulas_kept_as_values = out.project->formulas_kept_as_values;
    // Moved only now, since the second read and the decryption above still need both the path and
    // the password.
    out.path = std::move(path);
    out.password = std::move(password);
    return out;
}

}  // namespace vantorix
