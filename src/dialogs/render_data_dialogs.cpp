// The CSV import dialog and the open-path prompt.
#include "src/dialogs/render_data_dialogs.h"

#include <limits>

#include "configs/config_global.h"
#include "platform/widgets/button.h"
#include "src/app/app_state.h"

namespace vantorix {

namespace {

using ui::px;

configs::ResolvedTheme theme_of(ui::App& app) {
    return app.has_global<configs::Config>() ? configs::current_config(app).theme : configs::default_resolved_theme();
}

ui::Div backdrop(const char* id) {
    ui::Div d = ui::div();
    // The backdrop takes the pointer: nothing beneath the dialog reacts.
    d.id(id).absolute().inset(px(0)).flex().items_center().justify_center().bg(ui::hsla(0, 0, 0, 0.35f)).occlude();
    return d;
}

ui::Div panel(const configs::ResolvedTheme& theme, const char* id, float width) {
    ui::Div d = ui::div();
    d.id(id)
        .w(px(width))
        .flex_col()
        .gap(px(10))
        .p(px(16))
        .rounded(8)
        .border(1)
        .border_color(theme.border_subtle)
        .bg(theme.bg_panel)
        .text_color(theme.text_primary)
        .text_size(px(13));
    return d;
}

ui::Div button(const configs::ResolvedTheme& theme, const std::string& id, std::string label, bool on) {
    ui::Div b = ui::div();
    b.id(id)
        .h(px(26))
        .padding_x(px(10))
        .flex()
        .items_center()
        .rounded(4)
        .border(1)
        .border_color(theme.border_subtle)
        .cursor_pointer()
        .bg(on ? theme.accent : theme.bg_tab)
        .text_color(on ? ui::white() : theme.text_primary)
        .child(std::move(label));
    return b;
}

// A click that changes the pending import while it is still open.
template <class F>
void on_import_click(ui::Div& d, ui::Window& window, const std::string& id, WeakApp self, F change) {
    widgets::make_clickable(d, window, id, [self, change](ui::Window&, ui::App& a) {
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
            if (!s.csv_import) return;
            change(s, cx);
            cx.notify();
        });
    });
}

}  // namespace

ui::AnyElement render_csv_import_modal(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx) {
    PendingCsvImport& pending = *state.csv_import;
    const configs::ResolvedTheme theme = theme_of(cx.app());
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
    }

    ui::Div p = panel(theme, "csv-import-modal", 420);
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
        ui::Div b = button(theme, ch.id, delimiter_label(ch.c), pending.delimiter == ch.c);
        on_import_click(b, window, ch.id, self,
                        [c = ch.c](VantorApp& s, ui::Context<VantorApp>&) { s.csv_import->delimiter = c; });
        delimiters.child(std::move(b));
    }
    const char32_t d = pending.delimiter;
    if (d != U',' && d != U'|' && d != U'\t' && d != U';') delimiters.child(ui::div().child(delimiter_label(d)));
    p.child(std::move(delimiters));

    ui::Div header = button(theme, "csv-header-toggle", std::string(pending.header ? "\u2611 " : "\u2610 ") + "First row is header", false);
    on_import_click(header, window, "csv-header-toggle", self,
                    [](VantorApp& s, ui::Context<VantorApp>&) { s.csv_import->header = !s.csv_import->header; });
    p.child(std::move(header));

    ui::Div skip = ui::div();
    skip.flex_row().gap(px(6)).items_center().child(ui::div().child("Skip rows:"));
    ui::Div dec = button(theme, "csv-skip-dec", "\u2212", false);
    on_import_click(dec, window, "csv-skip-dec", self, [](VantorApp& s, ui::Context<VantorApp>&) {
        if (s.csv_import->skip_rows > 0) --s.csv_import->skip_rows;
    });
    ui::Div inc = button(theme, "csv-skip-inc", "+", false);
    on_import_click(inc, window, "csv-skip-inc", self, [](VantorApp& s, ui::Context<VantorApp>&) {
        if (s.csv_import->skip_rows < std::numeric_limits<uint32_t>::max()) ++s.csv_import->skip_rows;
    });
    skip.child(std::move(dec)).child(ui::div().id("csv-skip-count").child(std::to_string(pending.skip_rows))).child(std::move(inc));
    p.child(std::move(skip));

    ui::Div cancel = button(theme, "csv-cancel", "Cancel", false);
    on_import_click(cancel, window, "csv-cancel", self,
                    [](VantorApp& s, ui::Context<VantorApp>& acx) { s.cancel_csv_import(acx); });
    ui::Div load = button(theme, "csv-load", "Load", true);
    on_import_click(load, window, "csv-load", self,
                    [](VantorApp& s, ui::Context<VantorApp>& acx) { s.load_csv_import(acx); });
    p.child(ui::div().flex_row().justify_end().gap(px(8)).child(std::move(cancel)).child(std::move(load)));

    return backdrop("csv-import-backdrop").child(std::move(p)).into_any();
}

ui::AnyElement render_open_path_prompt(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx) {
    const configs::ResolvedTheme theme = theme_of(cx.app());
    const WeakApp self = cx.weak_entity();
    ui::Div p = panel(theme, "open-path-prompt", 480);
    // Standing in for the save panel, the prompt says so.
    const bool saves = state.open_path_saves.has_value();
    const auto& chart = state.open_path_chart;
    const char* title = chart ? (chart->png ? "Export as PNG" : "Export as SVG") : saves ? "Save the project as" : "Open a file";
    p.child(ui::div().id("open-path-title").child(title)).child(ui::view(*state.open_path_input));
    ui::Div cancel = button(theme, "open-path-cancel", "Cancel", false);
    widgets::make_clickable(cancel, window, "open-path-cancel", [self](ui::Window&, ui::App& a) {
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& acx) { s.cancel_open_path(acx); });
    });
    ui::Div ok = button(theme, "open-path-ok", chart ? "Export" : saves ? "Save" : "Open", true);
    widgets::make_clickable(ok, window, "open-path-ok", [self](ui::Window&, ui::App& a) {
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& acx) { s.submit_open_path(acx); });
    });
    p.child(ui::div().flex_row().justify_end().gap(px(8)).child(std::move(cancel)).child(std::move(ok)));
    return backdrop("open-path-backdrop").child(std::move(p)).into_any();
}

}  // namespace vantorix
