// Help > View Dependency Licenses: the notices' view, made once per window,
// and its tab in the active pane.
#include "src/chrome/licence_notices.h"

#include "src/app/app_state.h"

namespace vantorix {

// Shows the notices as a tab of the active pane, building the shared read-only view on the first
// call and reusing it later. The search by tab kind covers the active pane alone and activates a
// tab it finds there instead of adding a second.
void VantorApp::open_licenses_tab(ui::Window*, ui::Context<VantorApp>& cx) {
    if (!chrome.licenses_view) {
        widgets::CodeInputOptions o;
        o.id = "licence-notices-view";
        o.read_only = true;
        chrome.licenses_view = cx.app().new_entity<widgets::CodeInput>([o](ui::Context<widgets::CodeInput>& icx) {
            widgets::CodeInput input(icx, o);
            input.set_text(licence_notices_text(), icx);
            input.set_cursor(0, icx);
            return input;
        });
    }
    Pane& pane = workspace.panes[workspace.active_pane];
    // The tab count doubles as the not-found mark: with 3 tabs and no match it stays 3, which is
    // the index push_back then fills.
    size_t at = pane.tabs.size();
    for (size_t i = 0; i < pane.tabs.size(); ++i)
        if (std::holds_alternative<tab_kind::Licenses>(pane.tabs[i].kind)) {
            at = i;
            break;
        }
    if (at == pane.tabs.size()) {
        Tab tab;
        tab.kind = tab_kind::Licenses{};
        tab.name = "Third-Party Licenses";
        tab.id = workspace.take_tab_id();
        tab.category = TabCategory::Licenses;
        pane.tabs.push_back(std::move(tab));
    }
    pane.active = at;
    sync_fx_bars(cx);
    refresh_find_matches(cx);
    cx.notify();
}

}  // namespace vantorix
