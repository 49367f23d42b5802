// The print document of a sheet and the job that carries it to the printer.
#include "src/actions/print_sheet.h"

#include <cups/cups.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include <fmt/format.h>

#include "datatable/dataset/temp_files.h"
#include "datatable/render/cell_style.h"
#include "datatable/render/format.h"
#include "platform/core/log.h"
#include "plotdsl/draw/rasterize.h"
#include "sheetcore/vertical_align.h"
#include "projectdef/metadata/text_forms.h"
#include "src/app/app_state.h"

namespace vantorix {

namespace {

constexpr const char* kPrintSheetLog = "Vantorix::print";
constexpr float kDefaultWidth = 80;
constexpr float kDefaultHeight = 24;

// A size as whole pixels, truncated toward zero; not-a-number gives 0.
long long whole_px(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9.2e18) return 9'200'000'000'000'000'000LL;
    if (v <= -9.2e18) return -9'200'000'000'000'000'000LL;
    return static_cast<long long>(v);
}

int channel(float c) {
    const float v = c * 255.0f;
    if (!(v > 0)) return 0;
    return v >= 255 ? 255 : static_cast<int>(v);
}

void append_rgba(std::string& out, const sheetcore::Rgba& c) {
    fmt::format_to(std::back_inserter(out), "rgba({},{},{},{})", channel(c.r), channel(c.g), channel(c.b), c.a);
}

// Letters, digits, space, apostrophe, comma, hyphen, full stop and
// underscore: a family made of these cannot leave the style attribute or
// start another declaration. A double quote would end the attribute.
bool plain_family(std::string_view family) {
    return std::all_of(family.begin(), family.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
               c == '\'' || c == ',' || c == '-' || c == '.' || c == '_';
    });
}

bool equals_no_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Whether the text reads as a floating-point number: an optional sign,
// digits with a decimal point and an exponent, or inf, infinity and nan in
// any letter case.
bool reads_as_float(std::string_view s) {
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
    if (s.empty() || s[0] == '+' || s[0] == '-') return false;
    if (equals_no_case(s, "inf") || equals_no_case(s, "infinity") || equals_no_case(s, "nan")) return true;
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    return end == s.data() + s.size() && (ec == std::errc() || ec == std::errc::result_out_of_range);
}

const char* border_width(uint8_t code) {
    switch (code) {
        case 2: return "2px";
        case 3: case 6: return "3px";
        default: return "1px";
    }
}

const char* border_kind(uint8_t code) {
    switch (code) {
        case 4: return "dashed";
        case 5: return "dotted";
        case 6: return "double";
        default: return "solid";
    }
}

// Whether a text aligns right under automatic alignment: a number, or an
// error text ("#DIV/0!").
bool aligns_right(std::string_view text) { return reads_as_float(text) || (!text.empty() && text.front() == '#'); }

// The style attribute's text of a cell; `auto_right` is what automatic
// alignment makes of its text (before its number format).
void append_cell_css(std::string& out, const datatable::render::CellTextStyle& st, bool auto_right) {
    using datatable::render::CellBorder;
    if (st.fill_color && st.fill_color->a > 0) {
        out += "background-color:";
        append_rgba(out, *st.fill_color);
        out += ';';
    }
    if (st.font_color) {
        out += "color:";
        append_rgba(out, *st.font_color);
        out += ';';
    }
    if (st.bold) out += "font-weight:bold;";
    if (st.italic) out += "font-style:italic;";
    if (st.underline && st.strikethrough) out += "text-decoration:underline line-through;";
    else if (st.underline) out += "text-decoration:underline;";
    else if (st.strikethrough) out += "text-decoration:line-through;";
    if (st.font_size > 0) fmt::format_to(std::back_inserter(out), "font-size:{:.1f}pt;", st.font_size / (4.0f / 3.0f));
    if (st.font_family) {
        const std::string_view family = *st.font_family ? std::string_view(**st.font_family) : std::string_view();
        out += "font-family:";
        out += plain_family(family) ? family : std::string_view("inherit");
        out += ';';
    }
    const char* align = "left";
    switch (st.align) {
        case 1: align = "left"; break;
        case 2: align = "center"; break;
        case 3: align = "right"; break;
        default:
            if (auto_right) align = "right";
            break;
    }
    fmt::format_to(std::back_inserter(out), "text-align:{};", align);
    const char* valign = "top";
    if (st.vertical_align == sheetcore::kVerticalMiddle) valign = "middle";
    else if (st.vertical_align == sheetcore::kVerticalBottom) valign = "bottom";
    fmt::format_to(std::back_inserter(out), "vertical-align:{};", valign);
    if (!st.wrap_text) out += "white-space:nowrap;";
    const std::pair<const char*, size_t> sides[] = {
        {"top", CellBorder::Top}, {"right", CellBorder::Right}, {"bottom", CellBorder::Bottom}, {"left", CellBorder::Left}};
    for (const auto& [name, side] : sides) {
        const uint8_t code = st.border.sides[side];
        if (code == 0) continue;
        fmt::format_to(std::back_inserter(out), "border-{}:{} {} ", name, border_width(code), border_kind(code));
        append_rgba(out, st.border.color);
        out += ';';
    }
    if (!st.border.any()) out += "border:1px solid #e0e0e0;";
}

// The text a formula's number is formatted from under `code` (its full
// value under a code of its own); none for any other cell.
std::optional<std::string> formula_number_text(const datatable::DataTable& t, uint64_t row, uint64_t col,
                                               std::string_view code) {
    const datatable::Cell cell{row, col};
    const auto it = t.content.cell_texts->find(cell);
    if (it == t.content.cell_texts->end() || it->second.size() < 2 || it->second.front() != '=') return std::nullopt;
    const auto v = t.content.cell_values->find(cell);
    if (v == t.content.cell_values->end() || !v->second.is_number()) return std::nullopt;
    return datatable::render::value_text_for_code(v->second, t.content.formula_result_strings->texts(), code);
}

// What the cell shows before its number format.
std::string cell_text(const datatable::DataTable& t, uint64_t row, uint64_t col) {
    const datatable::Cell cell{row, col};
    if (auto it = t.content.cell_texts->find(cell); it != t.content.cell_texts->end()) {
        const std::string& text = it->second;
        if (text.size() > 1 && text.front() == '=') {
            if (auto v = t.content.cell_values->find(cell); v != t.content.cell_values->end()) {
                std::string shown = v->second.display(*t.content.formula_result_strings);
                if (datatable::is_sparkline_payload(shown)) shown.clear();
                return shown;
            }
        }
        return text;
    }
    if (!t.data.dataset) return {};
    // A column computed from a formula beside a Data View's columns: its
    // name over the texts computed for the loaded rows.
    if (const auto d = t.data.derived_columns->find(col); d != t.data.derived_columns->end()) {
        if (row == 0) return d->second.name;
        const auto text = d->second.texts.find(row);
        return text == d->second.texts.end() ? std::string() : text->second;
    }
    return datatable::dataset_cell_text(t.data.dataset.get(), row, col);
}

// The pivot whose block the grid draws at a cell that shows nothing of its
// own; null elsewhere.
const datatable::EmbeddedPivot* pivot_drawn_at(const datatable::DataTable& t, uint64_t row, uint64_t col,
                                               std::string_view own) {
    if (!own.empty()) return nullptr;
    for (const datatable::EmbeddedPivot& p : t.view.embedded_pivots)
        if (datatable::pivot_cell_text(p, row, col)) return &p;
    return nullptr;
}

void append_plots(std::string& out, const datatable::DataTable& t, const std::vector<uint64_t>& rows,
                  const std::vector<uint64_t>& cols) {
    if (t.plots.list.empty() || t.plots.render_cache.empty()) return;
    std::vector<double> col_offsets{0}, row_offsets{0};
    for (uint64_t c : cols)
        col_offsets.push_back(col_offsets.back() + (c < t.view.col_widths.size() ? t.view.col_widths[c] : kDefaultWidth));
    for (uint64_t r : rows) {
        const auto h = t.view.row_heights.find(r);
        row_offsets.push_back(row_offsets.back() + (h == t.view.row_heights.end() ? kDefaultHeight : h->second));
    }
    for (const datatable::EmbeddedPlot& plot : t.plots.list) {
        const auto it = t.plots.render_cache.find(plot.id);
        if (it == t.plots.render_cache.end() || !it->second.svg) continue;
        const long long w = std::max(0LL, whole_px(plot.width));
        const long long h = std::max(0LL, whole_px(plot.height));
        if (w == 0 || h == 0 || w > plotdsl::kMaxRasterSide || h > plotdsl::kMaxRasterSide) continue;
        const plotdsl::RasterResult png =
            plotdsl::svg_rasterize(*it->second.svg, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
        const auto* bytes = std::get_if<plotdsl::raster::Png>(&png);
        if (!bytes) {
            VX_LOG_WARN(kPrintSheetLog, "print: plot {} left out, it did not rasterise", plot.id);
            continue;
        }
        const double left = (plot.anchor_col < col_offsets.size() ? col_offsets[plot.anchor_col] : 0.0) + plot.offset_x;
        const double top = (plot.anchor_row < row_offsets.size() ? row_offsets[plot.anchor_row] : 0.0) + 24.0 +
                           plot.offset_y;
        fmt::format_to(std::back_inserter(out),
                       "<img style=\"position:absolute;left:{:.0f}px;top:{:.0f}px;width:{:.0f}px;height:{:.0f}px;"
                       "pointer-events:none;\" src=\"data:image/png;base64,{}\"/>\n",
                       left, top, static_cast<double>(plot.width), static_cast<double>(plot.height),
                       projectdef::base64_encode(std::string_view(
                           reinterpret_cast<const char*>(bytes->bytes.data()), bytes->bytes.size())));
    }
}

}  // namespace

namespace {

void append_escaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c; break;
        }
    }
}

// What the sheet's conditional rules add to a cell's style attribute: the
// fill, font colour, bold and italic of the rules that apply, and a data
// bar as a background over its share of the cell from the left. A computed
// number is tested whole, as the grid tests it. The text is cleared when a
// bar is set not to show its value. Gives the mark of an icon set rule,
// which goes before the cell's text: a coloured arrow or light, or a rating
// of four bars (empty ones light).
std::string append_conditional_css(std::string& out, std::string& text, const datatable::DataTable& t,
                                   const datatable::ConditionalEvalContext& rules, uint64_t row, uint64_t col) {
    std::optional<datatable::ConditionalStyle> cf;
    const auto value = t.content.cell_values->find(datatable::Cell{row, col});
    if (value != t.content.cell_values->end() && value->second.is_number())
        cf = datatable::evaluate_conditional_rules(row, col, text, value->second.as_number(), rules);
    else
        cf = datatable::evaluate_conditional_rules(row, col, text, rules);
    if (!cf) return {};
    if (cf->fill) {
        out += "background-color:";
        append_rgba(out, *cf->fill);
        out += ';';
    }
    if (cf->font_color) {
        out += "color:";
        append_rgba(out, *cf->font_color);
        out += ';';
    }
    if (cf->bold) out += "font-weight:bold;";
    if (cf->italic) out += "font-style:italic;";
    if (cf->bar_show_value) {
        const double share = 100.0 * std::clamp(static_cast<double>(cf->bar_fraction), 0.0, 1.0);
        out += "background-image:linear-gradient(to right,";
        append_rgba(out, cf->bar_color);
        fmt::format_to(std::back_inserter(out), " {:.1f}%,transparent {:.1f}%);", share, share);
        if (!*cf->bar_show_value) text.clear();
    }
    if (!cf->icon_set) return {};
    static constexpr const char* kColors[] = {"#d92626", "#f2a60d", "#29a329"};
    const uint8_t icon = cf->icon;
    switch (*cf->icon_set) {
        case datatable::IconSetKind::ThreeArrows: {
            static constexpr const char* kArrows[] = {"\u25BC", "\u25B6", "\u25B2"};
            return fmt::format("<span style=\"color:{}\">{}</span> ", kColors[std::min<uint8_t>(icon, 2)],
                               kArrows[std::min<uint8_t>(icon, 2)]);
        }
        case datatable::IconSetKind::ThreeTrafficLights:
            return fmt::format("<span style=\"color:{}\">\u25CF</span> ", kColors[std::min<uint8_t>(icon, 2)]);
        case datatable::IconSetKind::FiveRating: {
            static constexpr const char* kBars[] = {"\u2582", "\u2584", "\u2586", "\u2588"};
            std::string mark = "<span style=\"color:#29a329\">";
            for (uint8_t i = 0; i < 4; ++i) {
                if (i == icon) mark += "</span><span style=\"color:#bfbfbf\">";
                mark += kBars[i];
            }
            return mark + "</span> ";
        }
    }
    return {};
}

// What every cell of one style id writes the same: its style attribute's
// text (for each outcome of automatic alignment) and its number format.
struct PrintStyle {
    std::string css_left, css_right;
    bool automatic = false;
    std::string code;
    datatable::render::NumberFormat format;
};

}  // namespace

std::string escape_html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_escaped(out, text);
    return out;
}

PrintExtent sheet_print_extent(const datatable::DataTable& t) {
    // The cells holding texts or styles, and rows with a height of their
    // own; at least the data set's extent.
    uint64_t rows = 0, cols = 0;
    for (const auto& [cell, text] : *t.content.cell_texts) {
        rows = std::max(rows, cell.row + 1);
        cols = std::max(cols, cell.col + 1);
    }
    for (const auto& [cell, id] : *t.format.cell_styles) {
        rows = std::max(rows, cell.row + 1);
        cols = std::max(cols, cell.col + 1);
    }
    for (const auto& [row, height] : t.view.row_heights) rows = std::max(rows, row + 1);
    // A pivot's block is drawn over the sheet's cells: a sheet holding only
    // a pivot prints the pivot.
    for (const datatable::EmbeddedPivot& p : t.view.embedded_pivots) {
        const auto [block_rows, block_cols] = datatable::pivot_block_size(*p.state);
        if (block_rows == 0 || block_cols == 0) continue;
        rows = std::max(rows, p.anchor_row + block_rows);
        cols = std::max(cols, p.anchor_col + block_cols);
    }
    if (t.data.dataset) {
        rows = std::max(rows, t.row_count());
        cols = std::max(cols, t.col_count());
        for (const auto& [col, derived] : *t.data.derived_columns) cols = std::max(cols, col + 1);
    }
    return {rows, cols};
}

std::string sheet_print_html(datatable::DataTable& t, std::string_view title) {
    using datatable::Cell;
    const auto [rows, cols] = sheet_print_extent(t);
    const std::string escaped_title = escape_html(title);
    if (rows == 0 || cols == 0)
        return fmt::format(
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>{}</title></head><body><p>(empty sheet)</p>"
            "</body></html>",
            escaped_title);

    // The first `rows` display rows (hidden ones left out, so the count of
    // printed rows stays the used count), the same for columns.
    std::vector<uint64_t> shown_rows(rows), shown_cols(cols);
    for (uint64_t p = 0; p < rows; ++p) shown_rows[p] = datatable::data_row_at(t.view, p);
    for (uint64_t p = 0; p < cols; ++p) shown_cols[p] = datatable::data_col_at(t.view, p);

    std::string out;
    out.reserve(512 * 1024);
    out += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n";
    fmt::format_to(std::back_inserter(out), "<title>{}</title>\n", escaped_title);
    out += "<style>\n"
           "  * { box-sizing: border-box; margin: 0; padding: 0; }\n"
           "  body { font-family: sans-serif; font-size: 11px; }\n"
           "  table { border-collapse: collapse; table-layout: fixed; }\n"
           "  td { overflow: hidden; padding: 1px 3px; vertical-align: bottom; }\n"
           "  @media print {\n"
           "    -webkit-print-color-adjust: exact;\n"
           "    print-color-adjust: exact;\n"
           "    color-adjust: exact;\n"
           "  }\n"
           "</style>\n"
           "</head>\n<body>\n"
           "<div style=\"position:relative;display:inline-block;\">\n"
           "<table>\n"
           "<colgroup>\n";
    for (uint64_t c : shown_cols) {
        const float w = c < t.view.col_widths.size() ? t.view.col_widths[c] : kDefaultWidth;
        fmt::format_to(std::back_inserter(out), "  <col style=\"width:{}px\">\n", whole_px(w));
    }
    out += "</colgroup>\n<thead><tr style=\"background:#f0f0f0;font-weight:bold;\">\n";
    for (uint64_t c : shown_cols) {
        const std::string_view name = c < t.view.column_names.size() ? std::string_view(t.view.column_names[c]) : "";
        fmt::format_to(std::back_inserter(out), "  <td style=\"border:1px solid #ccc;text-align:center;\">{}</td>\n",
                       escape_html(name));
    }
    out += "</tr></thead>\n<tbody>\n";

    const sheetcore::MergeMap& merges = *t.format.merges;
    std::unordered_map<uint16_t, PrintStyle> styles;
    const bool conditional = !t.conditional.conditional_rules->empty();
    const datatable::ConditionalEvalContext rules =
        conditional ? t.conditional_context() : datatable::ConditionalEvalContext{};
    for (uint64_t r : shown_rows) {
        const auto h = t.view.row_heights.find(r);
        fmt::format_to(std::back_inserter(out), "<tr style=\"height:{}px\">\n",
                       whole_px(h == t.view.row_heights.end() ? kDefaultHeight : h->second));
        for (uint64_t c : shown_cols) {
            uint64_t row_span = 1, col_span = 1;
            // Covered: inside a range whose anchor is another cell.
            if (merges.is_merged(r, c)) continue;
            if (const std::optional<sheetcore::MergeRange> m = merges.merge_at(r, c); m && m->row == r && m->col == c) {
                row_span = m->row_span;
                col_span = m->col_span;
            }
            std::string text = cell_text(t, r, c);
            // Cells of one style share their attribute and format.
            const uint16_t id = datatable::effective_style_id(t.format, r, c);
            auto style = styles.find(id);
            if (style == styles.end()) {
                const datatable::render::CellTextStyle st = datatable::render::resolve_cell_text_style(r, c, t.format);
                const sheetcore::SharedText code = datatable::render::resolve_cell_style(r, c, t.format);
                PrintStyle ps;
                ps.automatic = st.align == 0;
                append_cell_css(ps.css_left, st, false);
                append_cell_css(ps.css_right, st, true);
                ps.code = code ? std::string(*code) : std::string("General");
                ps.format = datatable::render::NumberFormat::compile(ps.code);
                style = styles.emplace(id, std::move(ps)).first;
            }
            const PrintStyle& ps = style->second;
            // A pivot's cell prints what the grid draws there, read by the
            // cell's number format as the grid reads it.
            // A formula's number is formatted from its full value, as the
            // grid formats it.
            std::string source;
            if (const datatable::EmbeddedPivot* pivot = pivot_drawn_at(t, r, c, text))
                text = datatable::pivot_cell_formatted_input(*pivot, r, c, ps.code,
                                                             *datatable::pivot_cell_text(*pivot, r, c));
            else if (std::optional<std::string> full = formula_number_text(t, r, c, ps.code))
                source = std::move(*full);
            out += "  <td style=\"";
            out += ps.automatic && aligns_right(text) ? ps.css_right : ps.css_left;
            const std::string mark = conditional ? append_conditional_css(out, text, t, rules, r, c) : std::string();
            out += '"';
            if (col_span > 1) fmt::format_to(std::back_inserter(out), " colspan=\"{}\"", col_span);
            if (row_span > 1) fmt::format_to(std::back_inserter(out), " rowspan=\"{}\"", row_span);
            out += '>';
            out += mark;
            append_escaped(out, datatable::render::format_with_number_format(source.empty() ? text : source, ps.format));
            out += "</td>\n";
        }
        out += "</tr>\n";
    }
    out += "</tbody>\n</table>\n";
    append_plots(out, t, shown_rows, shown_cols);
    out += "</div>\n</body>\n</html>\n";
    return out;
}

namespace {

class CupsPrintSink final : public PrintSink {
public:
    platform::Result<int> submit(const std::filesystem::path& file, const std::string& title) override {
        // cupsPrintFile refuses a null destination name: the default
        // destination is looked up by name first.
        cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
        if (!dest) {
            const char* why = cupsLastErrorString();
            VX_LOG_WARN(kPrintSheetLog, "print: no default destination: {}", why ? why : "");
            return platform::Err(std::string("print: no default printer") + (why && *why ? std::string(": ") + why : ""));
        }
        const std::string name = dest->name ? dest->name : "";
        cupsFreeDests(1, dest);
        const int job = cupsPrintFile(name.c_str(), file.c_str(), title.c_str(), 0, nullptr);
        if (job <= 0) {
            VX_LOG_WARN(kPrintSheetLog, "print: cupsPrintFile failed (job_id={})", job);
            const char* why = cupsLastErrorString();
            return platform::Err(std::string("print: ") + (why && *why ? why : "the print system refused the job"));
        }
        return job;
    }
};

// Writes the whole text to the descriptor; the OS's message on failure.
platform::Result<void> write_all(const std::filesystem::path& path, std::string_view text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return platform::Err("print: " + path.string() + ": " + std::strerror(errno));
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return platform::Err("print: " + path.string() + ": " + std::strerror(err));
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) return platform::Err("print: " + path.string() + ": " + std::strerror(errno));
    return {};
}

}  // namespace

std::shared_ptr<PrintSink> cups_print_sink() { return std::make_shared<CupsPrintSink>(); }

void VantorApp::print_active_sheet(ui::Context<VantorApp>& cx) {
    const Tab* tab = workspace.active_tab();
    const SheetHandle* sheet = tab ? tab->sheet() : nullptr;
    if (!sheet) return;
    const std::string title = tab->name;
    const PrintExtent extent = sheet_print_extent(sheet->read());

    // The sink logs its own refusals; the steps before it log here.
    const auto fail = [&](const std::string& why, bool log = true) {
        if (log) VX_LOG_WARN(kPrintSheetLog, "{}", why);
        notify(NotificationKind::Warning, kPrintFailed, why, cx);
    };
    if (title.find('\0') != std::string::npos) return fail("print: the tab's name holds a NUL character");
    // A printout of millions of cells is no printout: its document alone
    // would take more memory than the machine has.
    if (extent.rows > kMaxPrintCells || extent.cols > kMaxPrintCells || extent.rows * extent.cols > kMaxPrintCells)
        return fail(fmt::format("print: the sheet uses {} rows and {} columns; at most {} cells can be printed",
                                extent.rows, extent.cols, kMaxPrintCells));
    std::string html;
    sheet->update(cx.app(), [&](datatable::DataTable& t, ui::Context<datatable::DataTable>&) {
        html = sheet_print_html(t, title);
    });
    // A file of this window's own, readable by its user alone; the last
    // one stays until the next print or the window's end.
    platform::Result<datatable::TempFile> file = datatable::TempFile::create("zorbel_print-", ".html");
    if (!file) return fail(file.message());
    if (platform::Result<void> written = write_all(file->path(), html); !written) return fail(written.message());
    actions.print_file = std::make_shared<datatable::TempFile>(std::move(*file));
    if (!actions.print_sink) actions.print_sink = cups_print_sink();
    if (platform::Result<int> job = actions.print_sink->submit(actions.print_file->path(), title); !job) return fail(job.message(), false);
}

}  // namespace vantorix
