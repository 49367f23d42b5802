/*
 * Builds one shared, read-only list of macro function records and hands it to the sheets' formula
 * assistance. The app-wide publish rebuilds it from macros.discovered, so discovery has to be up
 * to date first, then visits the sheet tabs of every pane. The overload for one sheet reuses the
 * published list and builds it only when there is none yet.
 */
#include "src/macros/macro_function_docs.h"

#include "src/app/app_state.h"

namespace vantorix {

std::shared_ptr<const std::vector<datatable::MacroFunctionDoc>> macro_function_docs(
    const std::vector<javascript::macros::MacroFunction>& functions) {
    auto docs = std::make_shared<std::vector<datatable::MacroFunctionDoc>>();
    docs->reserve(functions.size());
    for (const javascript::macros::MacroFunction& f : functions) {
        // Parameters a and b of f give "f(a, b)"; no parameters give "f()".
        std::string signature = f.name + "(";
        for (size_t i = 0; i < f.params.size(); ++i) {
            if (i > 0) signature += ", ";
            signature += f.params[i];
        }
        signature += ")";
        docs->push_back({f.name, std::move(signature), f.description.value_or(std::string())});
    }
    return docs;
}

void VantorApp::publish_macro_functions(ui::Context<VantorApp>& cx) {
    macros.published = macro_function_docs(macros.discovered);
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs)
            if (const SheetHandle* sheet = tab.sheet()) publish_macro_functions(*sheet, cx);
    refresh_file_tree(cx);
}

void VantorApp::publish_macro_functions(const SheetHandle& sheet, ui::Context<VantorApp>& cx) {
    if (!macros.published) macros.published = macro_function_docs(macros.discovered);
    // The sheets share this list by pointer, so a publish copies no records.
    const auto docs = macros.published;
    sheet.update(cx.app(), [&docs](DataTable& t, ui::Context<DataTable>&) { t.edit.assist.custom_functions = docs; });
}

}  // namespace vantorix
