/*
 * Turns a list of protocol completion items into the state the code input's completion shows. One
 * pass finds the single replaced range, and a second moves the texts into widget items, so the
 * passed-in list is used up.
 */
#include "src/macros/editor_items.h"

#include "typst-doc/ide/paper_language.h"

namespace vantorix {

std::optional<widgets::CompletionState> completion_state(std::string_view text, size_t cursor,
                                                         std::vector<lsp_util::CompletionItem> items) {
    if (items.empty()) return std::nullopt;
    widgets::CompletionState out;
    // A cursor past the end is clamped: with 5 bytes of text, cursor 9 gives the empty range {5,
    // 5}, a plain insertion that stays if no item carries an edit.
    cursor = std::min(cursor, text.size());
    out.replace = {cursor, cursor};
    for (const lsp_util::CompletionItem& item : items)
        if (item.text_edit) {
            // Every item of one answer replaces the same range.
            out.replace = {lsp_util::position_to_offset(text, item.text_edit->range.start),
                           lsp_util::position_to_offset(text, item.text_edit->range.end)};
            break;
        }
    out.items.reserve(items.size());
    for (lsp_util::CompletionItem& item : items) {
        widgets::CompletionItem w;
        // Without an edit insert_text stays empty.
        if (item.text_edit)
            w.insert_text = item.insert_text_format == lsp_util::InsertTextFormat::Snippet
                                ? typst_doc::ide::expand_snippet(item.text_edit->new_text)
                                : std::move(item.text_edit->new_text);
        w.label = std::move(item.label);
        w.detail = item.detail.value_or("");
        // 0 stands for an item without a kind.
        w.kind = item.kind ? static_cast<uint8_t>(*item.kind) : 0;
        if (item.documentation) w.documentation = std::move(item.documentation->value);
        out.items.push_back(std::move(w));
    }
    return out;
}

}  // namespace vantorix
