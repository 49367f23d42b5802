/*
 * Turns rows of region key and value into map paths coloured by an aggregate per region.
 * read_params settles the options; build then groups rows by key as written, resolves the keys to
 * feature ids, merges groups that land on one feature, derives the scale domain and walks the
 * features, collecting their shapes by colour step. Merging must come before a mean or extreme is
 * read off, and the domain must be known before the first feature is coloured. The only data that
 * outlives a call is the constant alias list.
 */
#include "plotdsl/marks/choropleth.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

#include <fmt/format.h>

#include "platform/core/ascii.h"
#include "plotdsl/draw/number_text.h"
#include "sheetcore/text_space.h"

#include "sheetcore/text_space.h"

namespace plotdsl {

// The codes 0 to 4 equal the values of ChoroplethAgg, because read_params casts them directly.
// Renumbering either side would change what a layer's option means without a compile error.
std::uint8_t parse_choropleth_agg(std::string_view text) {
    const std::string word = sheetcore::ascii_lowercase(sheetcore::trim(text));
    if (word == "sum") return 0;
    if (word == "mean" || word == "avg" || word == "average") return 1;
    if (word == "count") return 2;
    if (word == "min") return 3;
    if (word == "max") return 4;
    return 5;
}

// Codes 0 to 2 equal the ChoroplethScale values in the same way. "ln" and "log10" can share a code
// because the base cancels out in a ratio of log differences.
std::uint8_t parse_choropleth_scale_mode(std::string_view text) {
    const std::string word = sheetcore::ascii_lowercase(sheetcore::trim(text));
    if (word == "linear") return 0;
    if (word == "log" || word == "ln" || word == "log10") return 1;
    if (word == "quantile") return 2;
    return 3;
}

namespace mark::geo_choropleth {

ChoroplethParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    ChoroplethParams p;
    p.opacity = style.alpha;
    const std::uint8_t agg = parse_choropleth_agg(text_param(layer.param("agg"), ""));
    p.agg = agg <= 4 ? static_cast<ChoroplethAgg>(agg) : ChoroplethAgg::Sum;
    const std::uint8_t mode = parse_choropleth_scale_mode(text_param(layer.param("scale_mode"), ""));
    p.scale_mode = mode <= 2 ? static_cast<ChoroplethScale>(mode) : ChoroplethScale::Linear;
    p.stroke = text_param(layer.param("stroke"), "#ffffff");
    p.stroke_width = number_param(layer.param("stroke_width"), 0.5f);
    p.missing_fill = text_param(layer.param("missing_fill"), "#e8e8e8");
    p.low_color = text_param(layer.param("low_color"), "#0d0887");
    p.high_color = text_param(layer.param("high_color"), "#f0f921");
    return p;
}

}  // namespace mark::geo_choropleth
}  // namespace plotdsl

namespace plotdsl {

namespace {

// Running totals for one key, in a form that can still be merged. min and max mean something only
// while has_extremes is true; comparing their initial 0.0 with data would give a feature holding 5
// and 7 a minimum of 0.
struct FeatureAggregate {
    double sum = 0.0;
    std::uint64_t count = 0;
    double min = 0.0;
    double max = 0.0;
    bool has_extremes = false;

    // Adds sums and counts instead of averaging means, so rows keep equal weight. If one spelling
    // has 10 and 20 and another has 60, the merged mean is 90 / 3 = 30, not the 37.5 from
    // averaging 15 and 60.
    void merge(const FeatureAggregate& o) {
        sum += o.sum;
        count += o.count;
        if (o.has_extremes) {
            min = has_extremes ? std::fmin(min, o.min) : o.min;
            max = has_extremes ? std::fmax(max, o.max) : o.max;
            has_extremes = true;
        }
    }

    double value(ChoroplethAgg agg) const {
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        switch (agg) {
            case ChoroplethAgg::Sum: return sum;
            case ChoroplethAgg::Mean: return count == 0 ? nan : sum / static_cast<double>(count);
            case ChoroplethAgg::Count: return static_cast<double>(count);
            case ChoroplethAgg::Min: return has_extremes ? min : nan;
            case ChoroplethAgg::Max: return has_extremes ? max : nan;
        }
        return sum;
    }
};

// Stored aliases and looked-up keys both pass through here; folding just one side would break the
// match.
std::string alias_key(std::string_view text) { return platform::ascii_uppercase(sheetcore::trim(text)); }

struct ExtraAliases {
    std::string_view id;
    std::vector<std::string_view> aliases;
};

// An entry takes effect only when its id equals a record id of the table in use, so "CA" can lead
// to CAN in one table and to the state in another. The states appear under letters and under
// digits to cover tables keyed either way.
const std::vector<ExtraAliases>& extra_aliases() {
    static const std::vector<ExtraAliases> kExtras = {
        {"USA", {"US", "U.S.", "U.S.A.", "UNITED STATES", "UNITED STATES OF AMERICA"}},
        {"GBR", {"UK", "GB", "U.K.", "UNITED KINGDOM", "BRITAIN", "GREAT BRITAIN"}},
        {"FRA", {"FR", "FRANCE"}},
        {"DEU", {"DE", "GERMANY", "DEUTSCHLAND"}},
        {"JPN", {"JP", "JAPAN"}},
        {"CHN", {"CN", "CHINA"}},
        {"IND", {"IN", "INDIA"}},
        {"RUS", {"RU", "RUSSIA", "RUSSIAN FEDERATION"}},
        {"BRA", {"BR", "BRAZIL"}},
        {"CAN", {"CA", "CANADA"}},
        {"AUS", {"AU", "AUSTRALIA"}},
        {"MEX", {"MX", "MEXICO"}},
        {"ITA", {"IT", "ITALY"}},
        {"ESP", {"ES", "SPAIN"}},
        {"KOR", {"KR", "SOUTH KOREA", "KOREA, REPUBLIC OF"}},
        {"CA", {"CA", "06", "CALIFORNIA"}},     {"06", {"CA", "06", "CALIFORNIA"}},
        {"TX", {"TX", "48", "TEXAS"}},          {"48", {"TX", "48", "TEXAS"}},
        {"NY", {"NY", "36", "NEW YORK"}},       {"36", {"NY", "36", "NEW YORK"}},
        {"FL", {"FL", "12", "FLORIDA"}},        {"12", {"FL", "12", "FLORIDA"}},
        {"WA", {"WA", "53", "WASHINGTON"}},     {"53", {"WA", "53", "WASHINGTON"}},
        {"OR", {"OR", "41", "OREGON"}},         {"41", {"OR", "41", "OREGON"}},
        {"PA", {"PA", "42", "PENNSYLVANIA"}},   {"42", {"PA", "42", "PENNSYLVANIA"}},
        {"MA", {"MA", "25", "MASSACHUSETTS"}},  {"25", {"MA", "25", "MASSACHUSETTS"}},
        {"GA", {"GA", "13", "GEORGIA"}},        {"13", {"GA", "13", "GEORGIA"}},
        {"IL", {"IL", "17", "ILLINOIS"}},       {"17", {"IL", "17", "ILLINOIS"}},
    };
    return kExtras;
}

using AliasMap = std::unordered_map<std::string, std::string>;

// From every record of the table, in record order: its id, its name, then
// its extra aliases; the first entry of a key stays.
AliasMap alias_map(const geo::BoundaryTable& table) {
    AliasMap map;
    map.reserve(2 * table.feature_count + 64);
    for (std::size_t i = 0; i < table.feature_count; ++i) {
        const geo::TableRecord r = geo::table_record(table, i);
        const auto id = geo::table_string(table, r.id);
        if (!id) continue;
        const std::string target(*id);
        // try_emplace leaves an existing entry alone, so the earlier record wins a contested
        // alias. The target keeps the table's own spelling because build looks it up by
        // feature.id().
        map.try_emplace(alias_key(*id), target);
        if (const auto name = geo::table_string(table, r.name)) map.try_emplace(alias_key(*name), target);
        for (const ExtraAliases& extra : extra_aliases()) {
            if (extra.id != *id) continue;
            for (std::string_view a : extra.aliases) map.try_emplace(alias_key(a), target);
        }
    }
    return map;
}

// Tries the folded key, then zero-padded forms from the shortest up to five digits: "6" tests
// "06", "006", "0006" and "00006", and the first hit wins. This recovers codes that lost their
// leading zeros as numbers. A key that matches nothing comes back exactly as written.
std::string resolve_key(const AliasMap& aliases, const std::string& key) {
    const std::string folded = alias_key(key);
    if (auto it = aliases.find(folded); it != aliases.end()) return it->second;
    const bool digits = !folded.empty() && folded.size() <= 4 &&
                        std::all_of(folded.begin(), folded.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits) {
        for (std::size_t width = folded.size() + 1; width <= 5; ++width) {
            const std::string padded = std::string(width - folded.size(), '0') + folded;
            if (auto it = aliases.find(padded); it != aliases.end()) return it->second;
        }
    }
    return key;
}

// Interpolates each channel for a step from 0 to 63; the two ends return the given colours without
// any arithmetic. From 0 to 255, step 32 gives 255 * 32 / 63 = 129.5, which rounds to 130 and
// prints as 82.
std::string ramp_colour(const std::array<std::uint8_t, 3>& low, const std::array<std::uint8_t, 3>& high, int step) {
    if (step == 0) return fmt::format("#{:02x}{:02x}{:02x}", low[0], low[1], low[2]);
    if (step == 63) return fmt::format("#{:02x}{:02x}{:02x}", high[0], high[1], high[2]);
    const float m = static_cast<float>(step) / 63.0f;
    std::array<int, 3> c{};
    for (int i = 0; i < 3; ++i) {
        const float v = static_cast<float>(low[i]) + (static_cast<float>(high[i]) - static_cast<float>(low[i])) * m;
        c[i] = std::clamp(static_cast<int>(std::round(v)), 0, 255);
    }
    return fmt::format("#{:02x}{:02x}{:02x}", c[0], c[1], c[2]);
}

}  // namespace

std::optional<std::array<std::uint8_t, 3>> parse_hex_color(std::string_view text) {
    std::string_view t = sheetcore::trim(text);
    while (!t.empty() && t.front() == '#') t.remove_prefix(1);
    if (t.size() != 6) return std::nullopt;
    std::array<std::uint8_t, 3> rgb{};
    for (int i = 0; i < 3; ++i) {
        const int hi = platform::ascii_hex_value(t[2 * i]);
        const int lo = platform::ascii_hex_value(t[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        rgb[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return rgb;
}

// Whole numbers drop their decimal part, so 6.0 becomes "6", a text that resolve_key can match or
// pad.
std::optional<std::string> numeric_key_text(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    if (value == std::trunc(value)) {
        constexpr double kLimit = 9223372036854775808.0;  // 2^63
        // 2^63 is one more than the largest 64-bit integer and casting it would be undefined, so
        // this test includes it. -2^63 does fit, so the test below is strict.
        if (value >= kLimit) return fmt::format("{}", std::numeric_limits<std::int64_t>::max());
        if (value < -kLimit) return fmt::format("{}", std::numeric_limits<std::int64_t>::min());
        return fmt::format("{}", static_cast<std::int64_t>(value));
    }
    return shortest_decimal(value);
}

namespace mark::geo_choropleth {

std::vector<Primitive> build(const ChoroplethParams& params, const DataFrame& data, const PanelFrame& panel,
                             const geo::GeoContext& context) {
    using geo::FeatureSelection;
    const std::optional<FeatureSelection> selection = geo::region_subdivisions(context.region);
    if (!selection) return {};

    // Keys and values.
    std::vector<std::optional<std::string>> keys;
    if (const DataColumn* column = data.find("feature_id")) {
        // Text gaps stay in the list as empty optionals, and non-finite numbers become such gaps.
        // Keys thus stay aligned with rows, which pairing them with values by index depends on.
        if (const DataColumn::Texts* texts = column->texts()) {
            keys = *texts;
        } else {
            for (double v : column->to_numbers()) keys.push_back(numeric_key_text(v));
        }
    }
    std::vector<double> values;
    if (const DataColumn* column = data.find("value")) values = column->to_numbers();

    // Aggregation per key as written; its insertion order is kept so that
    // nothing below depends on hash order.
    std::unordered_map<std::string, std::size_t> key_index;
    std::vector<std::pair<std::string, FeatureAggregate>> aggregates;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!keys[i] || sheetcore::trim(*keys[i]).empty()) continue;
        auto [it, fresh] = key_index.try_emplace(*keys[i], aggregates.size());
        if (fresh) aggregates.emplace_back(*keys[i], FeatureAggregate{});
        // Taken after the possible emplace_back, because growing the vector would leave an earlier
        // reference dangling.
        FeatureAggregate& a = aggregates[it->second].second;
        // The value column may be absent or shorter than the key column; rows past its end have no
        // usable value. Count still counts them, while the other modes just keep an aggregate for
        // the key.
        const bool usable = i < values.size() && std::isfinite(values[i]);
        if (usable) {
            const double v = values[i];
            a.sum += v;
            a.min = a.has_extremes ? std::fmin(a.min, v) : v;
            a.max = a.has_extremes ? std::fmax(a.max, v) : v;
            a.has_extremes = true;
            a.count += 1;
        } else if (params.agg == ChoroplethAgg::Count) {
            a.count += 1;
        }
    }

    // Keys resolved to feature ids; aggregates of one feature merged.
    std::unordered_map<std::string, FeatureAggregate> merged;
    {
        AliasMap aliases;
        const bool builtin = selection->kind != FeatureSelection::Kind::UserFeatures && selection->table;
        if (builtin) aliases = alias_map(*selection->table);
        // Goes through the groups in first-seen order, so floating-point sums add up the same way
        // on each run. "CA" and "ca" are separate groups until here and can become one now.
        for (const auto& [key, aggregate] : aggregates) {
            const std::string resolved = builtin ? resolve_key(aliases, key) : key;
            auto [it, fresh] = merged.try_emplace(resolved, aggregate);
            if (!fresh) it->second.merge(aggregate);
        }
    }
    std::unordered_map<std::string, double> resolved;
    resolved.reserve(merged.size());
    for (const auto& [key, aggregate] : merged) resolved.emplace(key, aggregate.value(params.agg));

    // Scale domain.
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    std::vector<double> sorted;
    // Hash order does not matter here: the minimum and maximum do not depend on it, and the
    // quantile list is sorted afterwards. Keys that matched no feature are still present and widen
    // the domain.
    for (const auto& [key, v] : resolved) {
        if (!std::isfinite(v)) continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        if (params.scale_mode == ChoroplethScale::Quantile) sorted.push_back(v);
    }
    if (!std::isfinite(lo)) {
        lo = 0.0;
        hi = 1.0;
    }
    std::sort(sorted.begin(), sorted.end());

    const auto low = parse_hex_color(params.low_color).value_or(std::array<std::uint8_t, 3>{200, 200, 200});
    const auto high = parse_hex_color(params.high_color).value_or(std::array<std::uint8_t, 3>{50, 50, 50});
    const std::optional<geo::GeoBox> view = geo::region_view_box(context.region);

    // Places an aggregate on the ramp as 0 to 1. Non-finite input sits at the low end, and a
    // domain without width gives 0.5 instead of a division by zero.
    const auto position = [&](double v) -> double {
        if (!std::isfinite(v)) return 0.0;
        double t = 0.0;
        switch (params.scale_mode) {
            case ChoroplethScale::Linear: t = std::fabs(hi - lo) < 1e-12 ? 0.5 : (v - lo) / (hi - lo); break;
            case ChoroplethScale::Log: {
                // Adding 1 admits zero, and the floor of 1e-12 keeps the logarithm finite at -1
                // and below. On a domain of 0 to 99, the value 9 gives ln 10 / ln 100 = 0.5, where
                // the linear scale gives 0.09.
                const auto L = [](double x) { return std::log(std::max(x + 1.0, 1e-12)); };
                t = std::fabs(L(hi) - L(lo)) < 1e-12 ? 0.5 : (L(v) - L(lo)) / (L(hi) - L(lo));
                break;
            }
            case ChoroplethScale::Quantile: {
                if (sorted.size() < 2) {
                    t = 0.5;
                } else {
                    // The rank counts strictly smaller values, so equal values share a colour. The
                    // values 1, 1, 5, 9 get the positions 0, 0, 2/3 and 1.
                    const auto smaller = std::lower_bound(sorted.begin(), sorted.end(), v) - sorted.begin();
                    t = static_cast<double>(smaller) / static_cast<double>(sorted.size() - 1);
                }
                break;
            }
        }
        return std::clamp(t, 0.0, 1.0);
    };

    // Ordered by step, so the paths come out in ascending colour order whatever order the features
    // are visited in.
    std::map<int, std::pair<std::string, std::vector<PathSeg>>> buckets;
    std::vector<PathSeg> missing;
    std::vector<PathSeg> outline;
    std::vector<PathSeg> scratch;
    geo::for_each_feature(*selection, [&](const geo::FeatureRef& feature) {
        if (view && !geo::boxes_overlap(feature.box(), *view)) return;
        scratch.clear();
        geo::for_each_ring(feature, [&](std::span<const geo::LonLat> ring) {
            geo::ring_to_path(context.projection, panel, ring, scratch);
        });
        if (scratch.empty()) return;
        // Copied before the lookup, so that coloured and missing regions both get a border.
        outline.insert(outline.end(), scratch.begin(), scratch.end());
        const auto hit = resolved.empty() ? resolved.end() : resolved.find(std::string(feature.id()));
        if (hit == resolved.end()) {
            missing.insert(missing.end(), scratch.begin(), scratch.end());
            return;
        }
        const int step = std::min(static_cast<int>(std::round(63.0 * position(hit->second))), 63);
        auto [bucket, fresh] = buckets.try_emplace(step);
        if (fresh) bucket->second.first = ramp_colour(low, high, step);
        bucket->second.second.insert(bucket->second.second.end(), scratch.begin(), scratch.end());
    });

    std::vector<Primitive> out;
    const auto fill_path = [&](std::vector<PathSeg> segments, std::string fill) {
        prim::Path path;
        path.segments = std::move(segments);
        path.fill = std::move(fill);
        path.opacity = params.opacity;
        out.push_back(Primitive{std::move(path)});
    };
    for (auto& [step, bucket] : buckets) fill_path(std::move(bucket.second), bucket.first);
    if (!missing.empty()) fill_path(std::move(missing), params.missing_fill);
    // The outline comes last in the list, so that painting in list order puts borders over the
    // fills and not under them.
    if (!outline.empty()) {
        prim::Path path;
        path.segments = std::move(outline);
        path.stroke = Stroke{params.stroke, std::nullopt, params.stroke_width, LineCap::Butt, LineJoin::Miter};
        path.opacity = params.opacity;
        out.push_back(Primitive{std::move(path)});
    }
    return out;
}

}  // namespace mark::geo_choropleth
}  // namespace plotdsl
