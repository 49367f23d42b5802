// Opening data files as sheet tabs: the open-file flow, the CSV import
// dialog's Load, and the loading tab filled (or removed, with the loader's
// message in the Errors tab) when its background load ends.
#include "src/query/data_files.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <system_error>

#include "configs/config_global.h"
#include "datatable/dataset/csv_import.h"
#include "datatable/dataset/dataset.h"
#include "platform/core/log.h"
#include "platform/core/utf8.h"
#include "src/app/app_state.h"

namespace vantorix {

namespace {

constexpr const char* kDataFilesLog = "vantorix::data_files";
constexpr size_t kSampleBytes = 256 * 1024;
constexpr size_t kSampleLines = 20;

// The last component's name, when it is a normal file name.
std::optional<std::string> file_name_of(const std::filesystem::path& path) {
    std::string name = path.filename().native();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return name;
}

bool parses_as_number(std::string_view field) {
    while (!field.empty() && std::isspace(static_cast<unsigned char>(field.front()))) field.remove_prefix(1);
    while (!field.empty() && std::isspace(static_cast<unsigned char>(field.back()))) field.remove_suffix(1);
    if (field.empty()) return false;
    std::string text(field);
    char* end = nullptr;
    (void)std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

size_t numeric_fields(std::string_view line, std::string_view delimiter) {
    size_t n = 0;
    for (size_t start = 0;;) {
        const size_t at = line.find(delimiter, start);
        n += parses_as_number(line.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return n;
        start = at + delimiter.size();
    }
}

// A tab of the loading sheet, looked up again after the await: panes and
// tab positions may have changed meanwhile, and a split or a duplicate made
// while it loaded shows the same sheet.
std::optional<std::pair<size_t, size_t>> find_tab(const Workspace& ws, const SheetHandle& sheet) {
    for (size_t p = 0; p < ws.panes.size(); ++p)
        for (size_t i = 0; i < ws.panes[p].tabs.size(); ++i)
            if (const SheetHandle* s = ws.panes[p].tabs[i].sheet(); s && *s == sheet) return std::make_pair(p, i);
    return std::nullopt;
}

// One road for both loads once the data set (or its error) is back.
void finish_data_load(VantorApp& a, const SheetHandle& sheet, uint64_t tab_id,
                      platform::Result<datatable::Dataset> loaded, ui::Context<VantorApp>& cx) {
    // A mirror made by Split Right shares the id: every tab of the load
    // leaves its loading state.
    // Every tab of the sheet leaves its loading state: the one the load made,
    // a split or a duplicate of it, and one closed with "Close" meanwhile,
    // which is still the project's and reopens with what was loaded.
    const auto shows = [&](const Tab& tab) { return tab.id == tab_id || (tab.sheet() && *tab.sheet() == sheet); };
    // A sheet no tab holds any more (its tab removed, or its project
    // replaced by one opened or started while the file loaded, whose tabs
    // count their ids afresh, so that one may carry the loading tab's): the
    // load touches no tab and leaves the unsaved mark alone. The sheet
    // object still takes the rows; a failure is still told.
    bool held = false;
    const auto holds = [&](const Tab& tab) { held = held || (tab.sheet() && *tab.sheet() == sheet); };
    for (const Pane& pane : a.workspace.panes) std::for_each(pane.tabs.begin(), pane.tabs.end(), holds);
    std::for_each(a.workspace.closed_tabs.begin(), a.workspace.closed_tabs.end(), holds);
    if (!held) {
        VX_LOG_DEBUG(kDataFilesLog, "[finish_data_load] no tab holds the sheet of tab {} any more", tab_id);
        if (loaded) {
            auto rows = std::make_shared<datatable::Dataset>(std::move(loaded).value());
            sheet.update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) { t.load_dataset(std::move(rows)); });
        } else {
            a.show_error(loaded.message(), cx);
        }
        cx.notify();
        return;
    }
    for (Pane& pane : a.workspace.panes)
        for (Tab& tab : pane.tabs)
            if (shows(tab)) tab.loading = false;
    for (Tab& tab : a.workspace.closed_tabs)
        if (shows(tab)) tab.loading = false;
    if (!loaded) {
        while (auto at = find_tab(a.workspace, sheet)) a.close_tab(at->first, at->second, cx);
        // A failed load leaves no tab behind, a closed one included: an
        // empty sheet under the file's name would be saved as if it held it.
        if (std::erase_if(a.workspace.closed_tabs, shows) != 0) {
            a.project.dirty = true;
            a.rebuild_sheet_registries(false, cx);
            a.refresh_file_tree(cx);
        }
        a.show_error(loaded.message(), cx);
        cx.notify();
        return;
    }
    auto shared = std::make_shared<datatable::Dataset>(std::move(loaded).value());
    sheet.update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
        t.load_dataset(std::move(shared));
        t.view.cursor = datatable::Cell{0, 0};
        t.view.selection_anchor.reset();
        scx.notify();
    });
    // The loaded file is what the sheet holds, not an edit of it; the tab
    // itself is new to the project, which has changed.
    a.project.saved_change_counters[sheet.id()] = sheet.read().save_mark();
    a.project.dirty = true;
    a.refresh_file_tree(cx);
    a.focus_active_sheet = true;
    cx.notify();
}

// The background load and then its outcome in the window; a window closed
// meanwhile drops the outcome.
using LoadJob = std::function<platform::Result<datatable::Dataset>()>;
ui::Task<void> finish_load_task(WeakApp self, ui::App& app, SheetHandle sheet, uint64_t tab_id, LoadJob load) {
    platform::Result<datatable::Dataset> loaded = co_await app.background().spawn(std::move(load));
    self.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
        finish_data_load(a, sheet, tab_id, std::move(loaded), cx);
    });
}

uint64_t configured_threshold(ui::App& app) {
    if (app.has_global<configs::Config>()) return configs::current_config(app).spreadsheet_threshold;
    return configs::Config::defaults().spreadsheet_threshold;
}

}  // namespace

std::optional<std::string> file_extension_text(const std::filesystem::path& path) {
    std::optional<std::string> name = file_name_of(path);
    if (!name) return std::nullopt;
    const size_t dot = name->rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    std::string ext = name->substr(dot + 1);
    if (!platform::utf8_valid(ext)) return std::nullopt;
    return ext;
}

std::string data_file_stem(const std::filesystem::path& path) {
    std::optional<std::string> name = file_name_of(path);
    if (!name) return "data";
    const size_t dot = name->rfind('.');
    std::string stem = dot == std::string::npos || dot == 0 ? *name : name->substr(0, dot);
    if (stem.empty() || !platform::utf8_valid(stem)) return "data";
    return stem;
}

OpenFileKind open_file_kind(const std::filesystem::path& path) {
    const std::string ext = file_extension_text(path).value_or("");
    if (ext == "csv" || ext == "tsv") return OpenFileKind::CsvImport;
    if (ext == "json" || ext == "jsonl" || ext == "ndjson" || ext == "parquet") return OpenFileKind::DataTab;
    if (ext == "vantor" || ext == "xlsx" || ext == "xls" || ext == "xlsb" || ext == "ods") return OpenFileKind::Project;
    return OpenFileKind::Unsupported;
}

CsvGuess guess_csv_layout_of(std::string_view sample) {
    std::vector<std::string_view> lines;
    for (size_t start = 0; start < sample.size() && lines.size() < kSampleLines;) {
        size_t end = sample.find('\n', start);
        const size_t next = end == std::string_view::npos ? sample.size() : end + 1;
        if (end == std::string_view::npos) end = sample.size();
        std::string_view line = sample.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = next;
    }
    CsvGuess guess;
    if (lines.empty()) return guess;
    float best = -1.0f;
    for (char c : {',', '\t', '|', ';'}) {
        std::vector<float> counts;
        float total = 0;
        for (std::string_view line : lines) {
            const float n = static_cast<float>(std::count(line.begin(), line.end(), c));
            counts.push_back(n);
            total += n;
        }
        if (total == 0) continue;
        const float n = static_cast<float>(lines.size());
        const float mean = total / n;
        float spread = 0;
        for (float k : counts) spread += (k - mean) * (k - mean);
        const float score = mean - 0.5f * std::sqrt(spread / n);
        if (score > best) {
            best = score;
            guess.delimiter = static_cast<char32_t>(c);
        }
    }
    if (lines.size() >= 2 && !lines[1].empty()) {
        const std::string delim(1, static_cast<char>(guess.delimiter));
        guess.header = numeric_fields(lines[0], delim) < numeric_fields(lines[1], delim);
    }
    return guess;
}

CsvGuess guess_csv_layout(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string sample(kSampleBytes, '\0');
    in.read(sample.data(), static_cast<std::streamsize>(sample.size()));
    sample.resize(static_cast<size_t>(in.gcount()));
    // A UTF-16 file (told by its byte order mark) is guessed on its text,
    // as the load reads it.
    if (sample.starts_with("\xFF\xFE") || sample.starts_with("\xFE\xFF")) {
        std::string text;
        platform::append_utf16_as_utf8(text, std::string_view(sample).substr(2), sample[0] == '\xFE', false);
        return guess_csv_layout_of(text);
    }
    return guess_csv_layout_of(sample);
}

std::string delimiter_label(char32_t delimiter) {
    switch (delimiter) {
        case U',': return "Comma";
        case U'\t': return "Tab";
        case U'|': return "Pipe";
        case U';': return "Semicolon";
        default: break;
    }
    std::string out = "\"";
    platform::append_utf8(out, delimiter);
    out += "\"";
    return out;
}

// ---- VantorApp

void VantorApp::open_file_at_path(std::filesystem::path path, ui::Context<VantorApp>& cx) {
    const OpenFileKind kind = open_file_kind(path);
    // A data file that is not there is said so at once, before any import
    // dialog asks how to read it.
    if (kind == OpenFileKind::CsvImport || kind == OpenFileKind::DataTab) {
        std::error_code ec;
        const bool present = std::filesystem::is_regular_file(path, ec);
        if (!present) {
            const std::string why = ec && ec != std::errc::no_such_file_or_directory ? ec.message()
                                    : std::filesystem::exists(path, ec)              ? "not a regular file"
                                                                                     : "No such file or directory";
            notify(NotificationKind::Error, "Failed to open file: " + datatable::path_to_utf8(path) + ": " + why,
                   std::nullopt, cx);
            return;
        }
    }
    switch (kind) {
        case OpenFileKind::CsvImport: prepare_csv_import(std::move(path), cx); return;
        case OpenFileKind::DataTab: open_data_tab(std::move(path), cx); return;
        case OpenFileKind::Project:
        case OpenFileKind::Unsupported: break;
    }
    // Anything else is a project or workbook: an encrypted one asks for its
    // password first.
    const std::string ext = file_extension_text(path).value_or("");
    // Whether the project had unsaved work as the open was asked for: what
    // is done while the file is probed and read is asked about before it
    // goes.
    const bool clean = !has_unsaved_changes(cx.app());
    auto probe = cx.background().spawn([path, ext] { return probe_encrypted_file(path, ext); });
    cx.spawn([probe = std::move(probe), path = std::move(path), clean](WeakApp self, ui::App& app) mutable -> ui::Task<void> {
        const bool encrypted = co_await std::move(probe);
        self.update(app, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
            if (encrypted) {
                s.dialogs.decrypt_prompt = DecryptPrompt{path, std::nullopt, ui::Subscription()};
                scx.notify();
                return;
            }
            s.open_project_at_path(path, std::nullopt, scx, clean);
        });
    }).detach();
}

void VantorApp::prepare_csv_import(std::filesystem::path path, ui::Context<VantorApp>& cx) {
    const CsvGuess guess = guess_csv_layout(path);
    PendingCsvImport pending;
    pending.default_name = data_file_stem(path);
    pending.path = std::move(path);
    pending.delimiter = guess.delimiter;
    pending.header = guess.header;
    query.csv_import = std::move(pending);
    cx.notify();
}

SheetHandle VantorApp::begin_loading_tab(const std::string& wished, uint64_t& tab_id, ui::Context<VantorApp>& cx) {
    // The counter moves although the name does not use it.
    ++workspace.sheet_counter;
    const std::string name = workspace.unique_name_ignoring_ascii_case(wished);
    SheetHandle sheet = append_sheet_tab(name, cx);
    Pane& pane = workspace.panes[workspace.active_pane];
    pane.active = pane.tabs.size() - 1;
    pane.tabs.back().loading = true;
    tab_id = pane.tabs.back().id;
    sync_fx_bars(cx);
    refresh_file_tree(cx);
    cx.notify();
    return sheet;
}

void VantorApp::open_data_tab(std::filesystem::path path, ui::Context<VantorApp>& cx) {
    uint64_t tab_id = 0;
    // The tab keeps the unique name it was made with, so that the name map
    // and the tab agree ("sales (2)" stays "sales (2)").
    SheetHandle sheet = begin_loading_tab(data_file_stem(path), tab_id, cx);
    LoadJob load = [path = std::move(path), threshold = configured_threshold(cx.app())] {
        return datatable::load_file(path, threshold);
    };
    VX_LOG_DEBUG(kDataFilesLog, "[open_data_tab] loading tab {}", tab_id);
    cx.spawn([sheet, tab_id, load](WeakApp self, ui::App& app) { return finish_load_task(self, app, sheet, tab_id, load); })
        .detach();
}

void VantorApp::load_csv_import(ui::Context<VantorApp>& cx) {
    if (!query.csv_import) return;
    PendingCsvImport pending = std::move(*query.csv_import);
    query.csv_import.reset();
    std::string name = pending.name_input ? pending.name_input->read().text() : pending.default_name;
    if (name.empty()) name = data_file_stem(pending.path);
    uint64_t tab_id = 0;
    SheetHandle sheet = begin_loading_tab(name, tab_id, cx);
    datatable::CsvLoadJob job{pending.path, configured_threshold(cx.app()), pending.delimiter, pending.skip_rows,
                              pending.header};
    LoadJob load = [job] { return datatable::load_csv_with_options(job); };
    cx.spawn([sheet, tab_id, load](WeakApp self, ui::App& app) { return finish_load_task(self, app, sheet, tab_id, load); })
        .detach();
    cx.notify();
}

void VantorApp::cancel_csv_import(ui::Context<VantorApp>& cx) {
    query.csv_import.reset();
    cx.notify();
}

}  // namespace vantorix
