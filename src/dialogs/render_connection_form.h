// The warehouse connection dialog ("warehouse-modal" over
// "warehouse-modal-backdrop"): the kind chooser ("warehouse-kind-postgres",
// "-sqlite", "-snowflake", "-bigquery", "-clickhouse"), then the kind's form
// with one input per field key ("warehouse-field-<key>"; "password" and
// "snowflake_jwt_pem" masked), the SQLite form's "Browse…" ("sqlite-browse"),
// the error line ("warehouse-modal-error"), "warehouse-modal-cancel" and
// "warehouse-modal-save".
#pragma once

#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"

namespace vantorix {

class VantorApp;

// Null while the dialog is closed. Each render first hands a path the file
// chooser gave to the SQLite path input (dropped while it does not exist),
// then makes the missing inputs, each filled with its field's value.
std::optional<ui::AnyElement> render_connection_form(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx);

}  // namespace vantorix
