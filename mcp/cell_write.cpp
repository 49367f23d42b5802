#include "mcp/cell_write.h"

namespace mcp {

std::optional<CellWriteInput> read_cell_write_input(const json::Value& item) {
    if (item.is_object()) {
        const json::Value* cell = item.find("cell");
        const json::Value* value = item.find("value");
        if (!cell || !value || !cell->is_string() || !value->is_string()) return std::nullopt;
        return CellWriteInput{cell->as_string(), value->as_string()};
    }
    if (item.is_array()) {
        const json::Array& a = item.as_array();
        if (a.size() != 2 || !a[0].is_string() || !a[1].is_string()) return std::nullopt;
        return CellWriteInput{a[0].as_string(), a[1].as_string()};
    }
    return std::nullopt;
}

std::vector<CellWriteInput> cell_write_inputs(std::span<const json::Value> elements) {
    std::vector<CellWriteInput> out;
    out.reserve(elements.size());
    for (const json::Value& e : elements) {
        if (auto item = read_cell_write_input(e)) out.push_back(std::move(*item));
    }
    return out;
}

}  // namespace mcp
