#include "plotdsl/builder/layer_frame.h"

#include <string>
#include <variant>

#include "plotdsl/builder/range_column.h"

namespace plotdsl {

AesMap merge_layer_aes(const AesMap& global, const AesMap& layer) {
    AesMap merged = global;
    for (const auto& [key, value] : layer) merged.insert(key, value);
    return merged;
}

DataFrame build_layer_frame(const AesMap& mappings, const DataSource& source, bool header, FrameDisplays displays) {
    DataFrame frame;
    for (const auto& [key, value] : mappings) {
        const DataRef* range = std::get_if<DataRef>(&value);
        if (!range) continue;
        std::string name = key.column_name();
        const bool shown = displays == FrameDisplays::All || (displays == FrameDisplays::YOnly && name == "y");
        RangeColumn read =
            read_range_column(*range, source, header, shown ? RangeDisplay::Kept : RangeDisplay::Dropped);
        // DataFrame::insert takes the row count from the first column that
        // has rows.
        frame.insert(name, std::move(read.column));
        if (!read.display.empty()) frame.insert(name + "_display", text_column(std::move(read.display)));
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
