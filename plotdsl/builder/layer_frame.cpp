#include "plotdsl/builder/layer_frame.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>
#include <variant>

#include "plotdsl/builder/range_column.h"

namespace plotdsl {

AesMap merge_layer_aes(const AesMap& global, const AesMap& layer) {
    AesMap merged = global;
    for (const auto& [key, value] : layer) merged.insert(key, value);
    return merged;
}

namespace {

// A column whose words are values to the layer whatever else it holds: a
// survival layer reads the words yes, true, dead, death and event among the
// numbers 0 and 1 of its "event" column as events, so a first event typed
// as a word is no header.
bool words_are_values(std::string_view name) { return name == "event"; }

// Two bounded ranges over the same rows of one sheet.
bool same_rows(const DataRef& written_a, const DataRef& written_b) {
    const DataRef a = ordered_corners(written_a);
    const DataRef b = ordered_corners(written_b);
    return !a.whole_columns() && !b.whole_columns() && a.sheet == b.sheet && a.start_row == b.start_row &&
           a.end_row == b.end_row;
}

}  // namespace

DataFrame build_layer_frame(const AesMap& mappings, const DataSource& source, bool header, FrameDisplays displays) {
    struct Read {
        std::string name;
        const DataRef* range;
        RangeDisplay display;
        RangeColumn column;
    };
    std::vector<Read> reads;
    for (const auto& [key, value] : mappings) {
        const DataRef* range = std::get_if<DataRef>(&value);
        if (!range) continue;
        std::string name = key.column_name();
        const bool shown = displays == FrameDisplays::All || (displays == FrameDisplays::YOnly && name == "y");
        const RangeDisplay display = shown ? RangeDisplay::Kept : RangeDisplay::Dropped;
        RangeColumn column = read_range_column(*range, source, header, display);
        reads.push_back(Read{std::move(name), range, display, std::move(column)});
    }
    // A column of words reads its leading words as headers when a later cell
    // looks like data (an NA word, a number among names), which is no sign
    // of a header: beside columns of the same rows typed as numbers or
    // dates, it skips the header rows they skip, so that its rows stay
    // beside theirs (x = A1:A4 over 1..4, fill = C1:C4 over a, b, NA, a).
    // So does a column whose words are values among its numbers (events
    // dead, 0, yes, 1 beside times 1..4).
    for (Read& r : reads) {
        // Below its "headers" a column of words may hold nothing but failed
        // cells (red, green, #N/A): typed as numbers or dates they are all
        // missing, and its words were its values, as in a column of texts.
        const DataColumn& read = r.column.column;
        const auto* numbers = read.numbers();
        const auto* dates = std::get_if<DataColumn::Dates>(&read.values);
        const bool only_failed =
            (numbers && std::all_of(numbers->begin(), numbers->end(), [](double v) { return std::isnan(v); })) ||
            (dates && std::all_of(dates->begin(), dates->end(), [](const auto& d) { return !d.has_value(); }));
        if (r.column.header_rows == 0 || (!r.column.column.texts() && !only_failed && !words_are_values(r.name))) {
            continue;
        }
        bool beside = false;
        std::uint64_t skip = 0;
        for (const Read& other : reads) {
            if (&other == &r || !same_rows(*r.range, *other.range)) continue;
            beside = true;
            if (!other.column.column.texts()) skip = std::max(skip, other.column.header_rows);
        }
        if (!beside || skip >= r.column.header_rows) continue;
        DataRef below = ordered_corners(*r.range);
        below.start_row = *below.start_row + skip;
        r.column = read_range_column(below, source, false, r.display, RangeHeaders::None);
    }
    // A column of words beside columns of the same rows whose header rows
    // were skipped (x = A1:A5 over names, y = B1:B5 under a "Sales" header)
    // is a column of the same table: it loses the same header rows, so that
    // its rows stay beside theirs.
    for (Read& r : reads) {
        if (!r.column.no_data_rows) continue;
        std::uint64_t skip = 0;
        for (const Read& other : reads)
            if (&other != &r && same_rows(*r.range, *other.range)) skip = std::max(skip, other.column.header_rows);
        const DataRef rows = ordered_corners(*r.range);
        if (skip == 0 || *rows.start_row + skip > *rows.end_row) continue;
        DataRef below = rows;
        below.start_row = *below.start_row + skip;
        r.column = read_range_column(below, source, false, r.display);
    }
    DataFrame frame;
    for (Read& r : reads) {
        // DataFrame::insert takes the row count from the first column that
        // has rows.
        frame.insert(r.name, std::move(r.column.column));
        if (!r.column.display.empty()) frame.insert(r.name + "_display", text_column(std::move(r.column.display)));
    }
    if (frame.row_count == 0) return frame;

    const auto rows = static_cast<std::size_t>(frame.row_count);
    for (const auto& [key, value] : mappings) {
        const PlotValue* literal = std::get_if<PlotValue>(&value);
        if (!literal) continue;
        std::string name = key.column_name();
        if (frame.find(name)) continue;
        if (const std::string* text = literal->any_text()) {
            frame.insert(std::move(name), text_column(DataColumn::Texts(rows, *text)));
        } else if (const double* number = literal->number()) {
            frame.insert(std::move(name), number_column(std::vector<double>(rows, *number)));
        }
    }
    return frame;
}

}  // namespace plotdsl
