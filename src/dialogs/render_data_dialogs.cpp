// The CSV import dialog and the open-path prompt.
#include "src/dialogs/render_data_dialogs.h"

#include <limits>

#include "platform/widgets/button.h"
#include "src/app/app_state.h"
#include "src/core/palette.h"
#include "src/dialogs/dialog_card.h"

namespace vantorix {

namespace {

using ui::px;

// A form button, on the accent colour while `on` (the chosen delimiter, the
// dialog's primary button).
ui::Div render_data_dialogs_button(const configs::ResolvedTheme& theme, const std::string& id, std::string label, bool on) {
    return dialog_button(theme, id, std::move(label), on);
}

// A click that changes the pending import while it is still open.
template <class F>
void on_import_click(ui::Div& d, ui::Window& window, const std::string& id, WeakApp self, F change) {
    widgets::make_clickable(d, window, id, [self, change](ui::Window&, ui::App& a) {
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
            if (!s.query.csv_import) return;
            change(s, cx);
            cx.notify();
        });
    });
}

}  // namespace

ui::AnyElement render_csv_import_modal(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx) {
    PendingCsvImport& pending = *state.query.csv_import;
    const configs::ResolvedTheme theme = palette_of(cx.app()).theme;
    const WeakApp self = cx.weak_entity();
    if (!pending.name_input) {
        const std::string name = pending.default_name;
        pending.name_input = cx.app().new_entity<widgets::TextInput>([&](ui::Context<widgets::TextInput>& icx) {
            widgets::TextInputOptions o;
            o.id = "csv-tab-name";
            widgets::TextInput input(icx, o);
            input.set_text(name, icx);
            return input;
        });
        pending.name_events = cx.subscribe<widgets::InputEnter>(
            *pending.name_input,
            [](VantorApp& s, const widgets::InputEnter&, ui::Context<VantorApp>& scx) { s.load_csv_import(scx); });
        // The dialog takes the keys: none reach the sheet beneath it.
        window.focus(pending.name_input->read().focus_handle());
    }

    ui::Div p = dialog_card(theme, "csv-import-modal", 420);
    p.child(ui::div().text_size(px(15)).child("Import CSV"));
    p.child(ui::div().child("Tab Name")).child(ui::view(*pending.name_input));

    ui::Div delimiters = ui::div();
    delimiters.flex_row().gap(px(6)).items_center().child(ui::div().child("Delimiter:"));
    struct Choice {
        const char* id;
        char32_t c;
    };
    for (const Choice ch : {Choice{"csv-delim-comma", U','}, Choice{"csv-delim-pipe", U'|'},
                            Choice{"csv-delim-tab", U'\t'}, Choice{"csv-delim-semicolon", U';'}}) {
        ui::Div b = render_data_dialogs_button(theme, ch.id, delimiter_label(ch.c), pending.delimiter == ch.c);
        on_import_click(b, window, ch.id, self,
                        [c = ch.c](VantorApp& s, ui::Context<VantorApp>&) { s.query.csv_import->delimiter = c; });
        delimiters.child(std::move(b));
    }
    const char32_t d = pending.delimiter;
    if (d != U',' && d != U'|' && d != U'\t' && d != U';') delimiters.child(ui::div().child(delimiter_label(d)));
    p.child(std::move(delimiters));

    ui::Div header = render_data_dialogs_button(theme, "csv-header-toggle", std::string(pending.header ? "\u2611 " : "\u2610 ") + "First row is header", false);
    on_import_click(header, window, "csv-header-toggle", self,
                    [](VantorApp& s, ui::Context<VantorApp>&) { s.query.csv_import->header = !s.query.csv_import->header; });
    p.child(std::move(header));

    ui::Div skip = ui::div();
    skip.flex_row().gap(px(6)).items_center().child(ui::div().child("Skip rows:"));
    ui::Div dec = render_data_dialogs_button(theme, "csv-skip-dec", "\u2212", false);
    on_import_click(dec, window, "csv-skip-dec", self, [](VantorApp& s, ui::Context<VantorApp>&) {
        if (s.query.csv_import->skip_rows > 0) --s.query.csv_import->skip_rows;
    });
    ui::Div inc = render_data_dialogs_button(theme, "csv-skip-inc", "+", false);
    on_import_click(inc, window, "csv-skip-inc", self, [](VantorApp& s, ui::Context<VantorApp>&) {
        if (s.query.csv_import->skip_rows < std::numeric_limits<uint32_t>::max()) ++s.query.csv_import->skip_rows;
    });
    skip.child(std::move(dec)).child(ui::div().id("csv-skip-count").child(std::to_string(pending.skip_rows))).child(std::move(inc));
    p.child(std::move(skip));

    ui::Div cancel = render_data_dialogs_button(theme, "csv-cancel", "Cancel", false);
    on_import_click(cancel, window, "csv-cancel", self,
                    [](VantorApp& s, ui::Context<VantorApp>& acx) { s.cancel_csv_import(acx); });
    ui::Div load = render_data_dialogs_button(theme, "csv-load", "Load", true);
    on_import_click(load, window, "csv-load", self,
                    [](VantorApp& s, ui::Context<VantorApp>& acx) { s.load_csv_import(acx); });
    p.child(dialog_button_row(std::move(cancel), std::move(load)));

    return dialog_modal("csv-import-backdrop", std::move(p),
                        [self](ui::App& a) {
                            self.update(a, [](VantorApp& s, ui::Context<VantorApp>& acx) { s.cancel_csv_import(acx); });
                        })
        .into_any();
}

ui::AnyElement render_open_path_prompt(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx) {
    const configs::ResolvedTheme theme = palette_of(cx.app()).theme;
    const WeakApp self = cx.weak_entity();
    ui::Div p = dialog_card(theme, "open-path-prompt", 480);
    // Standing in for the save panel, the prompt says so.
    const bool saves = state.path_prompt.open_path_saves.has_value();
    const auto& chart = state.path_prompt.open_path_chart;
    const bool serves = static_cast<bool>(state.path_prompt.open_path_serves);
    const auto& writes = state.path_prompt.open_path_writes;
    const std::string title = serves   ? "Serve This Folder"
                              : chart  ? (chart->png ? "Export as PNG" : "Export as SVG")
                              : writes ? writes->title
                              : saves  ? "Save the project as"
                                       : "Open a file";
    p.child(ui::div().id("open-path-title").child(title)).child(ui::view(*state.path_prompt.open_path_input));
    ui::Div cancel = render_data_dialogs_button(theme, "open-path-cancel", "Cancel", false);
    widgets::make_clickable(cancel, window, "open-path-cancel", [self](ui::Window&, ui::App& a) {
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& acx) { s.cancel_open_path(acx); });
    });
    ui::Div ok = render_data_dialogs_button(theme, "open-path-ok", serves ? "Serve This Folder" : chart || writes ? "Export" : saves ? "Save" : "Open", true);
    widgets::make_clickable(ok, window, "open-path-ok", [self](ui::Window&, ui::App& a) {
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& acx) { s.submit_open_path(acx); });
    });
    p.child(dialog_button_row(std::move(cancel), std::move(ok)));
    // Escape in the path is Cancel: the prompt stands in for a desktop
    // dialog, and a user on the keyboard has no other way out of it. The
    // keyboard then falls back to the grid, as after Cancel.
    p.on_key_down([self](const ui::KeyDownEvent& e, ui::Window& w, ui::App& a) {
        if (e.keystroke.key != "escape" || e.keystroke.modifiers.any()) return;
        w.stop_propagation();
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& acx) { s.cancel_open_path(acx); });
    });
    return dialog_backdrop("open-path-backdrop").child(std::move(p)).into_any();
}

}  // namespace vantorix
