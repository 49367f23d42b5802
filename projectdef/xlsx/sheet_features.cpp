#include "projectdef/xlsx/sheet_features.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "platform/core/log.h"
#include "platform/xlsx/future_functions.h"
#include "platform/xlsx/xml_text.h"
#include "projectdef/xlsx/conditional_formats.h"
#include "projectdef/xlsx/formula_text.h"
#include "sheetcore/dates.h"
#include "sheetcore/decimal_text.h"
#include "sheetcore/sparkline.h"
#include "sheetcore/text_space.h"

namespace projectdef {

namespace {

constexpr const char* kSheetFeaturesLog = "projectdef::xlsx";
// A merge's covered cells get the anchor's format up to this many cells;
// past it the range is still merged, its cells left as they are.
constexpr std::uint64_t kMaxMergeFill = 1'000'000;

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// "B2", "$b$2", "B+2" as a zero-based (row, column).
std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_a1_cell(std::string_view text) {
    std::string_view t = sheetcore::trim(text);
    std::size_t i = 0;
    while (i < t.size() && t[i] == '$') ++i;
    std::uint64_t col = 0;
    std::size_t letters = 0;
    while (i < t.size() && ((t[i] >= 'A' && t[i] <= 'Z') || (t[i] >= 'a' && t[i] <= 'z'))) {
        char up = static_cast<char>(t[i] & ~0x20);
        if (col > (std::numeric_limits<std::uint64_t>::max() - 26) / 26) return std::nullopt;
        col = col * 26 + static_cast<std::uint64_t>(up - 'A' + 1);
        ++i;
        ++letters;
    }
    if (letters == 0) return std::nullopt;
    while (i < t.size() && t[i] == '$') ++i;
    if (i < t.size() && t[i] == '+') ++i;
    if (i == t.size()) return std::nullopt;
    std::uint64_t row = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
        if (row > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) return std::nullopt;
        row = row * 10 + static_cast<std::uint64_t>(t[i] - '0');
    }
    if (row < 1) return std::nullopt;
    return std::make_pair(row - 1, col - 1);
}

std::string_view strip_quotes(std::string_view text) {
    std::string_view t = sheetcore::trim(text);
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') return t.substr(1, t.size() - 2);
    return t;
}

// The arguments between the first "(" and the last ")", split at the commas
// outside quotes and nested parentheses; quotes stay in the arguments.
std::optional<std::vector<std::string_view>> formula_arguments(std::string_view formula) {
    std::size_t open = formula.find('(');
    std::size_t close = formula.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
    std::string_view inner = formula.substr(open + 1, close - open - 1);
    std::vector<std::string_view> args;
    bool quoted = false;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < inner.size(); ++i) {
        char ch = inner[i];
        if (ch == '"') {
            quoted = !quoted;
        } else if (!quoted && ch == '(') {
            ++depth;
        } else if (!quoted && ch == ')') {
            depth = std::max(0, depth - 1);
        } else if (!quoted && depth == 0 && ch == ',') {
            args.push_back(inner.substr(start, i - start));
            start = i + 1;
        }
    }
    args.push_back(inner.substr(start));
    return args;
}

// A validation formula without its "=" and array marks, with the
// future-function prefixes unless it has them already.
std::string validation_formula(const std::optional<std::string>& field) {
    std::string_view t = without_formula_marks(field ? std::string_view(*field) : std::string_view());
    if (t.find("_xlfn.") != std::string_view::npos) return std::string(t);
    return xlsx::prefix_future_functions(t);
}

// A list source written as its items in double quotes ("a,b") as the
// workbook holds it: a quote inside an item doubled. The sheet reads the
// items between the outer quotes as they stand, so 5" pipe is an item of
// "5" pipe,6"; written so, the workbook's formula ended at the second quote.
std::optional<std::string> list_literal(const std::optional<std::string>& field) {
    if (!field) return std::nullopt;
    const std::string_view t = sheetcore::trim(*field);
    if (t.size() < 2 || t.front() != '"' || t.back() != '"') return std::nullopt;
    std::string out = "\"";
    for (char ch : t.substr(1, t.size() - 2)) {
        if (ch == '"') out += '"';
        out += ch;
    }
    out += '"';
    return out;
}

// A date or time bound as the worksheet reads it: a bound typed as a date
// (2024-01-01) or a time (9:00) is its serial number or fraction of a day,
// since the workbook reads the text as a formula (2024-01-01 is 2022, a
// date in 1905; 9:00 is no formula at all). A number or a formula stays.
std::string bound_formula(std::string formula, bool date) {
    const std::string_view t = sheetcore::trim(formula);
    if (t.empty() || sheetcore::parse_decimal(t)) return formula;
    const std::optional<double> serial = date ? sheetcore::parse_date_value(t) : sheetcore::time_of_day_fraction(t);
    if (!serial) return formula;
    std::string out;
    xlsx::append_xml_number(out, *serial);
    return out;
}

}  // namespace

void warn_left_out(std::string_view sheet_name, std::string_view prefix, const xlsx::XlsxError& error) {
    VX_LOG_WARN(kSheetFeaturesLog, "sheet '{}': {}{}; left out of the worksheet", sheet_name, prefix,
                xlsx::xlsx_error_text(error));
}

double worksheet_column_width(float px) {
    float chars = std::max(px / 7.0f, 2.0f);
    if (std::isnan(chars)) chars = 2.0f;
    return std::min(static_cast<double>(chars), 255.0);
}

std::optional<xlsx::DataValidation> worksheet_validation(const DataValidationRecord& record) {
    using V = xlsx::DataValidation;
    V v;
    static const std::pair<std::string_view, V::Type> kTypes[] = {
        {"whole", V::Type::Whole}, {"decimal", V::Type::Decimal},       {"date", V::Type::Date},
        {"time", V::Type::Time},   {"textLength", V::Type::TextLength}, {"list", V::Type::List},
        {"custom", V::Type::Custom}};
    auto type = std::find_if(std::begin(kTypes), std::end(kTypes), [&](const auto& t) { return t.first == record.kind; });
    if (type == std::end(kTypes)) return std::nullopt;
    v.type = type->second;
    const std::optional<std::string> literal = v.type == V::Type::List ? list_literal(record.formula1) : std::nullopt;
    v.formula1 = literal ? *literal : validation_formula(record.formula1);
    if (v.type != V::Type::List && v.type != V::Type::Custom) {
        static const std::pair<std::string_view, V::Operator> kOperators[] = {
            {"between", V::Operator::Between},
            {"notBetween", V::Operator::NotBetween},
            {"equal", V::Operator::Equal},
            {"notEqual", V::Operator::NotEqual},
            {"greaterThan", V::Operator::GreaterThan},
            {"greaterThanOrEqual", V::Operator::GreaterThanOrEqual},
            {"lessThan", V::Operator::LessThan},
            {"lessThanOrEqual", V::Operator::LessThanOrEqual}};
        if (record.operator_) {
            auto op = std::find_if(std::begin(kOperators), std::end(kOperators),
                                   [&](const auto& o) { return o.first == *record.operator_; });
            if (op == std::end(kOperators)) return std::nullopt;
            v.op = op->second;
        }
        if (v.op == V::Operator::Between || v.op == V::Operator::NotBetween) {
            v.formula2 = validation_formula(record.formula2);
        }
        if (v.type == V::Type::Date || v.type == V::Type::Time) {
            v.formula1 = bound_formula(std::move(v.formula1), v.type == V::Type::Date);
            v.formula2 = bound_formula(std::move(v.formula2), v.type == V::Type::Date);
        }
    }
    v.ignore_blank = record.allow_blank;
    v.show_dropdown = !record.hide_dropdown;
    if (record.error_style == "information") v.error_style = V::ErrorStyle::Information;
    else if (record.error_style == "warning") v.error_style = V::ErrorStyle::Warning;
    else v.error_style = V::ErrorStyle::Stop;
    return v;
}

std::optional<xlsx::Sparkline> worksheet_sparkline(std::string_view formula, std::uint64_t header_offset,
                                                   std::string_view worksheet_name) {
    auto args = formula_arguments(formula);
    if (!args || args->size() > 3) return std::nullopt;
    std::string_view range = sheetcore::trim((*args)[0]);
    if (range.find('!') != std::string_view::npos) return std::nullopt;
    std::size_t colon = range.find(':');
    auto from = parse_a1_cell(range.substr(0, colon));
    auto to = colon == std::string_view::npos ? from : parse_a1_cell(range.substr(colon + 1));
    if (!from || !to) return std::nullopt;
    xlsx::Sparkline s;
    s.sheet = std::string(worksheet_name);
    s.range.first_row = add_saturating(std::min(from->first, to->first), header_offset);
    s.range.last_row = add_saturating(std::max(from->first, to->first), header_offset);
    s.range.first_col = std::min(from->second, to->second);
    s.range.last_col = std::max(from->second, to->second);
    if (s.range.first_row != s.range.last_row && s.range.first_col != s.range.last_col) return std::nullopt;

    sheetcore::SparklineKind kind = sheetcore::SparklineKind::parse(args->size() > 1 ? strip_quotes((*args)[1]) : "");
    switch (kind) {
        case sheetcore::SparklineKind::Line:
        case sheetcore::SparklineKind::Area: s.type = xlsx::Sparkline::Type::Line; break;
        case sheetcore::SparklineKind::Column:
            s.type = xlsx::Sparkline::Type::Column;
            s.negative = true;
            break;
        case sheetcore::SparklineKind::WinLoss:
            s.type = xlsx::Sparkline::Type::WinLoss;
            s.negative = true;
            break;
        case sheetcore::SparklineKind::None: return std::nullopt;
    }
    if (args->size() > 2) {
        sheetcore::SparklineOptions options;
        if (!sheetcore::parse_sparkline_options(strip_quotes((*args)[2]), options)) return std::nullopt;
        if (options.color) s.series_color = rgb_from_floats(options.color->r, options.color->g, options.color->b);
        if (options.negcolor) {
            s.negative_color = rgb_from_floats(options.negcolor->r, options.negcolor->g, options.negcolor->b);
            s.negative = true;
        }
        s.high = s.low = options.minmax;
        s.first = options.first;
        s.last = options.last;
        s.axis_min = options.ymin;
        s.axis_max = options.ymax;
    }
    return s;
}

void write_sheet_features(const ProjectSheet& sheet, const SheetLayout& layout, const SheetFormats& formats,
                          xlsx::Workbook& book, xlsx::Worksheet& ws, std::string_view sheet_name,
                          const std::function<bool(std::uint64_t, std::uint64_t)>& has_text,
                          const SheetRenames& renames) {
    const std::uint64_t offset = layout.header_offset;
    auto row_of = [&](std::uint64_t r) { return add_saturating(r, offset); };

    // Columns: a width for every column, the first style of a column as its
    // format.
    std::uint64_t columns = std::max<std::uint64_t>(layout.col_count, sheet.col_widths.size());
    std::unordered_map<std::uint64_t, const AxisStyleRecord*> col_style;
    for (const AxisStyleRecord& r : sheet.col_styles) {
        col_style.emplace(r.index, &r);  // the first record of a column wins
        columns = std::max(columns, add_saturating(r.index, 1));
    }
    for (std::uint64_t c = 0; c < columns && c <= xlsx::kMaxCol; ++c) {
        float px = c < sheet.col_widths.size() ? sheet.col_widths[c] : 120.0f;
        std::optional<xlsx::FormatId> format;
        if (auto it = col_style.find(c); it != col_style.end()) format = book.add_format(style_format(*it->second));
        (void)ws.set_column(c, worksheet_column_width(px), format);
    }

    // Notes.
    for (const CellStyleRecord& r : sheet.cell_styles) {
        if (!r.comment || r.comment->empty()) continue;
        if (auto res = ws.write_note(row_of(r.row), r.col, *r.comment); !res) {
            warn_left_out(sheet_name, "xlsx note error: ", res.error());
        }
    }

    // Row heights; a zero height hides its row. A height that is not a
    // number or is negative would make the file unreadable: it is left out.
    for (const RowHeightRecord& r : sheet.excel.row_heights) {
        xlsx::WriteResult res;
        if (r.points == 0.0f) {
            res = ws.hide_row(row_of(r.row));
        } else if (std::isfinite(r.points) && r.points > 0.0f) {
            res = ws.set_row_height(row_of(r.row), static_cast<double>(r.points));
        } else {
            continue;
        }
        if (!res) warn_left_out(sheet_name, "xlsx row height error: ", res.error());
    }
    // Hidden rows, and the rows a filter leaves out.
    for (std::uint64_t r : sheet.hidden_rows) {
        if (row_of(r) <= xlsx::kMaxRow) (void)ws.hide_row(row_of(r));
    }
    if (!sheet.visible_rows.empty()) {
        std::unordered_set<std::uint64_t> shown(sheet.visible_rows.begin(), sheet.visible_rows.end());
        for (std::uint64_t r = 0; r < layout.row_count && row_of(r) <= xlsx::kMaxRow; ++r) {
            if (shown.count(r) == 0) (void)ws.hide_row(row_of(r));
        }
    }

    for (std::uint64_t c : sheet.excel.hidden_cols) {
        if (c <= xlsx::kMaxCol) (void)ws.hide_column(c);
    }

    if (const auto& tab = sheet.excel.tab_color) ws.set_tab_color(rgb_from_floats(tab->r, tab->g, tab->b));

    if (const auto& f = sheet.excel.autofilter) {
        xlsx::CellRect range{row_of(f->row0), f->col0, row_of(f->row1), f->col1};
        if (auto res = ws.set_autofilter(range); !res) warn_left_out(sheet_name, "xlsx autofilter error: ", res.error());
    }

    for (const HyperlinkRecord& link : sheet.excel.hyperlinks) {
        std::optional<std::string_view> tip;
        if (link.tooltip) tip = *link.tooltip;
        // "#Sheet!A1" leads to a place in the workbook, named as its formulas name it.
        std::string target = link.target;
        if (target.starts_with('#') && !renames.empty()) {
            std::string renamed = rename_sheets_in_formula("=" + target.substr(1), renames);
            target = "#" + renamed.substr(1);
        }
        if (auto res = ws.write_link(row_of(link.row), link.col, target, tip); !res) {
            warn_left_out(sheet_name, "xlsx hyperlink error: ", res.error());
        }
    }

    for (const DataValidationRecord& record : sheet.excel.validations) {
        auto validation = worksheet_validation(record);
        if (!validation) continue;
        // A list or bound read from a renamed sheet names its worksheet.
        for (std::string* f : {&validation->formula1, &validation->formula2})
            if (!renames.empty() && !f->empty()) *f = rename_sheets_in_formula("=" + *f, renames).substr(1);
        const auto& g = record.range;
        xlsx::CellRect range{row_of(g.row0), g.col0, row_of(g.row1), g.col1};
        if (auto res = ws.add_data_validation(range, std::move(*validation)); !res) {
            warn_left_out(sheet_name, "xlsx data validation error: ", res.error());
        }
    }

    // Conditional rules in list order; their range maps corner by corner,
    // as the cells do.
    for (const ConditionalRule& rule : sheet.conditional_rules) {
        const auto& g = rule.range;
        auto res = write_conditional_format(ws, rule, row_of(g.row0), g.col0, row_of(g.row1), g.col1);
        if (!res) {
            VX_LOG_WARN(kSheetFeaturesLog, "sheet '{}': conditional rule {}: {}; left out of the worksheet", sheet_name, rule.id,
                        res.message());
        }
    }

    if (sheet.frozen_rows != 0 || sheet.frozen_cols != 0) {
        if (auto res = ws.freeze_panes(row_of(sheet.frozen_rows), sheet.frozen_cols); !res) {
            warn_left_out(sheet_name, "xlsx freeze panes error: ", res.error());
        }
    }

    // Merges: the anchor keeps what the cell step wrote; the empty cells of
    // the range take the anchor's format. A covered cell that holds a value
    // keeps it, so that it reads back.
    for (const MergeRecord& m : sheet.merges) {
        xlsx::CellRect range;
        range.first_row = row_of(m.row);
        range.first_col = m.col;
        range.last_row = add_saturating(range.first_row, std::max<std::uint64_t>(m.row_span, 1) - 1);
        range.last_col = add_saturating(range.first_col, std::max<std::uint64_t>(m.col_span, 1) - 1);
        if (!ws.merge_range(range)) continue;
        const CellFormat* anchor = formats.cell_format(m.row, m.col);
        if (anchor == nullptr || anchor->id == 0) continue;
        const std::uint64_t cells =
            (range.last_row - range.first_row + 1) * (range.last_col - range.first_col + 1);
        if (cells > kMaxMergeFill) continue;
        for (std::uint64_t R = range.first_row; R <= range.last_row; ++R) {
            const std::uint64_t r = R - offset;
            for (std::uint64_t c = range.first_col; c <= range.last_col; ++c) {
                if (r == m.row && c == m.col) continue;
                if (has_text(r, c) || formats.cell_format(r, c) != nullptr) continue;
                (void)ws.write_blank(R, c, anchor->id);
            }
        }
    }
}

}  // namespace projectdef
