/*
 * Groups or relabels the rows of a frame by the text of their x value. category_keys settles what
 * counts as the same x for count_rows, sum_by_x and unique_rows. The first two turn each key into
 * a slot number through KeyOrder and keep their tallies in vectors indexed by that slot, so keys
 * and tallies come out in the same order. percent_labels works on the values alone and needs no
 * keys.
 */
#include "plotdsl/stats/counting.h"

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

namespace plotdsl::stat {

namespace {

// Keys in order of first appearance with a hash lookup, so the cost stays
// linear in the rows.
class KeyOrder {
public:
    // The key's slot, made on first sight.
    std::size_t slot(const std::string& key) {
        // A new key gets the old size of keys_ as its slot. Callers rely on this: a slot equal to
        // the size of their own vector means a key not met before.
        const auto [it, fresh] = index_.try_emplace(key, keys_.size());
        if (fresh) keys_.push_back(key);
        return it->second;
    }
    std::size_t size() const { return keys_.size(); }
    DataColumn::Texts texts() const { return DataColumn::Texts(keys_.begin(), keys_.end()); }

private:
    // Maps each text to its index in keys_; both grow together and nothing is removed.
    std::unordered_map<std::string, std::size_t> index_;
    std::vector<std::string> keys_;
};

}  // namespace

DataColumn::Texts category_keys(const DataColumn& x) {
    DataColumn::Texts keys = x.to_strings();
    // Only a column of numbers is corrected here, so a text cell that spells NaN stays a category.
    if (const auto* numbers = x.numbers()) {
        for (std::size_t i = 0; i < keys.size() && i < numbers->size(); ++i) {
            const double v = (*numbers)[i];
            if (std::isnan(v)) keys[i].reset();
            // The comparison also holds for -0, whose text could otherwise form a second category.
            if (v == 0) keys[i] = "0";
        }
    }
    return keys;
}

DataFrame count_rows(const DataFrame& frame) {
    const DataColumn* x = frame.find("x");
    if (!x) return frame;
    KeyOrder keys;
    std::vector<double> counts;
    for (const auto& entry : category_keys(*x)) {
        const std::size_t slot = keys.slot(entry ? *entry : std::string("(NA)"));
        if (slot == counts.size()) counts.push_back(0.0);
        counts[slot] += 1.0;
    }
    DataFrame out;
    out.insert("x", text_column(keys.texts()));
    out.insert("count", number_column(std::move(counts)));
    out.row_count = keys.size();
    return out;
}

DataFrame sum_by_x(const DataFrame& frame) {
    const DataColumn* x = frame.find("x");
    const DataColumn* y = frame.find("y");
    if (!x || !y) return frame;
    const DataColumn::Texts xs = category_keys(*x);
    const std::vector<double> ys = y->to_numbers();
    const std::size_t rows = std::min(xs.size(), ys.size());
    constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();
    KeyOrder keys;
    std::vector<double> sums;
    std::vector<bool> numbered;  // whether the key has met a number yet
    std::vector<std::uint32_t> counts;
    for (std::size_t i = 0; i < rows; ++i) {
        const std::size_t slot = keys.slot(xs[i] ? *xs[i] : std::string());
        if (slot == sums.size()) {
            sums.push_back(kNoNumber);
            numbered.push_back(false);
            counts.push_back(0);
        }
        // A blank or text cell reads as NaN: it is no number to add, and one
        // of them must not take the whole category's bar away.
        if (!std::isnan(ys[i])) {
            // The first number replaces the NaN, as adding to NaN would stay NaN: blank, 2, 3
            // gives NaN, 2, 5. The flag, rather than a NaN test on the sum, keeps inf + -inf at
            // NaN instead of restarting at the next number.
            sums[slot] = numbered[slot] ? sums[slot] + ys[i] : ys[i];
            numbered[slot] = true;
        }
        // Rows without a number count too, so n and prop describe rows, not numbers added.
        ++counts[slot];
    }
    std::uint64_t total = 0;
    for (std::uint32_t c : counts) total += c;
    // The total is zero only when there are no rows.
    if (total == 0) total = 1;
    std::vector<double> n(counts.begin(), counts.end());
    std::vector<double> prop;
    prop.reserve(n.size());
    for (double c : n) prop.push_back(c / static_cast<double>(total));
    DataFrame out;
    out.insert("x", text_column(keys.texts()));
    out.insert("y", number_column(std::move(sums)));
    out.insert("n", number_column(std::move(n)));
    out.insert("prop", number_column(std::move(prop)));
    out.row_count = keys.size();
    return out;
}

DataFrame percent_labels(const DataFrame& frame) {
    const DataColumn* value = frame.find("y");
    if (!value) value = frame.find("count");
    if (!value) return frame;
    const std::vector<double> values = value->to_numbers();
    double total = 0.0;
    for (double v : values) {
        // Values 1, 3 and NaN total 4 and give 25.0%, 75.0% and no label.
        if (std::isfinite(v)) total += v;
    }
    DataColumn::Texts labels(values.size());
    // Values such as 5 and -5 cancel to zero; all labels then stay missing instead of dividing by
    // it.
    if (total != 0.0) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (std::isfinite(values[i])) labels[i] = fmt::format("{:.1f}%", values[i] / total * 100.0);
        }
    }
    DataFrame out = frame;
    out.insert("label", text_column(std::move(labels)));
    out.row_count = frame.row_count;
    return out;
}

DataFrame unique_rows(const DataFrame& frame) {
    const std::uint64_t n = frame.row_count;
    if (n == 0) return frame;
    const DataColumn* x = frame.find("x");
    const DataColumn::Texts xs = x ? category_keys(*x) : DataColumn::Texts{};
    // One set for both kinds of key: a row without x whose number reads as
    // an earlier x text is a repeat of it.
    std::unordered_set<std::string> seen;
    // Filled in ascending order, so the surviving rows keep their order.
    std::vector<std::size_t> kept;
    for (std::uint64_t i = 0; i < n; ++i) {
        const auto row = static_cast<std::size_t>(i);
        std::string key = row < xs.size() && xs[row] ? *xs[row] : std::to_string(i);
        if (seen.insert(std::move(key)).second) kept.push_back(row);
    }
    DataFrame out;
    for (const auto& [name, column] : frame.columns) {
        DataColumn reduced = std::visit(
            [&](const auto& entries) {
                // The same vector type as the source column, which is how a column keeps its kind.
                std::decay_t<decltype(entries)> picked;
                picked.reserve(kept.size());
                for (std::size_t row : kept) {
                    // A column may be shorter than the frame. As kept ascends, the skipped rows
                    // all lie at the end, and the entries picked still line up with the other
                    // columns.
                    if (row < entries.size()) picked.push_back(entries[row]);
                }
                return DataColumn{std::move(picked)};
            },
            column.values);
        out.columns.insert(name, std::move(reduced));
    }
    out.row_count = kept.size();
    return out;
}

}  // namespace plotdsl::stat
