/*
 * Carries out the command line's substitutions and line jumps on a code input. Both functions work
 * out their result on a copy of the text and only then update the input. Substitute lines count
 * from 0, while a jump takes a 1-based line.
 */
#include "code-editor/ex_apply.h"

#include <re2/re2.h>

#include <algorithm>

#include "code-editor/vim_text.h"

namespace code_editor {

platform::Result<uint64_t> apply_substitute(ui::App& app, const ui::Entity<widgets::CodeInput>& input, const ExCommand& sub) {
    RE2::Options options;
    options.set_log_errors(false);
    options.set_case_sensitive(!sub.ignore_case);
    const RE2 re(sub.pattern, options);
    if (!re.ok()) return platform::Err("substitute: " + re.error());
    const std::string rewrite = vim_replacement_rewrite(sub.replacement);
    const std::string text = input.read().text();
    const size_t lines = vim_line_index(text, text.size()) + 1;
    // Clamping to the last line also ensures that the search for line breaks below finds one each
    // time. If first is greater than last, the loop does not run and the result is 0.
    const uint64_t first = std::min<uint64_t>(sub.first_line, lines - 1), last = std::min<uint64_t>(sub.last_line, lines - 1);
    // The byte range of the lines first..last, without the last line break.
    size_t start = 0;
    for (uint64_t i = 0; i < first; ++i) start = text.find('\n', start) + 1;
    size_t end = start;
    std::string out;
    uint64_t changed = 0;
    size_t last_changed = start;
    for (uint64_t i = first; i <= last; ++i) {
        const size_t le = vim_line_end(text, end);
        std::string line = text.substr(end, le - end);
        // Each line is matched without its break, so ^ and $ apply per line and no match spans two
        // lines.
        const bool did = sub.global ? RE2::GlobalReplace(&line, re, rewrite) > 0 : RE2::Replace(&line, re, rewrite);
        if (did) {
            ++changed;
            // An offset in the new text, taken before the line is appended. Replacing a with xyz
            // in "a\nb\na" gives 6 for the last line, which began at 4.
            last_changed = start + out.size();
        }
        out += line;
        end = le;
        if (i < last) {
            out += '\n';
            ++end;
        }
    }
    // Without a match there is no undo step and the cursor stays put.
    if (changed == 0) return uint64_t{0};
    app.update(input, [&](widgets::CodeInput& c, ui::Context<widgets::CodeInput>& cx) {
        c.begin_undo_group();
        c.replace_range({start, end}, out, cx);
        c.end_undo_group();
        c.set_cursor(std::min(last_changed, c.rope().size()), cx);
        cx.notify();
    });
    return changed;
}

void apply_goto_line(ui::App& app, const ui::Entity<widgets::CodeInput>& input, uint64_t line) {
    const std::string text = input.read().text();
    const size_t at = vim_clamp_normal(text, vim_line_first_non_blank(text, line));
    app.update(input, [&](widgets::CodeInput& c, ui::Context<widgets::CodeInput>& cx) {
        c.set_cursor(at, cx);
        c.scroll_to_offset(at, cx);
        cx.notify();
    });
}

}  // namespace code_editor
