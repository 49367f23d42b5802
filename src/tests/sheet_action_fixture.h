// A window whose root element carries the root action listeners, with one
// sheet tab, for tests that dispatch the sheet actions as the menus and keys
// do.
#pragma once

#include "configs/config.h"
#include "configs/config_global.h"
#include "datatable/data_table.h"
#include "src/core/actions.h"
#include "src/actions/app_actions.h"
#include "src/tests/app_fixture.h"

namespace vantorix::testing {

class SheetActionFixture : public AppFixture {
protected:
    void SetUp() override {
        ui::ensure_platform();
        configs::install_config(app, configs::Config::defaults());
        WeakApp weak = window.downgrade();
        win.set_root([weak](ui::Window&, ui::App&) {
            ui::Div root = ui::div();
            root.id(kAppRootId).size_full();
            attach_root_action_listeners(root, weak);
            return root.into_any();
        });
        win.draw();
    }
    // Dispatched to the root element, and what it started run to its end.
    void act(const char* name) {
        win.dispatch_action(ui::Action(name));
        dispatcher->run_until_parked();
    }
    const SheetHandle& sheet_handle() const { return *tab(0, 0).sheet(); }
    const datatable::DataTable& sheet() const { return sheet_handle().read(); }
    template <class F>
    void edit(F&& f) {
        sheet_handle().update(app, [&](datatable::DataTable& t, ui::Context<datatable::DataTable>&) { f(t); });
        dispatcher->run_until_parked();
    }

    ui::TestWindow win{app, {800, 600}};
};

}  // namespace vantorix::testing
