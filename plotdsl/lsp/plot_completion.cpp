#include "plotdsl/lsp/plot_completion.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "plotdsl/geo/boundary_table.h"
#include "plotdsl/geo/user_geo.h"
#include "plotdsl/lsp/cursor_context.h"
#include "plotdsl/lsp/plot_docs.h"
#include "plotdsl/model/css_colors.h"
#include "plotdsl/model/form_catalogue.h"
#include "plotdsl/model/mark_table.h"
#include "plotdsl/model/scale_spec.h"
#include "sheetcore/ascii.h"
#include "sheetcore/text_space.h"

namespace plotdsl::lsp {
namespace {

using Sv = std::string_view;

constexpr std::array<Sv, 34> kHeaders{
    "[plot]", "[aes]", "[[layer]]", "[theme]", "[scale.x]", "[scale.y]", "[scale.fill]", "[scale.stroke]",
    "[scale.size]", "[scale.alpha]", "[coord_cartesian]", "[coord_flip]", "[facet_wrap]", "[facet_grid]",
    "[scale_x_continuous]", "[scale_y_continuous]", "[scale_x_discrete]", "[scale_y_discrete]",
    "[scale_fill_manual]", "[scale_fill_brewer]", "[scale_fill_steps]", "[scale_stroke_manual]",
    "[scale_stroke_brewer]", "[scale_stroke_steps]", "[scale_size]", "[scale_alpha]", "[scale_x_log10]",
    "[scale_y_log10]", "[scale_x_log2]", "[scale_y_log2]", "[scale_x_reverse]", "[scale_y_reverse]",
    "[scale_x_sqrt]", "[scale_y_sqrt]"};

constexpr std::array<std::pair<Sv, Sv>, 10> kPlotKeys{{
    {"title", "\"\""}, {"subtitle", "\"\""}, {"x_label", "\"\""}, {"y_label", "\"\""},
    {"width", "800"}, {"height", "500"}, {"background", "\"#ffffff\""},
    {"font_family", "\"sans-serif\""}, {"font_size", "12"}, {"title_align", "\"center\""}}};

constexpr std::array<Sv, 11> kAesKeys{"x", "y", "fill", "stroke", "size", "shape",
                                       "alpha", "linetype", "label", "weight", "group"};

constexpr std::array<std::pair<Sv, Sv>, 9> kCommonLayerKeys{{
    {"type", "\"points\""}, {"stat", "\"identity\""}, {"position", "\"identity\""},
    {"tooltip", "\"\""}, {"hover_color", "\"\""}, {"hover_fill", "\"\""},
    {"hover_size", "2"}, {"hover_stroke_width", "1"}, {"hover_opacity", "1"}}};

constexpr std::array<Sv, 7> kDefaultLayerParams{"fill", "stroke", "alpha", "size", "linewidth", "linetype", "shape"};

// The parameter catalogue's editor snippets, first row of a key wins.
constexpr std::array<std::pair<Sv, Sv>, 71> kSnippets{{
    {"alpha", "${1:1}"}, {"width", "${1:0.9}"}, {"size", "${1:3}"}, {"linewidth", "${1:1}"},
    {"linetype", "\"${1:solid}\""}, {"shape", "\"${1:circle}\""}, {"bins", "${1:30}"},
    {"overlap", "${1:1.4}"}, {"gap", "${1:1}"}, {"method", "\"${1:lm}\""}, {"span", "${1:0.75}"},
    {"se", "${1:true}"}, {"level", "${1:0.95}"}, {"censor_size", "${1:4}"}, {"hjust", "${1:0.5}"},
    {"vjust", "${1:0.5}"}, {"angle", "${1:0}"}, {"spacing", "${1:1}"}, {"bandwidth", "\"${1:auto}\""},
    {"scale_height", "${1:1}"}, {"baseline", "${1:0}"}, {"jitter_width", "${1:35}"},
    {"jitter_height", "${1:0}"}, {"connector", "${1:false}"}, {"show_values", "${1:true}"},
    {"filled", "${1:false}"}, {"smooth", "${1:false}"}, {"show_pct", "${1:false}"},
    {"labels", "${1:true}"}, {"arrow", "${1:false}"}, {"curve", "${1:false}"},
    {"curvature", "${1:0.3}"}, {"outliers", "${1:true}"}, {"outlier_size", "${1:2}"},
    {"color_positive", "\"${1:#2ca02c}\""}, {"color_negative", "\"${1:#d62728}\""},
    {"color_total", "\"${1:#1f77b4}\""}, {"label_color", "\"${1:#444444}\""},
    {"type", "\"${1:points}\""}, {"labels_format", "\"${1:comma}\""}, {"n_breaks", "${1:5}"},
    {"node_width", "${1:16}"}, {"node_pad", "${1:12}"}, {"iterations", "${1:32}"},
    {"label_size", "${1:12}"}, {"node_scale", "${1:1}"}, {"bundle", "${1:0.5}"}, {"pad", "${1:2}"},
    {"rank", "${1:true}"}, {"rank_direction", "\"${1:desc}\""}, {"sort", "\"${1:original}\""},
    {"stat", "\"${1:identity}\""}, {"position", "\"${1:identity}\""}, {"tooltip", "\"${1:{x}, {y}}\""},
    {"n", "${1:200}"}, {"yintercept", "${1:0}"}, {"xintercept", "${1:0}"}, {"intercept", "${1:0}"},
    {"slope", "${1:1}"}, {"palette", "\"${1:Set1}\""}, {"direction", "${1:1}"},
    {"scale", "\"${1:area}\""}, {"side", "\"${1:both}\""}, {"show_box", "${1:false}"},
    {"show_points", "${1:false}"}, {"show_quantiles", "${1:false}"}, {"bw_adjust", "${1:1}"},
    {"kernel", "\"${1:gaussian}\""}, {"jitter", "${1:0}"}, {"min_n", "${1:3}"}, {"n_eval", "${1:80}"}}};

constexpr std::array<Sv, 17> kStats{"identity", "count", "bin", "density", "smooth", "boxplot",
                                     "summary", "violin", "cumulative", "qq", "unique", "sum",
                                     "percent", "rolling", "function", "ellipse", "bin2d"};
constexpr std::array<Sv, 5> kPositions{"identity", "stack", "dodge", "fill", "jitter"};
constexpr std::array<Sv, 6> kLabelFormats{"dollar", "percent", "comma", "scientific", "compact", "compact_dollar"};
constexpr std::array<Sv, 4> kProjections{"auto", "equirectangular", "mercator", "albers"};
constexpr std::array<Sv, 7> kContinents{"africa", "antarctica", "asia", "europe",
                                         "north_america", "oceania", "south_america"};

constexpr std::array<std::pair<Sv, Sv>, 7> kTooltipPlaceholders{{
    {"{x}", "X-axis value"},
    {"{y}", "Y-axis value"},
    {"{label}", "Label aesthetic value"},
    {"{count}", "Observation count (stat = \"count\" layers)"},
    {"{pct}", "Percentage (stat = \"percent\" layers)"},
    {"{ymin}", "Lower error bar bound"},
    {"{ymax}", "Upper error bar bound"},
}};

// What one request shares among the item builders.
struct Request {
    std::string_view text;
    std::size_t cursor;
    std::string token;
    Range token_range;
    // The token as candidates are compared with it: lower-cased, and without
    // the double quote a value was opened with, so that `type = "po` still
    // offers points (the replacement covers the quote all the same).
    std::string match_key;
};

std::string match_key_of(std::string_view token) {
    if (token.starts_with('"')) token.remove_prefix(1);
    return sheetcore::ascii_lowercase(token);
}

bool matches(const Request& req, std::string_view candidate) {
    if (req.match_key.size() > candidate.size()) return false;
    for (std::size_t i = 0; i < req.match_key.size(); ++i) {
        if (sheetcore::ascii_lower(candidate[i]) != req.match_key[i]) return false;
    }
    return true;
}

std::string in_quotes(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    out += s;
    out += '"';
    return out;
}

std::optional<std::string> doc_text(std::optional<std::string_view> doc) {
    if (!doc) return std::nullopt;
    return std::string(*doc);
}

// Quoted value items: label and new text are the quoted candidate.
template <class List>
void add_values(const Request& req, const List& list, std::vector<CompletionItem>& out) {
    for (std::string_view v : list) {
        if (!matches(req, v)) continue;
        CompletionItem item;
        item.label = in_quotes(v);
        item.kind = CompletionKind::EnumMember;
        item.documentation = doc_text(value_doc(v));
        item.edit = {req.token_range, in_quotes(v)};
        item.insert_text_format = InsertTextFormat::PlainText;
        out.push_back(std::move(item));
    }
}

std::vector<CompletionItem> mark_items(const Request& req) {
    std::vector<std::string_view> names;
    for (const MarkSpec& spec : mark_table()) names.push_back(spec.name());
    std::vector<CompletionItem> out;
    add_values(req, names, out);
    return out;
}

std::vector<CompletionItem> palette_items(const Request& req) {
    std::vector<CompletionItem> out;
    for (const BrewerPaletteInfo& p : brewer_palettes()) {
        if (!matches(req, p.name)) continue;
        CompletionItem item;
        item.label = in_quotes(p.name);
        item.kind = CompletionKind::EnumMember;
        item.detail = std::string(p.description);
        item.edit = {req.token_range, in_quotes(p.name)};
        out.push_back(std::move(item));
    }
    return out;
}

// Region tokens hold a colon ("continent:europe"), so their token runs back
// over it: with the colon as a delimiter, `continent:eu` would match nothing.
std::vector<CompletionItem> region_items(Request req) {
    std::size_t start = req.cursor - req.token.size();
    while (start > 0 && req.text[start - 1] == ':') {
        std::size_t before = start - 1;
        std::string prefix = token_before(req.text, before);
        start = before - prefix.size();
    }
    req.token = std::string(req.text.substr(start, req.cursor - start));
    req.token_range = span_range(req.text, start, req.cursor);
    req.match_key = match_key_of(req.token);
    std::vector<std::string> tokens;
    tokens.emplace_back("world");
    for (std::string_view c : kContinents) tokens.push_back("continent:" + std::string(c));
    for (const std::string& name : geo::builtin_geo_names()) tokens.push_back("country:" + name);
    for (const geo::UserGeoSet* set : geo::sorted_user_geo_sets()) tokens.push_back("user:" + set->id);
    std::vector<CompletionItem> out;
    for (const std::string& t : tokens) {
        if (!matches(req, t)) continue;
        CompletionItem item;
        item.label = in_quotes(t);
        item.kind = CompletionKind::EnumMember;
        item.edit = {req.token_range, in_quotes(t)};
        item.insert_text_format = InsertTextFormat::PlainText;
        out.push_back(std::move(item));
    }
    return out;
}

std::vector<CompletionItem> color_items(const Request& req) {
    std::vector<CompletionItem> out;
    for (const NamedColor& c : css_named_colors()) {
        if (!matches(req, c.name)) continue;
        char hex[8];
        std::snprintf(hex, sizeof hex, "#%06X", static_cast<unsigned>(c.rgb));
        CompletionItem item;
        item.label = std::string(c.name);
        item.detail = std::string(hex);
        item.kind = CompletionKind::Color;
        item.edit = {req.token_range, in_quotes(c.name)};
        item.insert_text_format = InsertTextFormat::PlainText;
        out.push_back(std::move(item));
    }
    return out;
}

std::vector<CompletionItem> tooltip_items(const Request& req) {
    // The placeholder replaces the "{" just typed.
    std::size_t start = req.cursor == 0 ? 0 : req.cursor - 1;
    Range range = span_range(req.text, start, req.cursor);
    std::vector<CompletionItem> out;
    for (auto [label, detail] : kTooltipPlaceholders) {
        CompletionItem item;
        item.label = std::string(label);
        item.detail = std::string(detail);
        item.kind = CompletionKind::Value;
        item.edit = {range, std::string(label)};
        out.push_back(std::move(item));
    }
    return out;
}

std::string range_text(std::string_view sheet, std::string_view letters) {
    std::string out = "\"";
    out += sheet;
    out += '!';
    out += letters;
    out += "1:";
    out += letters;
    out += "9999\"";
    return out;
}

std::vector<CompletionItem> range_items(const Request& req, const std::vector<SheetHeaders>& sheets) {
    std::vector<CompletionItem> out;
    for (const SheetHeaders& sheet : sheets) {
        if (sheet.columns.empty()) continue;
        CompletionItem head;
        head.label = sheet.name + "!...";
        head.detail = std::to_string(sheet.columns.size()) + " columns";
        head.kind = CompletionKind::Reference;
        head.edit = {req.token_range, range_text(sheet.name, "A")};
        out.push_back(std::move(head));
        for (std::size_t i = 0; i < sheet.columns.size(); ++i) {
            std::string letters = column_letters(i);
            CompletionItem item;
            item.label = sheet.name + "." + sheet.columns[i];
            item.detail = letters;
            item.kind = CompletionKind::Field;
            item.edit = {req.token_range, range_text(sheet.name, letters)};
            out.push_back(std::move(item));
        }
    }
    return out;
}

// On a header line (`on_header_line`) the token is the line from its first
// non-blank character, so the typed brackets belong to it.
std::vector<CompletionItem> header_items(const Request& req, bool on_header_line) {
    Request header_req = req;
    if (on_header_line) {
        std::size_t nl = req.cursor == 0 ? std::string_view::npos : req.text.rfind('\n', req.cursor - 1);
        std::size_t line_start = nl == std::string_view::npos ? 0 : nl + 1;
        std::string_view typed = sheetcore::trim_start(req.text.substr(line_start, req.cursor - line_start));
        header_req.match_key = sheetcore::ascii_lowercase(typed);
        header_req.token_range = span_range(req.text, req.cursor - typed.size(), req.cursor);
    }
    std::vector<CompletionItem> out;
    for (std::string_view h : kHeaders) {
        if (!matches(header_req, h)) continue;
        CompletionItem item;
        item.label = std::string(h);
        item.kind = CompletionKind::Keyword;
        std::string_view name = h;
        while (!name.empty() && (name.front() == '[' || name.front() == ']')) name.remove_prefix(1);
        while (!name.empty() && (name.back() == '[' || name.back() == ']')) name.remove_suffix(1);
        item.documentation = doc_text(section_doc(name));
        item.edit = {header_req.token_range, std::string(h)};
        out.push_back(std::move(item));
    }
    return out;
}

void add_key(const Request& req, std::string_view key, std::string_view value, bool plot_doc,
             std::vector<CompletionItem>& out) {
    if (!matches(req, key)) return;
    CompletionItem item;
    item.label = std::string(key);
    item.kind = CompletionKind::Field;
    if (plot_doc) item.documentation = doc_text(key_doc(key, "plot"));
    item.edit = {req.token_range, std::string(key) + " = " + std::string(value)};
    item.insert_text_format = InsertTextFormat::Snippet;
    out.push_back(std::move(item));
}

std::vector<Sv> scale_section_keys(std::string_view scale) {
    if (scale == "scale_x_continuous" || scale == "scale_y_continuous") {
        return {"type", "min", "max", "limits", "labels_format", "labels_rotation", "breaks_by", "n_breaks", "hide"};
    }
    if (scale == "scale_x_discrete" || scale == "scale_y_discrete") return {"type", "limits", "labels_rotation", "hide"};
    if (scale == "scale_fill_manual" || scale == "scale_stroke_manual") return {"type", "values", "palette"};
    if (scale == "scale_fill_brewer" || scale == "scale_stroke_brewer") return {"palette", "direction"};
    if (scale == "scale_fill_steps" || scale == "scale_stroke_steps") return {"values", "n"};
    if (scale == "scale_size" || scale == "scale_alpha") return {"type", "range"};
    return {};
}

std::vector<CompletionItem> key_items(const Request& req, const PlotSection& section) {
    std::vector<CompletionItem> out;
    switch (section.kind) {
    case SectionKind::Plot:
        for (auto [key, value] : kPlotKeys) add_key(req, key, value, true, out);
        break;
    case SectionKind::Aes:
        for (std::string_view key : kAesKeys) add_key(req, key, key_value_text(key), false, out);
        break;
    case SectionKind::Layer: {
        std::vector<Sv> keys;
        for (auto [key, value] : kCommonLayerKeys) {
            keys.push_back(key);
            add_key(req, key, value, false, out);
        }
        std::vector<Sv> params = section.payload ? mark_params(*section.payload)
                                                 : std::vector<Sv>(kDefaultLayerParams.begin(), kDefaultLayerParams.end());
        for (std::string_view p : params) {
            if (std::find(keys.begin(), keys.end(), p) != keys.end()) continue;
            keys.push_back(p);
            add_key(req, p, key_value_text(p), false, out);
        }
        break;
    }
    case SectionKind::Scale:
        for (std::string_view key : scale_section_keys(section.payload.value_or(""))) {
            add_key(req, key, key_value_text(key), false, out);
        }
        break;
    default:
        break;
    }
    return out;
}

}  // namespace

std::vector<std::string_view> section_header_list() { return {kHeaders.begin(), kHeaders.end()}; }

std::string_view key_value_text(std::string_view key) {
    for (auto [k, snippet] : kSnippets) {
        if (k == key) return snippet;
    }
    if (key == "height") return "${1:0}";
    if (key == "window") return "${1:7}";
    return "\"${1:}\"";
}

std::vector<std::string_view> mark_params(std::string_view mark) {
    std::string_view name = mark;
    if (mark == "scatter") name = "points";
    else if (mark == "errorbar") name = "linerange";
    else if (mark.starts_with("geom_")) name = mark.substr(5);
    for (const MarkSpec& spec : mark_table()) {
        if (std::find(spec.names.begin(), spec.names.end(), name) != spec.names.end()) {
            return {spec.params_optional.begin(), spec.params_optional.end()};
        }
    }
    return {};
}

std::string column_letters(std::size_t index) {
    std::string out;
    std::size_t n = index + 1;
    while (true) {
        std::size_t d = n - 1;
        out.insert(out.begin(), static_cast<char>('A' + d % 26));
        n = d / 26;
        if (d < 26) break;
    }
    return out;
}

std::vector<CompletionItem> plot_completions(std::string_view text, std::size_t cursor,
                                             const std::vector<SheetHeaders>& sheets) {
    Request req;
    req.text = text;
    req.cursor = clamp_cursor(text, cursor);
    req.token = token_before(text, req.cursor);
    req.token_range = span_range(text, req.cursor - req.token.size(), req.cursor);
    req.match_key = match_key_of(req.token);

    std::string_view line = current_line(text, req.cursor);
    std::vector<CompletionItem> out;
    if (line_has_key(line, "type")) return mark_items(req);
    if (line_has_key(line, "stat")) { add_values(req, kStats, out); return out; }
    if (line_has_key(line, "position")) { add_values(req, kPositions, out); return out; }
    if (line_has_key(line, "labels_format")) { add_values(req, kLabelFormats, out); return out; }
    if (line_has_key(line, "palette")) return palette_items(req);
    if (line_has_key(line, "region")) return region_items(req);
    if (line_has_key(line, "projection")) { add_values(req, kProjections, out); return out; }
    if (std::optional<std::string_view> key = key_of_line(line);
        key && is_color_param(*key) && line_has_key(line, *key)) {
        std::string_view value = value_after_key(line, *key);
        if (value.find_first_of("!:") == std::string_view::npos) return color_items(req);
    }
    if (is_tooltip_line(line)) return tooltip_items(req);

    PlotSection section = section_at(text, req.cursor);
    if (section.kind == SectionKind::Aes && line.find('=') != std::string_view::npos) {
        std::vector<CompletionItem> ranges = range_items(req, sheets);
        if (!ranges.empty()) return ranges;
    }
    if (!line.empty() && line.starts_with('[')) return header_items(req, true);
    if (section.kind == SectionKind::TopLevel) return header_items(req, false);
    return key_items(req, section);
}

}  // namespace plotdsl::lsp
