#include "plotdsl/parse/tolerant_reader.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "plotdsl/model/data_ref.h"
#include "plotdsl/model/mark_table.h"
#include "plotdsl/parse/layer_reader.h"
#include "plotdsl/parse/plot_sections.h"
#include "plotdsl/parse/toml_values.h"
#include "sheetcore/text_space.h"

namespace plotdsl {
namespace {

using Kind = TomlItem::Kind;

constexpr std::string_view kLayerHeader = "[[layer]]";

constexpr std::array<std::string_view, 11> kCanvasKeys{
    "width", "height", "title", "subtitle", "legend", "x_label", "y_label",
    "font_size", "background", "font_family", "title_align"};

bool is_canvas_key(std::string_view key) {
    for (std::string_view k : kCanvasKeys) {
        if (k == key) return true;
    }
    return false;
}

// The editor document with, where toml++ reads the same text, each item's
// node of the strict tree: one strict parse of the whole text instead of one
// per item.
struct Reader {
    const TomlDocument& doc;
    std::unordered_map<const TomlItem*, const toml::node*> strict;
};

void index_items(const TomlItem& item, const toml::node& node, Reader& r) {
    r.strict.emplace(&item, &node);
    if (item.kind == Kind::Table) {
        const toml::table* table = node.as_table();
        if (!table) return;
        for (const TomlEntry& e : item.entries) {
            if (const toml::node* child = table->get(e.key)) index_items(e.item, *child, r);
        }
    } else if (item.kind == Kind::ArrayOfTables) {
        const toml::array* array = node.as_array();
        if (!array) return;
        for (std::size_t i = 0; i < item.tables.size() && i < array->size(); ++i) index_items(item.tables[i], *array->get(i), r);
    }
}

// The value tree the strict readers take for an item: its node in the
// strict tree, or the item assigned to `v` and read by toml++ into
// `storage`; an empty table when that does not parse.
struct StrictValue {
    toml::table storage;
    const toml::node* v = nullptr;
};

const toml::node* item_to_value(const Reader& r, const TomlItem& item, StrictValue& out) {
    if (auto it = r.strict.find(&item); it != r.strict.end()) return out.v = it->second;
    try {
        out.storage = toml::parse(render_as_v(r.doc, item));
        out.v = out.storage.get("v");
    } catch (const toml::parse_error&) {
        out.v = nullptr;
    }
    return out.v;
}

// PlotValue of a strict node: dates, times and tables give nothing, and
// array elements that give nothing are left out.
std::optional<PlotValue> node_to_plot_value(const toml::node& node) {
    if (const std::string* text = toml_text(&node)) return PlotValue(*text);
    if (auto b = toml_bool(&node)) return PlotValue(*b);
    if (auto n = toml_number(&node)) return PlotValue(*n);
    if (const toml::array* array = node.as_array()) {
        PlotValue::List list;
        for (const toml::node& element : *array) {
            if (auto converted = node_to_plot_value(element)) list.push_back(std::move(*converted));
        }
        return PlotValue(std::move(list));
    }
    return std::nullopt;
}

bool has_plot_value_form(const TomlItem& item) {
    return item.kind == Kind::Value && item.type != TomlValueType::DateTime && item.type != TomlValueType::InlineTable;
}

std::optional<PlotValue> item_to_plot_value(const Reader& r, const TomlItem& item) {
    if (!has_plot_value_form(item)) return std::nullopt;
    StrictValue value;
    const toml::node* v = item_to_value(r, item, value);
    if (!v) return std::nullopt;
    return node_to_plot_value(*v);
}

// Where an unknown key is underlined: the key as written (a quick fix
// renames exactly that text, so the span must never be the value), else the
// first occurrence of the key in the text, else nothing (0 to 0).
TomlSpan entry_span(const TomlEntry& entry, std::string_view text) {
    if (entry.key_span) return *entry.key_span;
    std::size_t at = text.find(entry.key);
    if (at == std::string_view::npos) return {0, 0};
    return {at, at + entry.key.size()};
}

TomlSpan first_layer_header(std::string_view text) {
    std::size_t at = text.find(kLayerHeader);
    if (at == std::string_view::npos) return {0, 0};
    return {at, at + kLayerHeader.size()};
}

void add(std::vector<SpanDiagnostic>& out, std::string message, TomlSpan span, SpanDiagnosticKind kind) {
    out.push_back({std::move(message), span.start, span.end, kind});
}

void read_aes_table(const Reader& doc, const TomlItem& item, AesMap& into) {
    if (item.kind != Kind::Table) return;
    for (const TomlEntry& e : item.entries) {
        if (!has_plot_value_form(e.item)) continue;
        StrictValue value;
        const toml::node* v = item_to_value(doc, e.item, value);
        if (!v) continue;
        std::optional<PlotValue> converted = node_to_plot_value(*v);
        if (!converted) continue;
        AesValue mapped(std::move(*converted));
        if (const std::string* text = std::get<PlotValue>(mapped).text()) {
            if (auto ref = parse_sheet_range(*text)) mapped = AesValue(std::move(*ref));
        }
        into.insert(aes_key_from_name(e.key), std::move(mapped));
    }
}

// An entry of a layer as written: of the layer table itself (`table`
// empty) or of its `aes` or `params` table.
struct WrittenEntry {
    std::string_view table;
    const TomlEntry* entry = nullptr;
    std::size_t at = 0;  // where its key was written
};

// A layer's entries other than its mark, in the order their keys were
// written. The document gathers dotted keys under their table where that
// first appears, so the entries of `aes` and `params` are placed by their
// own keys. Of these two only tables are read, as at the top level.
std::vector<WrittenEntry> written_entries(const TomlItem& layer) {
    std::vector<WrittenEntry> out;
    auto place = [&out](std::string_view table, const TomlEntry& e) {
        out.push_back({table, &e, e.key_span ? e.key_span->start : 0});
    };
    for (const TomlEntry& e : layer.entries) {
        if (e.key == "mark" || e.key == "type") continue;
        if (e.key == "aes" || e.key == "params") {
            if (e.item.kind != Kind::Table) continue;
            for (const TomlEntry& inner : e.item.entries) place(e.key, inner);
            continue;
        }
        place({}, e);
    }
    std::stable_sort(out.begin(), out.end(), [](const WrittenEntry& a, const WrittenEntry& b) { return a.at < b.at; });
    return out;
}

// The layer with its entries applied in document order, so that of two
// entries setting one field the later one written wins (the strict reader
// applies them in key order). An entry without a value form (a date-time,
// a table, or an array holding one) is left out and the rest of the layer
// read, where the strict reader fails; as with the top-level `aes` and the
// theme, nothing is reported for it.
LayerSpec read_layer_in_document_order(const Reader& doc, const TomlItem& table, MarkKind kind) {
    LayerSpec layer = LayerSpec::for_mark(kind);
    for (const WrittenEntry& w : written_entries(table)) {
        StrictValue value;
        const TomlItem& item = w.entry->item;
        const toml::node* v = has_plot_value_form(item) ? item_to_value(doc, item, value) : nullptr;
        if (!v) continue;
        // A failure changes nothing: the entry is left out.
        (void)apply_layer_entry(layer, w.table, w.entry->key, *v);
    }
    finish_layer(layer);
    return layer;
}

void read_layers_tolerant(const Reader& doc, const TomlItem& item, std::string_view text, PlotSpec& spec,
                          std::vector<SpanDiagnostic>& diagnostics) {
    if (item.kind != Kind::ArrayOfTables) return;
    const std::string missing = fmt::format("`[[layer]]` is missing required field `{}`", "mark");
    for (const TomlItem& table : item.tables) {
        const TomlEntry* mark = nullptr;
        for (const char* name : {"mark", "type"}) {
            for (const TomlEntry& e : table.entries) {
                if (e.key == name) {
                    mark = &e;
                    break;
                }
            }
            if (mark) break;
        }
        if (!mark) {
            add(diagnostics, missing, first_layer_header(text), SpanDiagnosticKind::MissingRequiredField);
            continue;
        }
        std::optional<PlotValue> value = item_to_plot_value(doc, mark->item);
        const std::string* mark_text = value ? value->text() : nullptr;
        TomlSpan mark_span = mark->item.span.value_or(first_layer_header(text));
        if (mark->item.kind != Kind::Value || mark->item.type != TomlValueType::String || !mark_text ||
            mark_text->empty()) {
            add(diagnostics, missing, mark_span, SpanDiagnosticKind::MissingRequiredField);
            continue;
        }
        std::optional<MarkKind> kind = resolve_mark_text(*mark_text);
        if (!kind) {
            add(diagnostics, fmt::format("Unknown {} `{}`", "mark type", *mark_text), mark->item.span.value_or(TomlSpan{}),
                SpanDiagnosticKind::UnknownMarkType);
            continue;
        }
        spec.layers.push_back(read_layer_in_document_order(doc, table, *kind));
    }
}

void read_theme_tolerant(const Reader& doc, const TomlItem& item, PlotSpec& spec) {
    if (item.kind == Kind::Value && item.type == TomlValueType::String) {
        if (std::optional<PlotValue> name = item_to_plot_value(doc, item); name && name->text()) {
            spec.theme = *name->text();
            spec.theme_overrides.clear();
        }
        return;
    }
    if (item.kind != Kind::Table) return;
    spec.theme.reset();
    spec.theme_overrides.clear();
    const TomlEntry* base = nullptr;
    for (const char* name : {"base", "composition"}) {
        for (const TomlEntry& e : item.entries) {
            if (e.key == name) base = &e;
        }
        if (base) break;
    }
    if (base) {
        std::optional<PlotValue> name = item_to_plot_value(doc, base->item);
        if (name && name->text()) spec.theme = *name->text();
    }
    for (const TomlEntry& e : item.entries) {
        if (e.key == "base" || e.key == "composition") continue;
        if (std::optional<PlotValue> value = item_to_plot_value(doc, e.item)) {
            spec.theme_overrides.insert_or_assign(e.key, std::move(*value));
        }
    }
}

void read_canvas_tolerant(const Reader& doc, const TomlItem& item, PlotSpec& spec) {
    if (item.kind == Kind::Table) {
        for (const TomlEntry& e : item.entries) {
            if (!is_canvas_key(e.key)) continue;
            StrictValue value;
            if (const toml::node* v = item_to_value(doc, e.item, value)) apply_canvas_key(spec, e.key, *v);
        }
    }
    StrictValue whole;
    if (const toml::node* v = item_to_value(doc, item, whole)) read_canvas_refs(spec, *v);
}

std::size_t line_start_before(std::string_view text, std::size_t p) {
    std::size_t nl = p == 0 ? std::string_view::npos : text.rfind('\n', p - 1);
    return nl == std::string_view::npos ? 0 : nl + 1;
}

}  // namespace

std::string patch_cursor_line(std::string_view text, std::size_t cursor) {
    std::size_t p = std::min(cursor, text.size());
    while (p > 0 && p < text.size() && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80) --p;
    std::size_t start = line_start_before(text, p);
    std::size_t end = text.find('\n', p);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    std::string result(text);
    if (line.empty()) return result;
    std::size_t quotes = static_cast<std::size_t>(std::count(line.begin(), line.end(), '"'));
    bool open_string = quotes % 2 == 1;
    std::string_view trimmed = sheetcore::trim(line);
    bool ends_with_equals = !trimmed.empty() && trimmed.back() == '=';
    std::string_view insert;
    if (open_string && ends_with_equals) insert = "\"\"\"";
    else if (open_string) insert = "\"";
    else if (ends_with_equals) insert = " \"\"";
    result.insert(end, insert);
    return result;
}

PlotSpec read_document_tolerant(const TomlDocument& document, std::string_view text,
                                std::vector<SpanDiagnostic>& diagnostics) {
    Reader doc{document, {}};
    toml::table tree;
    try {
        tree = toml::parse(document.text);
        index_items(document.root, tree, doc);
    } catch (const toml::parse_error&) {
        // Read item by item instead.
    }
    PlotSpec spec;
    for (const TomlEntry& e : document.root.entries) {
        const TomlItem& item = e.item;
        const std::string_view key = e.key;
        if (!is_top_level_key(key)) {
            add(diagnostics, fmt::format("Unknown field `{}` in `{}`", key, "[top level]"), entry_span(e, text),
                SpanDiagnosticKind::UnknownField);
            continue;
        }
        if (key == "layer") {
            spec.layers.clear();
            read_layers_tolerant(doc, item, text, spec, diagnostics);
        } else if (key == "aes") {
            read_aes_table(doc, item, spec.aes);
        } else if (key == "plot" || key == "canvas") {
            read_canvas_tolerant(doc, item, spec);
        } else if (key == "theme") {
            read_theme_tolerant(doc, item, spec);
        } else if ((key == "scale_fill_steps" || key == "scale_stroke_steps") && item.kind != Kind::Table) {
            continue;
        } else {
            StrictValue value;
            const toml::node* v = item_to_value(doc, item, value);
            toml::table empty;
            (void)apply_top_level_key(spec, key, v ? *v : static_cast<const toml::node&>(empty));
        }
    }
    spec.diagnostics.clear();
    return spec;
}

CursorParseResult plot_parse_at_cursor(std::string_view text, std::optional<std::size_t> cursor) {
    CursorParseResult result;
    std::string patched = cursor ? patch_cursor_line(text, *cursor) : std::string(text);
    auto parsed = parse_toml_document(std::move(patched));
    if (auto* error = std::get_if<TomlSyntaxError>(&parsed)) {
        TomlSpan span = error->span.value_or(TomlSpan{0, text.size()});
        span.start = std::min(span.start, text.size());
        span.end = std::min(std::max(span.end, span.start), text.size());
        result.diagnostics.push_back({error->message, span.start, span.end, SpanDiagnosticKind::SyntaxError});
        return result;
    }
    std::vector<SpanDiagnostic> found;
    result.spec = read_document_tolerant(std::get<TomlDocument>(parsed), text, found);
    // Runs of diagnostics with one start (layers without a mark all point at
    // the first header) are listed once.
    for (SpanDiagnostic& d : found) {
        if (!result.diagnostics.empty() && result.diagnostics.back().start == d.start) continue;
        result.diagnostics.push_back(std::move(d));
    }
    return result;
}

}  // namespace plotdsl
