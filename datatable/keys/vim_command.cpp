// Vim mode's command line and searches: "/" and "?" through the cells'
// texts without regard to case, "n", "N", "*" and "#", ":{n}" and ":$",
// and ":s" / ":%s" by regular expression. Substitutions run on RE2, whose
// matching takes linear time on any pattern a user types.
#include "datatable/editing/commit.h"
#include "datatable/keys/vim_ops.h"
#include "platform/core/utf8.h"
#include "sheetcore/text_space.h"

#include <re2/re2.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace datatable {

namespace {

// From this many texts a search spreads over the worker pool.
constexpr size_t kParallelSearchTexts = 50'000;

// Full Unicode lower-casing; ASCII texts, which lower-case alike either
// way, skip ICU.
void lower_into(std::string_view text, std::string& out) {
    out.clear();
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        out.resize(text.size());
        std::transform(text.begin(), text.end(), out.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
        return;
    }
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.toLower(icu::Locale::getRoot());
    u.toUTF8String(out);
}

// Whether the grid shows a data row: every row while the list is empty,
// else the rows it lists and those after its last entry. Hidden and
// filtered-out rows are left out, so a search never stops on them.
class ShownRows {
public:
    explicit ShownRows(const std::vector<uint64_t>& list)
        : list_(list), ascending_(std::is_sorted(list.begin(), list.end())) {
        if (!ascending_) listed_.insert(list.begin(), list.end());
    }
    bool operator()(uint64_t row) const {
        if (list_.empty() || row > list_.back()) return true;
        return ascending_ ? std::binary_search(list_.begin(), list_.end(), row) : listed_.count(row) > 0;
    }

private:
    const std::vector<uint64_t>& list_;
    bool ascending_;
    std::unordered_set<uint64_t> listed_;
};

bool vim_command_editor_open(const DataTable& t) {
    return t.edit.edit_mode == EditMode::Editing || t.edit.edit_mode == EditMode::Point;
}

// ":" followed by digits, optionally after one "+"; none when not a number
// or past 64 bits.
std::optional<uint64_t> row_number(std::string_view text) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const uint64_t d = static_cast<uint64_t>(c - '0');
        if (n > (std::numeric_limits<uint64_t>::max() - d) / 10) return std::nullopt;
        n = n * 10 + d;
    }
    return n;
}

void substitute(DataTable& t, const SubstituteCommand& cmd) {
    RE2::Options options;
    options.set_log_errors(false);
    const RE2 re((cmd.ignore_case ? "(?i)" : "") + cmd.pattern, options);
    if (!re.ok()) return;
    const std::string rewrite = vim_replacement_rewrite(cmd.replacement);
    std::string error;
    if (!re.CheckRewriteString(rewrite, &error)) return;
    const Cell home = vim::cursor_of(t);
    const uint64_t first = cmd.whole_sheet ? 0 : home.row;
    const uint64_t last = cmd.whole_sheet ? vim::last_data_row(t) : home.row;
    const uint64_t cols = std::min(vim::last_data_col(t), vim::kColumnCap);
    // Each changed cell records its own step; together they are one change.
    const size_t steps = t.history.undo_stack.size();
    for (uint64_t r = first; r <= last; ++r)
        for (uint64_t c = 0; c <= cols; ++c) {
            const std::string text = t.cell_input_text(r, c);
            if (text.empty() || text[0] == '=') continue;
            std::string out = text;
            if (cmd.global) RE2::GlobalReplace(&out, re, rewrite);
            else RE2::Replace(&out, re, rewrite);
            if (out == text) continue;
            // One committed edit per cell, validation and write-through
            // included.
            t.begin_edit(r, c, std::move(out), false, false);
            if (!vim_command_editor_open(t)) continue;
            commit_edit(t);
            // A rejected value keeps the editor open with its message; the
            // cells after it stay as they are.
            if (vim_command_editor_open(t)) {
                vim::join_steps_since(t, steps);
                return;
            }
        }
    vim::join_steps_since(t, steps);
    vim::place_cursor_at(t, home, false);
}

void execute(DataTable& t, VimState& s, char prefix, const std::string& text) {
    if (prefix == '/' || prefix == '?') {
        if (text.empty()) return;
        s.last_search = text;
        s.last_search_forward = prefix == '/';
        vim::search(t, text, s.last_search_forward);
        return;
    }
    const std::string_view cmd = sheetcore::trim(text);
    if (cmd.empty() || cmd == "+" || cmd == "-") return;
    if (const std::optional<uint64_t> n = row_number(cmd)) {
        vim::go_to_row(t, *n == 0 ? 0 : *n - 1, false);
        vim::scroll(t);
        return;
    }
    if (cmd == "$") {
        vim::go_to_row(t, vim::last_data_row(t), false);
        vim::scroll(t);
        return;
    }
    if (cmd.size() == 1) return;
    if (const std::optional<SubstituteCommand> sub = parse_substitute(cmd)) substitute(t, *sub);
}

// Whether a code point is a letter or digit of any script.
bool alphanumeric(char32_t c) {
    return u_isUAlphabetic(static_cast<UChar32>(c)) || (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0;
}

}  // namespace

namespace vim {

void command_line_key(DataTable& t, VimState& s, const ui::Keystroke& key) {
    std::string& line = *s.command_line;
    const std::string& k = key.key;
    if (k == "backspace") {
        if (line.empty()) s.command_line.reset();
        else {
            size_t i = line.size() - 1;
            while (i > 0 && (static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) --i;
            line.resize(i);
        }
        return;
    }
    if (k == "escape") {
        s.command_line.reset();
        return;
    }
    if (k == "enter" || k == "return") {
        const std::string text = std::move(line);
        s.command_line.reset();
        execute(t, s, s.command_prefix, text);
        return;
    }
    if (k == "tab" || k == "delete") return;
    if (const std::optional<std::string> typed = key.typed_text())
        if (static_cast<unsigned char>((*typed)[0]) >= 0x20) line += *typed;
}

void search(DataTable& t, const std::string& pattern, bool forward) {
    std::string needle;
    lower_into(pattern, needle);
    const uint64_t visible = t.view.visible_cols.size();
    const uint64_t width = std::max(visible == 0 ? 0 : visible - 1, std::min(last_data_col(t), kColumnCap)) + 1;
    const uint64_t height = last_data_row(t) + 1;
    if (height > std::numeric_limits<uint64_t>::max() / width) return;
    const uint64_t total = width * height;
    const Cell at = cursor_of(t);
    const uint64_t start = std::min(at.row, height - 1) * width + std::min(at.col, width - 1);
    // Only the cells the grid shows: a match in a hidden row or column
    // would put the cursor on another cell.
    const ShownRows row_shown(t.view.visible_rows);
    auto shown = [&](Cell cell) { return row_shown(cell.row) && display_col_of(t.view, cell.col).has_value(); };
    std::string lowered;
    auto matches = [&](std::string_view text) {
        if (text.empty()) return false;
        lower_into(text, lowered);
        return lowered.find(needle) != std::string::npos;
    };
    // A sheet without a data set shows nothing but its texts and its
    // spilled values: the nearest matching one in search order wins, found
    // in one pass over them instead of a read of every grid cell.
    if (!t.data.dataset && t.data.derived_columns->empty()) {
        // (distance in search order, cell); the cursor cell comes last.
        using Best = std::optional<std::pair<uint64_t, Cell>>;
        auto nearer = [](const Best& a, const Best& b) { return !b || (a && a->first < b->first) ? a : b; };
        auto consider = [&](Best& best, std::string& buffer, Cell cell, std::string_view text) {
            if (cell.row >= height || cell.col >= width || text.empty()) return;
            lower_into(text, buffer);
            if (buffer.find(needle) == std::string::npos || !shown(cell)) return;
            const uint64_t index = cell.row * width + cell.col;
            uint64_t distance = forward ? (index + total - start) % total : (start + total - index) % total;
            if (distance == 0) distance = total;
            best = nearer(Best(std::pair{distance, cell}), best);
        };
        const CellTextMap& texts = *t.content.cell_texts;
        Best best;
        if (texts.size() >= kParallelSearchTexts) {
            // The map's chunks split over the worker pool.
            best = tbb::parallel_reduce(
                tbb::blocked_range<size_t>(0, texts.bucket_count()), Best(),
                [&](const tbb::blocked_range<size_t>& chunks, Best found) {
                    std::string buffer;
                    for (size_t b = chunks.begin(); b < chunks.end(); ++b)
                        for (auto it = texts.begin(b); it != texts.end(b); ++it)
                            consider(found, buffer, it->first, it->second);
                    return found;
                },
                nearer);
        } else
            for (const auto& [cell, text] : texts) consider(best, lowered, cell, text);
        for (const auto& [cell, anchor] : *t.spill.spill_anchors)
            if (texts.count(cell) == 0) consider(best, lowered, cell, t.cell_input_text(cell.row, cell.col));
        if (best) {
            place_cursor_at(t, best->second, false);
            scroll(t);
        }
        return;
    }
    // Walk row by row from the cell after (before) the cursor's, the cursor
    // cell itself last.
    uint64_t row = start / width, col = start % width;
    for (uint64_t k = 1; k <= total; ++k) {
        if (forward) {
            if (++col == width) {
                col = 0;
                row = row + 1 == height ? 0 : row + 1;
            }
        } else if (col-- == 0) {
            col = width - 1;
            row = row == 0 ? height - 1 : row - 1;
        }
        if (!shown(Cell{row, col}) || !matches(t.cell_input_text(row, col))) continue;
        place_cursor_at(t, Cell{row, col}, false);
        scroll(t);
        return;
    }
}

void search_again(DataTable& t, VimState& s, bool reverse) {
    if (!s.last_search) return;
    search(t, *s.last_search, s.last_search_forward != reverse);
}

void search_cursor_text(DataTable& t, VimState& s, bool forward) {
    const Cell at = cursor_of(t);
    std::string text = t.cell_input_text(at.row, at.col);
    if (text.empty()) return;
    s.last_search = text;
    s.last_search_forward = forward;
    search(t, text, forward);
}

}  // namespace vim

std::optional<SubstituteCommand> parse_substitute(std::string_view text) {
    SubstituteCommand cmd;
    if (text.starts_with("%s")) {
        cmd.whole_sheet = true;
        text.remove_prefix(2);
    } else if (text.starts_with("s")) text.remove_prefix(1);
    else return std::nullopt;
    if (text.empty()) return std::nullopt;
    const auto [cp, len] = platform::decode_utf8(text);
    if (alphanumeric(cp)) return std::nullopt;
    const std::string_view delim = text.substr(0, len);
    text.remove_prefix(len);
    auto piece = [&](bool last) {
        if (last) return std::exchange(text, std::string_view());
        const size_t at = text.find(delim);
        std::string_view p = text.substr(0, at);
        text = at == std::string_view::npos ? std::string_view() : text.substr(at + delim.size());
        return p;
    };
    cmd.pattern = std::string(piece(false));
    if (cmd.pattern.empty()) return std::nullopt;
    cmd.replacement = std::string(piece(false));
    const std::string_view flags = piece(true);
    cmd.global = flags.find('g') != std::string_view::npos;
    cmd.ignore_case = flags.find('i') != std::string_view::npos;
    return cmd;
}

}  // namespace datatable
