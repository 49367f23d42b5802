#include "src/dialogs/render_connection_form.h"

#include "configs/config_global.h"
#include "platform/widgets/button.h"
#include "src/app/app_state.h"
#include "src/core/palette.h"
#include "src/dialogs/dialog_card.h"

namespace vantorix {

namespace {

using ui::px;
using Kind = projectdef::BackendKind;

struct FieldSpec {
    const char* key;
    const char* label;
    const char* placeholder;
};

std::vector<FieldSpec> form_fields(Kind kind) {
    switch (kind) {
        case Kind::Postgres:
            return {{"name", "Name", "pg"}, {"postgres_url", "Connection URL", "postgres://user:password@host:5432/db"}};
        case Kind::Sqlite: return {{"name", "Name", "local"}, {"sqlite_path", "Database file", "/path/to/file.db"}};
        case Kind::Snowflake:
            return {{"name", "Name", "snowflake"},          {"snowflake_account", "Account", "orgname-account"},
                    {"user", "User", ""},                   {"password", "Password", ""},
                    {"snowflake_jwt_pem", "Private key (PEM)", ""}, {"snowflake_jwt_fp", "Public key fingerprint", "SHA256:…"},
                    {"snowflake_warehouse", "Warehouse", ""}, {"database", "Database", ""},
                    {"snowflake_schema", "Schema", ""},     {"snowflake_role", "Role", ""}};
        case Kind::BigQuery:
            return {{"name", "Name", "bigquery"}, {"bigquery_sa_json", "Service-account key (JSON)", "{ … }"}};
        case Kind::ClickHouse:
            return {{"name", "Name", "clickhouse"}, {"clickhouse_url", "URL", "http://localhost:8123"},
                    {"user", "User", "default"},    {"password", "Password", ""},
                    {"database", "Database", ""}};
    }
    return {};
}

ui::Entity<widgets::TextInput> field_input(ui::App& app, const std::string& key, const std::string& placeholder,
                                           const std::string& value) {
    auto input = app.new_entity<widgets::TextInput>([key, placeholder](ui::Context<widgets::TextInput>& cx) {
        widgets::TextInputOptions o;
        o.kind = is_secret_field(key) ? widgets::InputKind::Masked : widgets::InputKind::Text;
        o.multi_line = key == "snowflake_jwt_pem" || key == "bigquery_sa_json";
        o.id = "warehouse-field-" + key;
        o.placeholder = placeholder;
        return widgets::TextInput(cx, o);
    });
    if (!value.empty())
        input.update(app, [&](widgets::TextInput& t, ui::Context<widgets::TextInput>& tcx) { t.set_text(value, tcx); });
    return input;
}

}  // namespace

std::optional<ui::AnyElement> render_connection_form(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx) {
    WarehouseModalState& m = state.sql.modal;
    if (!m.open()) return std::nullopt;
    ui::App& app = cx.app();
    const configs::ResolvedTheme theme = palette_of(app).theme;
    const WeakApp self = cx.weak_entity();

    // The chooser's path lands in the SQLite input only when it exists.
    if (std::optional<std::string> picked = std::move(m.pending_sqlite_path)) {
        m.pending_sqlite_path.reset();
        if (auto it = m.inputs.find("sqlite_path"); it != m.inputs.end())
            it->second.update(app, [&](widgets::TextInput& t, ui::Context<widgets::TextInput>& tcx) { t.set_text(*picked, tcx); });
    }

    // A Test's "connected" speaks for the settings it tried: once an input
    // holds something else it goes.
    if (m.status)
        for (const auto& [key, input] : m.inputs) {
            auto tried = m.values.find(key);
            const std::string& now = input.read().text();
            const std::string shown = key == "postgres_url" && tried != m.values.end()
                                          ? unmasked_postgres_url(now, tried->second)
                                          : now;
            if (tried == m.values.end() ? !shown.empty() : shown != tried->second) {
                m.status.reset();
                break;
            }
        }

    auto press = [&](ui::Div& d, std::function<void(VantorApp&, ui::Context<VantorApp>&)> run) {
        d.on_mouse_down(ui::MouseButton::Left, [self, run](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
            w.stop_propagation();
            self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
                run(s, scx);
                scx.notify();
            });
        });
    };
    ui::Div card = dialog_card(theme, "warehouse-modal", 460, 18);
    card.on_mouse_down(ui::MouseButton::Left, [](const ui::MouseDownEvent&, ui::Window& w, ui::App&) { w.stop_propagation(); });
    card.child(ui::div().id("warehouse-modal-title").text_size(px(15)).child(
        m.target == WarehouseModalState::Target::Edit ? "Edit connection" : "New connection"));

    if (m.page == WarehouseModalState::Page::KindChooser) {
        const std::pair<Kind, const char*> kinds[] = {{Kind::Postgres, "postgres"},   {Kind::Sqlite, "sqlite"},
                                                      {Kind::Snowflake, "snowflake"}, {Kind::BigQuery, "bigquery"},
                                                      {Kind::ClickHouse, "clickhouse"}};
        const char* labels[] = {"PostgreSQL", "SQLite", "Snowflake", "BigQuery", "ClickHouse"};
        for (size_t i = 0; i < 5; ++i) {
            const Kind kind = kinds[i].first;
            ui::Div b = dialog_button(theme, std::string("warehouse-kind-") + kinds[i].second, labels[i], false,
                                      DialogButtonLook::TallForm);
            press(b, [kind](VantorApp& s, ui::Context<VantorApp>&) {
                s.sql.modal.kind = kind;
                s.sql.modal.page = WarehouseModalState::Page::Form;
            });
            card.child(std::move(b));
        }
    } else {
        for (const FieldSpec& f : form_fields(m.kind)) {
            auto it = m.inputs.find(f.key);
            if (it == m.inputs.end()) {
                auto v = m.values.find(f.key);
                std::string value = v == m.values.end() ? std::string() : v->second;
                // A stored URL's password is not shown; Save puts it back.
                if (std::string_view(f.key) == "postgres_url") value = masked_postgres_url(value);
                it = m.inputs.emplace(f.key, field_input(app, f.key, f.placeholder, value)).first;
            }
            ui::Div row = ui::div();
            row.flex_row().gap(px(6)).items_center().child(ui::div().flex_1().child(ui::view(it->second)));
            if (std::string_view(f.key) == "sqlite_path") {
                ui::Div browse = dialog_button(theme, "sqlite-browse", "Browse\u2026", false, DialogButtonLook::TallForm);
                press(browse, [](VantorApp& s, ui::Context<VantorApp>& scx) { s.pick_sqlite_path(scx); });
                row.child(std::move(browse));
            }
            card.child(ui::div()
                           .flex_col()
                           .gap(px(4))
                           .child(ui::div().text_size(px(12)).text_color(theme.text_muted).child(f.label))
                           .child(std::move(row)));
        }
    }
    if (m.error) card.child(ui::div().id("warehouse-modal-error").text_color(theme.console_error).child(*m.error));
    if (m.status) card.child(ui::div().id("warehouse-modal-status").text_color(theme.text_muted).child(*m.status));
    ui::Div cancel = dialog_button(theme, "warehouse-modal-cancel", "Cancel", false, DialogButtonLook::TallForm);
    press(cancel, [](VantorApp& s, ui::Context<VantorApp>& scx) { s.close_connection_dialog(scx); });
    ui::Div save = dialog_button(theme, "warehouse-modal-save", "Save", true, DialogButtonLook::TallForm);
    press(save, [](VantorApp& s, ui::Context<VantorApp>& scx) { s.save_connection_dialog(scx); });
    if (m.page == WarehouseModalState::Page::Form) {
        // Test tries the settings as typed before they are kept.
        ui::Div test = dialog_button(theme, "warehouse-modal-test", m.testing ? "Testing\u2026" : "Test", false,
                                     DialogButtonLook::TallForm);
        press(test, [](VantorApp& s, ui::Context<VantorApp>& scx) { s.test_connection_dialog(scx); });
        ui::Div row = ui::div();
        row.flex_row().justify_between().items_center().child(std::move(test)).child(
            dialog_button_row(std::move(cancel), std::move(save)));
        card.child(std::move(row));
    } else {
        card.child(dialog_button_row(std::move(cancel), std::move(save)));
    }
    (void)window;

    ui::Div backdrop = dialog_backdrop("warehouse-modal-backdrop");
    backdrop.child(std::move(card));
    return std::move(backdrop).into_any();
}

}  // namespace vantorix
