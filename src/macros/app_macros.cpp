// Running the project's macros and loading its script for formulas: the Run
// action around MacroRunner::run_script, the pump that applies a run's
// MacroOp messages to the workspace on the UI thread, the macro panel's
// answer to a question, and keeping the formula worker and every sheet's
// JsFormulaHost in line with the macro source.
//
// Writes from scripts go through the commit path (`enter_cell_text`), one
// undo step per cell, and land only in a sheet named exactly (or the active
// sheet for an empty name; with the Macros tab active, the sheet shown
// before it): a misspelt name writes nowhere. Whatever a sheet refuses (a
// validation rule, a Data View's data columns, a view-only sheet) is told in
// the output.
#include <duckdb.h>

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "datatable/editing/commit.h"
#include "datatable/selection/selection.h"
#include "formula/tokenizer.h"
#include "platform/core/ascii.h"
#include "javascript/engine/char_class.h"
#include "configs/config_global.h"
#include "javascript/macros/complete.h"
#include "src/macros/editor_items.h"
#include "platform/core/log.h"
#include "src/app/app_state.h"
#include "src/assistant/tool_records.h"
#include "src/query/local_query.h"

namespace vantorix {

namespace {

using javascript::MacroOp;
using javascript::macros::MacroRunError;

constexpr const char* kAppLog = "Vantorix::app_acp";
constexpr const char* kNoQuerySource =
    "runSql: the active sheet has no queryable data source (import a CSV/Parquet or open a Data View sheet)";

// The tab a script means by the active sheet: the active tab, except that
// with the Macros tab active (where Run is pressed) it is the sheet tab
// the window last showed as active, while it is open.
const Tab* macro_active_tab(const VantorApp& app) {
    const Tab* tab = app.workspace.active_tab();
    if (!tab || !std::holds_alternative<tab_kind::Macros>(tab->kind) || !app.macros.last_active_sheet_tab) return tab;
    for (const Pane& pane : app.workspace.panes)
        for (const Tab& t : pane.tabs)
            if (t.id == *app.macros.last_active_sheet_tab && t.sheet()) return &t;
    return tab;
}

// The sheet a message names: the active sheet for an empty name, else the
// sheet tab of exactly that name, else none.
std::optional<SheetHandle> macro_sheet(const VantorApp& app, const std::string& name) {
    if (!name.empty()) return app.find_sheet_by_name(name);
    const Tab* tab = macro_active_tab(app);
    if (!tab || !tab->sheet()) return std::nullopt;
    return *tab->sheet();
}

// The cell's text as entered, else the text its data set holds among the
// loaded rows, else none. Row 0 of a Data View is its header row as the
// grid shows it: a file read without a header shows generated names there,
// not the relation's own.
std::optional<std::string> macro_cell_text(const DataTable& t, uint64_t row, uint64_t col) {
    if (auto it = t.content.cell_texts->find(datatable::Cell{row, col}); it != t.content.cell_texts->end())
        return it->second;
    const std::shared_ptr<const datatable::Dataset>& d = t.data.dataset;
    if (!d) return std::nullopt;
    if (row == 0 && d->lazy_source) {
        const std::vector<std::string>& names = d->lazy_source->header_names();
        if (col < names.size()) return names[col];
        return std::nullopt;
    }
    if (row < d->first_window_row) return std::nullopt;
    const uint64_t i = row - d->first_window_row;
    if (i >= d->rows.size() || col >= d->rows[i].size()) return std::nullopt;
    return d->rows[i][col];
}

// The active sheet's own DuckDB database, when it has one.
std::shared_ptr<datatable::LazySource> query_source(const VantorApp& app) {
    const std::optional<SheetHandle> sheet = macro_sheet(app, std::string());
    if (!sheet) return nullptr;
    const std::shared_ptr<const datatable::Dataset>& d = sheet->read().data.dataset;
    return d ? d->lazy_source : nullptr;
}

// The rows of a query as a compact JSON array of objects keyed by column
// name, every value a string ("" for NULL); a repeated column name keeps its
// first position and its last value. The query runs as the SQL bar's does:
// one statement that gives rows, so a script cannot write files or change
// the sheet's data through it.
platform::Result<std::string> query_as_json(datatable::LazySource& source, const std::string& sql) {
    return source.with_connection([&sql](duckdb_connection con) -> platform::Result<std::string> {
        platform::Result<QueryResult> result = run_statement_on(con, sql);
        if (!result) return platform::Err(result.message());
        nlohmann::ordered_json rows = nlohmann::ordered_json::array();
        for (const std::vector<std::string>& values : result->rows) {
            nlohmann::ordered_json row = nlohmann::ordered_json::object();
            for (size_t c = 0; c < result->columns.size(); ++c)
                row[result->columns[c]] = c < values.size() ? values[c] : std::string();
            rows.push_back(std::move(row));
        }
        return rows.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    });
}

// Stores a script's text in a cell as if typed; a validation rule's refusal
// becomes an output line naming the method and the cell, as every other
// write the sheet refuses does, rather than vanishing.
void write_cell(const char* method, DataTable& t, uint64_t row, uint64_t col, std::string text,
                std::vector<std::string>& output) {
    if (std::optional<std::string> refused = datatable::enter_cell_text(t, row, col, std::move(text)))
        output.push_back(std::string("vantor.") + method + ": " + datatable::column_label(col) +
                         std::to_string(row + 1) + " was not written: " + *refused);
}

// The writes of one Set or SetRange that the sheet refused as a whole kind
// (a view-only sheet, a Data View's data columns). The script is told in
// one line per message, so a run that changed nothing never reads as if it
// had; the sheet's own read-only card stays for the window.
class ReadOnlyWrites {
public:
    ReadOnlyWrites(const char* method, uint64_t cells) : method_(method), cells_(cells) {}

    // Writes one cell, noting a refusal of the sheet's kind.
    void write(DataTable& t, uint64_t row, uint64_t col, std::string text, std::vector<std::string>& output) {
        if (t.edit.view_only) return refuse(row, col, view_only_refusal);
        const bool notice_before = t.edit.read_only_notice;
        t.edit.read_only_notice = false;
        write_cell(method_, t, row, col, std::move(text), output);
        const bool refused = t.edit.read_only_notice;
        t.edit.read_only_notice = notice_before || refused;
        if (refused) refuse(row, col, data_view_refusal);
    }

    void report(std::vector<std::string>& output) const {
        if (refused_ == 0) return;
        const std::string first = datatable::column_label(first_.col) + std::to_string(first_.row + 1);
        const std::string what = cells_ == 1 ? first + " was"
                                             : std::to_string(refused_) + " of " + std::to_string(cells_) +
                                                   " cells from " + first + " were";
        output.push_back(reason_(std::string("vantor.") + method_ + ": " + what + " not written"));
    }

private:
    using Reason = std::string (*)(std::string_view);

    void refuse(uint64_t row, uint64_t col, Reason reason) {
        if (refused_++ == 0) {
            first_ = datatable::Cell{row, col};
            reason_ = reason;
        }
    }

    const char* method_;
    uint64_t cells_;
    uint64_t refused_ = 0;
    datatable::Cell first_{0, 0};
    Reason reason_ = nullptr;
};

// The cell store and a shared workbook's cell operations address rows and
// columns by 32 bits; a write past the last index would land elsewhere.
constexpr uint64_t kLastCellIndex = std::numeric_limits<uint32_t>::max();

// The output line of a write that reaches past the last row or column,
// which writes nothing at all (or of a selection there, which does not
// move); none when the block fits.
std::optional<std::string> beyond_the_sheet(const char* method, uint64_t row, uint64_t col, uint64_t rows,
                                            uint64_t cols, const char* outcome = "nothing was written") {
    const bool fits = (rows == 0 || (row <= kLastCellIndex && rows - 1 <= kLastCellIndex - row)) &&
                      (cols == 0 || (col <= kLastCellIndex && cols - 1 <= kLastCellIndex - col));
    if (fits) return std::nullopt;
    const std::string at = datatable::column_label(col) + std::to_string(row + 1);
    return std::string("vantor.") + method + ": " + (rows * cols == 1 ? at : "the block from " + at) +
           " reaches past row " + std::to_string(kLastCellIndex + 1) + " or column " +
           std::to_string(kLastCellIndex + 1) + "; " + outcome;
}

// The output line of a write that found no sheet to land in.
std::string unwritten_line(const char* method, const std::string& sheet) {
    return std::string("vantor.") + method + ": " +
           (sheet.empty() ? std::string("no active sheet") : "no sheet named \"" + sheet + "\"") +
           "; nothing was written";
}

void apply_macro_op(VantorApp& a, MacroOp op, ui::Context<VantorApp>& cx) {
    MacroState& m = a.macros;
    ui::App& app = cx.app();
    std::visit(
        [&](auto& o) {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, MacroOp::Set>) {
                const std::optional<SheetHandle> sheet = macro_sheet(a, o.sheet);
                if (!sheet) return m.output.push_back(unwritten_line("set", o.sheet));
                if (auto beyond = beyond_the_sheet("set", o.row, o.col, 1, 1)) return m.output.push_back(*beyond);
                ReadOnlyWrites writes("set", 1);
                sheet->update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
                    writes.write(t, o.row, o.col, std::move(o.value), m.output);
                    scx.notify();
                });
                writes.report(m.output);
            } else if constexpr (std::is_same_v<T, MacroOp::SetRange>) {
                const std::optional<SheetHandle> sheet = macro_sheet(a, o.sheet);
                if (!sheet) return m.output.push_back(unwritten_line("setRange", o.sheet));
                if (auto beyond = beyond_the_sheet("setRange", o.row, o.col, o.rows, o.cols))
                    return m.output.push_back(*beyond);
                ReadOnlyWrites writes("setRange", std::min<uint64_t>(o.rows * o.cols, o.values.size()));
                sheet->update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
                    for (uint64_t r = 0; r < o.rows; ++r)
                        for (uint64_t c = 0; c < o.cols; ++c) {
                            const uint64_t i = r * o.cols + c;
                            if (i >= o.values.size()) continue;
                            writes.write(t, o.row + r, o.col + c, std::move(o.values[i]), m.output);
                        }
                    scx.notify();
                });
                writes.report(m.output);
            } else if constexpr (std::is_same_v<T, MacroOp::Message> || std::is_same_v<T, MacroOp::Log>) {
                m.output.push_back(std::move(o.text));
            } else if constexpr (std::is_same_v<T, MacroOp::Progress>) {
                m.output.push_back("[" + std::to_string(o.percent) + "%]");
            } else if constexpr (std::is_same_v<T, MacroOp::Aborted>) {
                m.output.push_back("Aborted: " + o.error);
                m.running = false;
                m.ops_rx.reset();
            } else if constexpr (std::is_same_v<T, MacroOp::Done>) {
                m.running = false;
                m.ops_rx.reset();
                m.output.push_back("Done.");
            } else if constexpr (std::is_same_v<T, MacroOp::Get>) {
                const std::optional<SheetHandle> sheet = macro_sheet(a, o.sheet);
                o.reply.send(sheet ? macro_cell_text(sheet->read(), o.row, o.col) : std::nullopt);
            } else if constexpr (std::is_same_v<T, MacroOp::GetRange>) {
                std::vector<std::optional<std::string>> cells;
                if (const std::optional<SheetHandle> sheet = macro_sheet(a, o.sheet)) {
                    const DataTable& t = sheet->read();
                    cells.reserve(o.rows * o.cols);
                    for (uint64_t r = 0; r < o.rows; ++r)
                        for (uint64_t c = 0; c < o.cols; ++c) cells.push_back(macro_cell_text(t, o.row + r, o.col + c));
                }
                o.reply.send(std::move(cells));
            } else if constexpr (std::is_same_v<T, MacroOp::RunSql>) {
                m.output.push_back("SQL: " + o.query);
                const std::shared_ptr<datatable::LazySource> source = query_source(a);
                o.reply.send(source ? query_as_json(*source, o.query) : platform::Err(kNoQuerySource));
            } else if constexpr (std::is_same_v<T, MacroOp::ExecSql>) {
                m.output.push_back("SQL exec: " + o.sql);
                const std::shared_ptr<datatable::LazySource> source = query_source(a);
                o.reply.send(source ? source->execute_batch(o.sql) : platform::Err(kNoQuerySource));
            } else if constexpr (std::is_same_v<T, MacroOp::ActiveSheet>) {
                const Tab* tab = macro_active_tab(a);
                o.reply.send(tab ? tab->name : std::string());
            } else if constexpr (std::is_same_v<T, MacroOp::Sheets>) {
                std::vector<std::string> names;
                for (const Pane& pane : a.workspace.panes)
                    for (const Tab& tab : pane.tabs) names.push_back(tab.name);
                o.reply.send(std::move(names));
            } else if constexpr (std::is_same_v<T, MacroOp::Selection>) {
                std::optional<javascript::SelectionAnswer> answer;
                const Tab* tab = macro_active_tab(a);
                if (tab && tab->sheet()) {
                    if (const std::optional<datatable::Cell>& cursor = tab->sheet()->read().view.cursor)
                        answer = javascript::SelectionAnswer{tab->name, cursor->row, cursor->col};
                }
                o.reply.send(std::move(answer));
            } else if constexpr (std::is_same_v<T, MacroOp::SetSelection>) {
                const std::optional<SheetHandle> sheet = macro_sheet(a, o.sheet);
                if (!sheet) return;
                // A cursor past the last row or column would take typing
                // that the sheet cannot compute or keep in place.
                if (auto beyond = beyond_the_sheet("setSelection", o.row, o.col, 1, 1, "the selection was not moved"))
                    return m.output.push_back(*beyond);
                sheet->update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
                    // The single cell and nothing else: whole rows or columns
                    // and ranges added to the selection before would still
                    // take the next format or Delete.
                    datatable::place_cursor(t.view, datatable::Cell{o.row, o.col});
                    t.view.selection_anchor.reset();
                    t.view.extra_ranges.clear();
                    t.pointer.whole_rows_selected = false;
                    t.pointer.whole_cols_selected = false;
                    scx.notify();
                });
            } else if constexpr (std::is_same_v<T, MacroOp::ActivateSheet>) {
                Pane& pane = a.workspace.panes[a.workspace.active_pane];
                for (size_t i = 0; i < pane.tabs.size(); ++i) {
                    if (pane.tabs[i].name != o.name) continue;
                    pane.active = i;
                    a.sync_fx_bars(cx);
                    break;
                }
            } else if constexpr (std::is_same_v<T, MacroOp::Ask>) {
                // A question still pending is dropped: its asker sees a
                // closed channel.
                m.question = MacroQuestion{std::move(o.prompt), std::move(o.reply)};
            }
        },
        op.op);
}

// Every sheet of the panes and of the closed tabs, which come back with
// the host they hold.
template <class F>
void for_each_sheet_tab(const VantorApp& a, F&& f) {
    for (const Pane& pane : a.workspace.panes)
        for (const Tab& tab : pane.tabs)
            if (const SheetHandle* sheet = tab.sheet()) f(*sheet);
    for (const Tab& tab : a.workspace.closed_tabs)
        if (const SheetHandle* sheet = tab.sheet()) f(*sheet);
}

// Whether a formula text calls one of `names` (letter case aside, as the
// formula engine reads names); a text that does not tokenize calls none.
bool calls_any_of(const std::string& text, const std::vector<std::string>& names) {
    if (text.empty() || text.front() != '=' || text.find('(') == std::string::npos) return false;
    const auto same = [](char a, char b) { return platform::ascii_lower(a) == platform::ascii_lower(b); };
    const bool mentioned = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        return std::search(text.begin(), text.end(), name.begin(), name.end(), same) != text.end();
    });
    if (!mentioned) return false;
    formula::ParseResult<std::vector<formula::Token>> tokens = formula::tokenize(std::string_view(text).substr(1));
    if (!tokens) return false;
    for (size_t i = 0; i + 1 < tokens->size(); ++i) {
        const formula::Token& t = (*tokens)[i];
        if (!t.is(formula::TokenKind::Ident) || !(*tokens)[i + 1].is(formula::TokenKind::LParen)) continue;
        for (const std::string& name : names)
            if (platform::ascii_iequals(t.text, name)) return true;
    }
    return false;
}

ui::Task<void> macro_pump_loop(WeakApp self, ui::App& app, std::chrono::milliseconds period) {
    for (;;) {
        co_await app.foreground().timer(period);
        bool running = false;
        if (!self.update(app, [&running](VantorApp& a, ui::Context<VantorApp>& cx) {
                a.pump_macro_ops(cx);
                running = a.macros.running;
            }))
            co_return;
        if (!running) co_return;
    }
}

}  // namespace

MacroState::~MacroState() {
    if (formula_worker) formula_worker->shutdown();
}

void VantorApp::run_macro(ui::Context<VantorApp>& cx) {
    MacroState& m = macros;
    if (m.running) {
        m.output.push_back("A macro is already running.");
        cx.notify();
        return;
    }
    std::string script = m.source;
    m.discovered = javascript::macros::discovery::discover(script);
    platform::Result<javascript::OpReceiver, MacroRunError> started =
        m.runner ? m.runner->run_script(std::move(script)) : platform::Result<javascript::OpReceiver, MacroRunError>(
                                                                 MacroRunError::Dead);
    if (!started) {
        m.output.push_back(std::string("Error: ") + javascript::macros::macro_run_error_text(started.error()));
        cx.notify();
        return;
    }
    m.ops_rx = std::move(started).value();
    m.running = true;
    m.output.clear();
    m.output.push_back("Running script...");
    const std::chrono::milliseconds period = m.pump_period;
    // Replacing the handle cancels a previous pump.
    m.pump_task = cx.spawn([period](WeakApp self, ui::App& app) { return macro_pump_loop(self, app, period); });
    cx.notify();
}

void VantorApp::pump_macro_ops(ui::Context<VantorApp>& cx) {
    MacroState& m = macros;
    if (!m.ops_rx) {
        m.running = false;
        return;
    }
    std::vector<MacroOp> batch;
    bool closed = false;
    for (;;) {
        platform::Received<MacroOp> r = m.ops_rx->try_recv();
        if (!r.ok()) {
            // Closed only when nothing was left behind: a message sent after
            // this attempt waits for the next pass, in order.
            closed = r.status == platform::RecvStatus::Disconnected;
            break;
        }
        batch.push_back(std::move(*r.value));
    }
    for (MacroOp& op : batch) apply_macro_op(*this, std::move(op), cx);
    bool lost = false;
    if (m.ops_rx && m.running && closed) {
        m.running = false;
        m.ops_rx.reset();
        m.output.push_back("Error: macro thread disconnected unexpectedly.");
        lost = true;
    }
    if (!batch.empty() || lost) cx.notify();
}

void VantorApp::answer_macro_question(bool ok, ui::Context<VantorApp>& cx) {
    if (!macros.question) return;
    MacroQuestion q = std::move(*macros.question);
    macros.question.reset();
    q.reply.send(ok ? std::optional<std::string>(std::string()) : std::nullopt);
    cx.notify();
}

namespace {

void install_macro_providers(widgets::CodeInput& input,
                             const std::shared_ptr<javascript::macros::SharedCatalogue>& catalogue) {
    auto service = std::make_shared<const javascript::macros::MacroLanguageService>(catalogue);
    input.set_completion_provider([service](const rope::Rope& text, size_t cursor) {
        const std::string t = text.to_string();
        return completion_state(t, cursor, service->completions(t, cursor));
    });
    input.set_completion_trigger(
        [](std::string_view typed) { return javascript::macros::is_completion_word_char(typed); });
    input.set_hover_provider([hover = javascript::macros::MacroHoverSource{}](const rope::Rope& text, size_t offset) {
        return hover.hover(text.to_string(), offset);
    });
}

// The catalogue of the open sheets with columns, in pane and tab order.
javascript::macros::CompletionCatalogue sheet_catalogue(const VantorApp& app) {
    javascript::macros::CompletionCatalogue c;
    for (SheetColumns& sheet : app.sheet_column_catalogue()) {
        c.sheet_names.push_back(sheet.sheet);
        c.tables.push_back({std::move(sheet.sheet), std::move(sheet.columns)});
    }
    return c;
}

}  // namespace

void VantorApp::open_macros_tab(ui::Context<VantorApp>& cx) {
    MacroState& m = macros;
    // One script editor serves every Macros tab, so an open tab in any pane
    // is brought forward rather than a second copy of the script made.
    for (size_t p = 0; p < workspace.panes.size(); ++p)
        for (size_t i = 0; i < workspace.panes[p].tabs.size(); ++i)
            if (std::holds_alternative<tab_kind::Macros>(workspace.panes[p].tabs[i].kind)) {
                workspace.active_pane = p;
                workspace.panes[p].active = i;
                sync_fx_bars(cx);
                cx.notify();
                return;
            }
    if (!m.script_input) {
        // The code editors' text size, vim keys and monospace family, read
        // once when the editor is made.
        float font_size = widgets::CodeInputOptions{}.font_size;
        bool vim = false;
        if (cx.app().has_global<configs::Config>()) {
            const configs::Config& config = configs::current_config(cx.app());
            font_size = config.typography.editor_font_size;
            vim = config.code_editor_vim_mode;
            // The resolved theme's family, which "Editor font family" sets;
            // the typography field is the formula bar's.
            m.script_font_family = config.theme.mono_font_family;
        }
        const std::string source = m.source;
        m.script_editor = cx.app().new_entity<code_editor::CodeEditor>([&](ui::Context<code_editor::CodeEditor>& ecx) {
            return code_editor::CodeEditor(ecx, "javascript", source, font_size, "macro-script-input", m.script_font_family);
        });
        m.script_editor->update(cx.app(), [vim](code_editor::CodeEditor& e, ui::Context<code_editor::CodeEditor>& ecx) {
            e.set_vim_mode(vim, ecx);
        });
        m.script_input = m.script_editor->read().input;
        m.script_editor_events = cx.subscribe<code_editor::CodeEditorEvent>(
            *m.script_editor, [](VantorApp& a, const code_editor::CodeEditorEvent& e, ui::Context<VantorApp>& acx) {
                if (a.macros.script_input) a.on_code_editor_event(*a.macros.script_input, e, acx);
            });
        const auto catalogue = m.catalogue;
        m.script_input->update(cx.app(), [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
            i.set_cursor(0, icx);
            install_macro_providers(i, catalogue);
        });
        // Every edit that changes the script republishes its functions and
        // reloads it for formulas.
        m.script_events = cx.subscribe<widgets::CodeInputChanged>(
            *m.script_input, [](VantorApp& a, const widgets::CodeInputChanged&, ui::Context<VantorApp>& acx) {
                a.on_macro_editor_changed(acx);
            });
    }
    m.catalogue->replace(sheet_catalogue(*this));
    Tab tab;
    tab.kind = tab_kind::Macros{cx.app().new_entity<CodeEditor>(CodeEditor::create)};
    tab.name = "Macros";
    tab.id = workspace.take_tab_id();
    tab.category = TabCategory::Code;
    workspace.tab_names.insert("Macros", tab.id);
    Pane& pane = workspace.panes[workspace.active_pane];
    pane.tabs.push_back(std::move(tab));
    pane.active = pane.tabs.size() - 1;
    sync_fx_bars(cx);
    refresh_file_tree(cx);
    cx.notify();
}

void VantorApp::on_macro_editor_changed(ui::Context<VantorApp>& cx) {
    if (!macros.script_input) return;
    std::string text = macros.script_input->read().text();
    // The script is the project's: what the user typed is unsaved work
    // (the editor also reports the texts set from the source, which are not).
    if (text == macros.source) return;
    project.dirty = true;
    set_macro_source(std::move(text), cx);
}

void VantorApp::new_macro(ui::Context<VantorApp>& cx) {
    std::vector<projectdef::MacroRecord>& records = project.kept.macros;
    const size_t n = records.size() + 1;
    const std::string name = "Macro " + std::to_string(n);
    const std::string function = javascript::macros::discovery::macro_function_name(name, n);
    std::string source = macros.source;
    if (!source.empty()) source += "\n";
    source += "function " + function + "() {\n    // " + name + "\n}\n";
    records.push_back(projectdef::MacroRecord{name, std::nullopt, projectdef::MacroTrigger{}, true, function});
    project.dirty = true;
    set_macro_source(std::move(source), cx);
    open_macros_tab(cx);
}

void VantorApp::set_macro_source(std::string text, ui::Context<VantorApp>& cx) {
    if (text == macros.source) return;
    // The functions of the old script and of the new one: formulas calling
    // either compute again over the new script.
    std::vector<std::string> called;
    for (const javascript::macros::MacroFunction& f : macros.discovered) called.push_back(f.name);
    macros.source = std::move(text);
    if (macros.script_input && macros.script_input->read().text() != macros.source) {
        const std::string source = macros.source;
        macros.script_input->update(cx.app(), [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
            i.set_text(source, icx);
        });
    }
    macros.discovered = javascript::macros::discovery::discover(macros.source);
    // The sheets' formula completion and the project tree follow.
    publish_macro_functions(cx);
    reload_formula_worker(macros.source, cx);
    for (const javascript::macros::MacroFunction& f : macros.discovered) called.push_back(f.name);
    recalc_script_callers(called, cx);
}

void VantorApp::recalc_script_callers(const std::vector<std::string>& names, ui::Context<VantorApp>& cx) {
    if (names.empty()) return;
    for_each_sheet_tab(*this, [&](const SheetHandle& sheet) {
        std::vector<datatable::Cell> callers;
        for (const auto& [cell, text] : *sheet.read().content.cell_texts)
            if (calls_any_of(text, names)) callers.push_back(cell);
        if (callers.empty()) return;
        sheet.update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
            t.recalc_after_change(callers, false);
            scx.notify();
        });
    });
}

void VantorApp::reload_formula_worker(const std::string& text, ui::Context<VantorApp>& cx) {
    MacroState& m = macros;
    auto stop_worker = [&] {
        if (m.formula_worker) m.formula_worker->shutdown();
        m.formula_worker.reset();
        detach_js_formula_hosts(cx);
    };
    m.formula_load_error.reset();
    if (javascript::is_blank_text(text)) {
        stop_worker();
        return;
    }
    if (!m.formula_worker) m.formula_worker = javascript::worker::FormulaWorker::create();
    // Bounded: a top-level loop that never returns must not freeze the
    // window. The shutdown below interrupts it.
    platform::Result<void> loaded = m.formula_worker->load_source(text, m.load_wait);
    if (!loaded) {
        VX_LOG_WARN(kAppLog, "formula worker load_source error: {}", loaded.message());
        m.formula_load_error = loaded.message();
        stop_worker();
        return;
    }
    for_each_sheet_tab(*this, [&](const SheetHandle& sheet) { attach_js_formula_host(sheet, cx); });
}

std::optional<std::string> formula_load_error_detail(const MacroState& m) {
    if (!m.formula_load_error) return std::nullopt;
    std::string detail = *m.formula_load_error;
    // The usual cause: the worker evaluates the whole script, and its
    // context has no `vantor` object, so a top-level call of it throws.
    if (detail.find("vantor") != std::string::npos)
        detail += ". Formulas run the script without the vantor object; call vantor only inside functions.";
    return detail;
}

void VantorApp::report_formula_load_error(ui::Context<VantorApp>& cx) {
    std::optional<std::string> detail = formula_load_error_detail(macros);
    if (!detail) return;
    notify(NotificationKind::Error,
           "Load macros for formulas: the script did not load, so formulas cannot call its functions",
           std::move(detail), cx);
}

void VantorApp::attach_js_formula_host(const SheetHandle& sheet, ui::Context<VantorApp>& cx) {
    if (!macros.discovered.empty()) publish_macro_functions(sheet, cx);
    if (!macros.formula_worker) return;
    auto host = std::make_shared<javascript::worker::JsFormulaHost>(macros.formula_worker);
    sheet.update(cx.app(), [&host](DataTable& t, ui::Context<DataTable>&) { t.recalc.js_formula_host = host; });
}

void VantorApp::detach_js_formula_hosts(ui::Context<VantorApp>& cx) {
    for_each_sheet_tab(*this, [&](const SheetHandle& sheet) {
        sheet.update(cx.app(), [](DataTable& t, ui::Context<DataTable>&) { t.recalc.js_formula_host.reset(); });
    });
}

}  // namespace vantorix
