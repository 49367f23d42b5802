#include "projectdef/xlsx/pivot_read.h"

#include <charconv>
#include <limits>
#include <optional>
#include <unordered_map>

#include "platform/core/log.h"
#include "platform/xlsx/xml_pull.h"
#include "projectdef/metadata/text_forms.h"

namespace projectdef {

namespace {

constexpr const char* kPivotReadLog = "projectdef::xlsx::read";

using xlsx::XmlPull;
using Event = XmlPull::Event;

std::optional<std::string> read_part(const xlsx::ZipReader& zip, std::string_view name, std::size_t limit) {
    long at = zip.find(name);
    if (at < 0) return std::nullopt;
    auto bytes = zip.read(static_cast<std::size_t>(at), limit);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

// Unsigned decimal with an optional "+"; 0 when empty, malformed or past
// the type.
template <class T>
T unsigned_or_zero(const std::optional<std::string>& text) {
    if (!text) return 0;
    std::string_view t = *text;
    if (t.starts_with('+')) t.remove_prefix(1);
    T v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return 0;
    return v;
}

std::int64_t signed_or_zero(const std::optional<std::string>& text) {
    if (!text) return 0;
    std::string_view t = *text;
    if (t.starts_with('+')) t.remove_prefix(1);
    std::int64_t v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return 0;
    return v;
}

struct Relationship {
    std::string type;
    std::string target;
};

std::unordered_map<std::string, Relationship> relationships(std::string_view xml) {
    std::unordered_map<std::string, Relationship> out;
    XmlPull pull(xml);
    for (Event e = pull.next(); e != Event::Eof && e != Event::Error; e = pull.next()) {
        if (e != Event::Start || pull.local_name() != "Relationship") continue;
        std::string id = pull.attr("Id").value_or("");
        if (!id.empty()) out[id] = Relationship{pull.attr("Type").value_or(""), pull.attr("Target").value_or("")};
    }
    return out;
}

std::string rels_part_of(const std::string& part) {
    const std::size_t slash = part.rfind('/');
    if (slash == std::string::npos) return "_rels/" + part + ".rels";
    return part.substr(0, slash) + "/_rels/" + part.substr(slash + 1) + ".rels";
}

struct CacheSource {
    std::string sheet;
    std::string ref;
    std::vector<std::string> fields;
};

std::optional<CacheSource> read_cache(std::string_view xml) {
    CacheSource c;
    XmlPull pull(xml);
    for (Event e = pull.next(); e != Event::Eof && e != Event::Error; e = pull.next()) {
        if (e != Event::Start) continue;
        const std::string_view local = pull.local_name();
        if (local == "cacheField") {
            std::string name = pull.attr("name").value_or("");
            if (!name.empty()) c.fields.push_back(std::move(name));
        } else if (local == "worksheetSource") {
            c.ref = pull.attr("ref").value_or("");
            c.sheet = pull.attr("sheet").value_or("");
        }
    }
    // A cache over a defined name or a table names no sheet.
    if (c.sheet.empty() || c.fields.empty()) return std::nullopt;
    return c;
}

struct DataFieldScan {
    std::string name;
    std::string subtotal = "sum";
    std::uint64_t field = 0;
};

struct TableScan {
    std::string name;
    std::uint32_t cache_id = 0;
    bool row_totals = true;
    bool col_totals = true;
    std::string location;
    std::vector<std::int64_t> rows, cols;
    std::vector<DataFieldScan> data;
};

TableScan read_table(std::string_view xml) {
    TableScan t;
    XmlPull pull(xml);
    bool in_rows = false, in_cols = false, in_data = false;
    for (Event e = pull.next(); e != Event::Eof && e != Event::Error; e = pull.next()) {
        const std::string_view local = pull.local_name();
        if (e == Event::End) {
            if (local == "rowFields") in_rows = false;
            else if (local == "colFields") in_cols = false;
            else if (local == "dataFields") in_data = false;
            continue;
        }
        if (e != Event::Start) continue;
        const bool empty = pull.empty_element();
        if (local == "pivotTableDefinition") {
            t.name = pull.attr("name").value_or("");
            t.cache_id = unsigned_or_zero<std::uint32_t>(pull.attr("cacheId"));
            // Off only for exactly "0".
            t.row_totals = pull.attr("rowGrandTotals") != std::optional<std::string>("0");
            t.col_totals = pull.attr("colGrandTotals") != std::optional<std::string>("0");
        } else if (local == "rowFields" || local == "colFields" || local == "dataFields") {
            if (empty) continue;
            (local == "rowFields" ? in_rows : local == "colFields" ? in_cols : in_data) = true;
        } else if (local == "field" && empty && (in_rows || in_cols)) {
            // The values placeholder has a negative index.
            std::int64_t x = signed_or_zero(pull.attr("x"));
            if (x >= 0) (in_rows ? t.rows : t.cols).push_back(x);
        } else if (local == "location" && empty) {
            t.location = pull.attr("ref").value_or("");
        } else if (local == "dataField" && empty && in_data) {
            DataFieldScan d;
            d.name = pull.attr("name").value_or("");
            if (auto s = pull.attr("subtotal")) d.subtotal = std::move(*s);
            d.field = unsigned_or_zero<std::uint64_t>(pull.attr("fld"));
            t.data.push_back(std::move(d));
        }
    }
    return t;
}

std::optional<Aggregation> aggregation_of(std::string_view subtotal) {
    if (subtotal == "sum") return Aggregation::Sum;
    if (subtotal == "count") return Aggregation::Count;
    if (subtotal == "countDistinct" || subtotal == "countDistinctValues") return Aggregation::CountDistinct;
    if (subtotal == "average" || subtotal == "avg") return Aggregation::Average;
    if (subtotal == "min") return Aggregation::Min;
    if (subtotal == "max") return Aggregation::Max;
    if (subtotal == "stdDev" || subtotal == "stddev") return Aggregation::StdDev;
    return std::nullopt;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> cell(std::string_view text) {
    auto p = xlsx::parse_cell_ref(text);
    if (!p) return std::nullopt;
    return std::pair<std::uint64_t, std::uint64_t>{p->first, p->second};
}

}  // namespace

NativePivots read_native_pivots(const xlsx::ZipReader& zip, const std::vector<xlsx::SheetEntry>& sheets,
                                std::size_t part_limit) {
    NativePivots out;
    constexpr std::string_view kWorkbook = "xl/workbook.xml";
    auto book_xml = read_part(zip, kWorkbook, part_limit);
    if (!book_xml) return out;
    std::unordered_map<std::string, Relationship> book_rels;
    if (auto text = read_part(zip, "xl/_rels/workbook.xml.rels", part_limit)) book_rels = relationships(*text);

    // Cache ids to their parts, then the caches that name a sheet range.
    std::unordered_map<std::uint32_t, std::string> cache_parts;
    {
        XmlPull pull(*book_xml);
        for (Event e = pull.next(); e != Event::Eof && e != Event::Error; e = pull.next()) {
            if (e != Event::Start || pull.local_name() != "pivotCache") continue;
            auto id = pull.attribute_value("id");
            if (!id) continue;
            auto rel = book_rels.find(*id);
            if (rel == book_rels.end() || rel->second.type.find("pivotCacheDefinition") == std::string::npos) continue;
            if (auto target = xlsx::resolve_part_target(kWorkbook, rel->second.target))
                cache_parts[unsigned_or_zero<std::uint32_t>(pull.attr("cacheId"))] = std::move(*target);
        }
    }
    if (cache_parts.empty()) return out;
    std::unordered_map<std::uint32_t, CacheSource> caches;
    for (const auto& [id, part] : cache_parts) {
        auto text = read_part(zip, part, part_limit);
        if (!text) continue;
        if (auto cache = read_cache(*text)) caches[id] = std::move(*cache);
    }

    for (const xlsx::SheetEntry& sheet : sheets) {
        if (sheet.part.empty()) continue;
        auto rels_text = read_part(zip, rels_part_of(sheet.part), part_limit);
        if (!rels_text) continue;
        for (const auto& [rid, rel] : relationships(*rels_text)) {
            if (rel.type.find("pivotTable") == std::string::npos) continue;
            auto table_part = xlsx::resolve_part_target(sheet.part, rel.target);
            if (!table_part) continue;
            auto table_text = read_part(zip, *table_part, part_limit);
            if (!table_text) continue;
            const TableScan t = read_table(*table_text);
            auto found = caches.find(t.cache_id);
            if (found == caches.end()) continue;
            const CacheSource& cache = found->second;

            EmbeddedPivotRecord r;
            r.id = uuid_text(random_uuid_v4());
            if (auto at = cell(std::string_view(t.location).substr(0, t.location.find(':')))) {
                r.anchor_row = at->first;
                r.anchor_col = at->second;
            }
            r.source_sheet = cache.sheet;
            PivotConfig& c = r.config;
            c.source_sheet = cache.sheet;
            for (std::int64_t i : t.rows)
                if (static_cast<std::uint64_t>(i) < cache.fields.size()) c.row_fields.push_back(cache.fields[i]);
            for (std::int64_t i : t.cols)
                if (static_cast<std::uint64_t>(i) < cache.fields.size()) c.col_fields.push_back(cache.fields[i]);
            for (const DataFieldScan& d : t.data) {
                if (d.field >= cache.fields.size()) continue;
                std::optional<Aggregation> a = aggregation_of(d.subtotal);
                if (!a) {
                    VX_LOG_WARN(kPivotReadLog,
                                "xlsx: pivot table '{}' on sheet '{}': the field '{}' is aggregated by '{}', which is "
                                "read as sum",
                                t.name, sheet.name, cache.fields[d.field], d.subtotal);
                    ++out.read_as_sum[sheet.name];
                }
                c.value_fields.push_back(ValueField{cache.fields[d.field], a.value_or(Aggregation::Sum), d.name});
            }
            c.show_row_totals = t.row_totals;
            c.show_col_totals = t.col_totals;
            std::string_view ref = cache.ref;
            const std::size_t colon = ref.find(':');
            if (auto first = cell(ref.substr(0, colon))) {
                c.source_row_start = first->first;
                c.source_col_start = first->second;
                if (colon != std::string_view::npos) {
                    std::string_view rest = ref.substr(colon + 1);
                    if (auto second = cell(rest.substr(0, rest.find(':')))) c.source_col_end = second->second;
                }
            }
            c.layout = PivotLayout::Tabular;
            out.by_sheet[sheet.name].push_back(std::move(r));
        }
    }
    return out;
}

}  // namespace projectdef
