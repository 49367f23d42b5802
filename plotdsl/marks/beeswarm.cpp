/*
 * Spreads the points of each category sideways so that they do not overlap while room remains.
 * Rows are grouped by their x text, sorted by y and mapped to pixels; place then picks a
 * horizontal offset for each point in turn, and the shapes are drawn around the category's centre.
 * Placement is greedy: a point never moves once placed, so the result depends on the sorted order.
 * The offsets come from a fixed list of candidates, which bounds how wide a swarm can grow.
 */
#include "plotdsl/marks/beeswarm.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "plotdsl/marks/points.h"

namespace plotdsl::mark::beeswarm {

namespace {

// Forty candidates cover slots -19 to +20. The slot table, the shift by 19 and the fallback of 20
// steps in place depend on this number and must change with it.
constexpr int kCandidates = 40;

// Matches the whole text, ignoring ASCII case: "nan" and "Na" count as missing, while "NAB" and "
// NA" remain categories. The size check must come first, as std::equal reads as many characters
// from the word as the text holds.
bool missing_category(const std::optional<std::string>& text) {
    if (!text || text->empty()) return true;
    for (const std::string_view word : {"NA", "N/A", "NAN", "NULL", "NONE"}) {
        if (text->size() == word.size() &&
            std::equal(text->begin(), text->end(), word.begin(), [](char a, char b) {
                return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
            })) {
            return true;
        }
    }
    return false;
}

// Steps outwards from the centre, positive side first: k = 1 gives +step, 2 gives -step, 3 gives
// +2 steps.
float candidate(int k, float step) {
    if (k == 0) return 0.0f;
    return k % 2 == 1 ? static_cast<float>((k + 1) / 2) * step : -static_cast<float>(k / 2) * step;
}

}  // namespace

BeeswarmParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    BeeswarmParams p;
    p.fill = style.fill;
    p.stroke = style.stroke;
    p.size = style.size;
    p.stroke_width = style.stroke_width;
    p.opacity = style.alpha;
    p.spacing = number_param(layer.param("spacing"), 1.5f);
    p.shape = text_param(layer.param("shape"), "circle");
    return p;
}

// Returns one offset per y, in the same order. With a step of 4.5 and a distance of 6, three
// points at one y get 0, +9 and -9, because a single step is still too close.
std::vector<float> place(const std::vector<float>& pixel_ys, float step, float distance) {
    // The ys come sorted, so their pixels are monotone: only the latest
    // placed points can lie within the collision distance vertically, and
    // the walk back stops at the first one that lies beyond it. Every
    // offset is one of the candidates, so a placed point can only block the
    // few candidates within the distance of its own; those are marked in
    // one walk instead of walking once per candidate.
    const float fallback = 20.0f * step;
    std::vector<float> offsets;
    offsets.reserve(pixel_ys.size());
    // Slot arithmetic needs evenly spaced, distinct offsets. Other steps or distances take the
    // plain search further down, which tests each candidate against the placed points.
    const bool slotted = step > 0 && std::isfinite(step) && std::isfinite(distance);
    // Candidate k as a multiple of the step: 0, +1, -1, ... +20; the
    // fallback is +20 as well. Slots run from -19 to +20.
    const auto multiple = [](int k) { return k == 0 ? 0 : k % 2 == 1 ? (k + 1) / 2 : -(k / 2); };
    // How many slots to either side a placed point can block, plus one to spare for rounding: a
    // distance of 6 and a step of 4.5 give 2 + 1 = 3. The cap keeps the conversion to int in range
    // and still spans the whole table.
    const int reach = slotted ? static_cast<int>(std::min(std::ceil(distance / step), 40.0f)) + 1 : 0;
    std::vector<int> slots;
    slots.reserve(pixel_ys.size());
    bool nan_placed = false;
    for (std::size_t i = 0; i < pixel_ys.size(); ++i) {
        const float py = pixel_ys[i];
        // Kept when every candidate is taken, so a very dense swarm overlaps at +20 steps instead
        // of losing points.
        float chosen = fallback;
        int chosen_slot = 20;
        // A NaN y, placed or new, makes every distance NaN: a collision.
        const bool blocked = i > 0 && (nan_placed || std::isnan(py));
        if (!blocked && slotted) {
            std::array<bool, kCandidates> taken{};  // by slot + 19
            int taken_count = 0;
            for (std::size_t j = i; j-- > 0 && taken_count < kCandidates;) {
                const float dy = py - pixel_ys[j];
                if (std::abs(dy) >= distance) break;
                const int from = std::max(slots[j] - reach, -19);
                const int to = std::min(slots[j] + reach, 20);
                for (int m = from; m <= to; ++m) {
                    if (taken[static_cast<std::size_t>(m + 19)]) continue;
                    // Turns slot m back into its candidate index: 3 becomes k = 5 and -2 becomes k
                    // = 4. Going through candidate gives exactly the float that would be chosen
                    // later.
                    const float dx = candidate(m > 0 ? 2 * m - 1 : -2 * m, step) - offsets[j];
                    // Points exactly the distance apart may touch. The negated test makes a NaN
                    // distance count as a collision.
                    if (!(std::sqrt(dx * dx + dy * dy) >= distance)) {
                        taken[static_cast<std::size_t>(m + 19)] = true;
                        ++taken_count;
                    }
                }
            }
            for (int k = 0; k < kCandidates; ++k) {
                if (!taken[static_cast<std::size_t>(multiple(k) + 19)]) {
                    chosen = candidate(k, step);
                    chosen_slot = multiple(k);
                    break;
                }
            }
        } else if (!blocked) {
            for (int k = 0; k < kCandidates; ++k) {
                const float c = candidate(k, step);
                bool free = true;
                for (std::size_t j = i; j-- > 0;) {
                    const float dy = py - pixel_ys[j];
                    if (std::abs(dy) >= distance) break;
                    const float dx = c - offsets[j];
                    if (!(std::sqrt(dx * dx + dy * dy) >= distance)) {
                        free = false;
                        break;
                    }
                }
                if (free) {
                    chosen = c;
                    break;
                }
            }
        }
        // From here on, every later point in this call takes the fallback.
        if (std::isnan(py)) nan_placed = true;
        offsets.push_back(chosen);
        slots.push_back(chosen_slot);
    }
    return offsets;
}

std::vector<Primitive> build(const BeeswarmParams& params, const DataFrame& data, const PanelFrame& panel) {
    const DataColumn* x_column = data.find("x");
    const DataColumn* y_column = data.find("y");
    if (!x_column || !y_column) return {};
    const DataColumn::Texts xs = x_column->to_strings();
    const std::vector<double> ys = y_column->to_numbers();
    if (xs.empty() || ys.empty()) return {};

    // Categories by first appearance over every row of "x"; each group's
    // rows with a finite y.
    std::unordered_map<std::string_view, std::size_t> position;
    std::vector<std::vector<std::pair<std::size_t, double>>> groups;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        if (missing_category(xs[i])) continue;
        // The keys are views into xs, so xs must stay alive and unchanged while the map is used. A
        // category takes its number even if it has no finite y: x values B, A, B put B at 0 and A
        // at 1.
        const auto [it, fresh] = position.try_emplace(*xs[i], groups.size());
        if (fresh) groups.emplace_back();
        if (i < ys.size() && std::isfinite(ys[i])) groups[it->second].emplace_back(i, ys[i]);
    }

    const DataColumn* fill_column = data.find("fill");
    const DataColumn* shape_column = data.find("shape");
    const DataColumn::Texts fills = fill_column ? fill_column->to_strings() : DataColumn::Texts{};
    const DataColumn::Texts shapes = shape_column ? shape_column->to_strings() : DataColumn::Texts{};
    // Only an absent text or a row past the column's end uses the fallback; an empty text is
    // passed on. The result is a reference, so both arguments must outlive it.
    const auto row_entry = [](const DataColumn::Texts& texts, std::size_t row,
                              const std::string& fallback) -> const std::string& {
        return row < texts.size() && texts[row] ? *texts[row] : fallback;
    };
    const std::optional<Stroke> outline =
        params.stroke == "none" ? std::nullopt
                                : std::optional<Stroke>(Stroke{params.stroke, std::nullopt, params.stroke_width,
                                                               LineCap::Butt, LineJoin::Miter});
    const float step = params.spacing * params.size;
    // Size acts as a radius here: two points touch when their centres are twice the size apart.
    const float distance = 2.0f * params.size;
    const float margin = 2.0f + params.size;
    const PanelRect& r = panel.rect;

    std::vector<Primitive> out;
    std::vector<float> pixel_ys;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        auto& rows = groups[g];
        if (rows.empty()) continue;
        // place depends on this order. Sorting pairs keeps each y with its data row, which the
        // fill and shape lookups need later, and ties stay in row order.
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        const float px = panel.x_pixel(static_cast<double>(g));
        pixel_ys.clear();
        for (const auto& [row, y] : rows) pixel_ys.push_back(panel.y_pixel(y));
        const std::vector<float> offsets = place(pixel_ys, step, distance);
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const float cx = px + offsets[k];
            const float cy = pixel_ys[k];
            // Points are dropped only after placement, so those outside the panel still push their
            // neighbours aside. Written as a negated range test, it also drops NaN coordinates.
            if (!(cx >= r.left - margin && cx <= r.left + r.width + margin && cy >= r.top - margin &&
                  cy <= r.top + r.height + margin)) {
                continue;
            }
            const std::size_t row = rows[k].first;
            out.push_back(draw_point_shape(row_entry(fills, row, params.fill), outline,
                                           row_entry(shapes, row, params.shape), cx, cy, params.size,
                                           params.opacity));
        }
    }
    return out;
}

}  // namespace plotdsl::mark::beeswarm
