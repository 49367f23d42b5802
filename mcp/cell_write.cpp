/*
 * Sorts the elements of a JSON array into cell writes and rejects. One reader accepts either of
 * two shapes and otherwise answers with a reason that carries the item's place. The list function
 * calls it once per element, so a bad element does not stop the ones after it. Both lists keep the
 * input order, and each index lands in exactly one of them.
 */
#include "mcp/cell_write.h"

namespace mcp {

namespace {

std::string item_reason(uint64_t place, std::string_view what) {
    return "edit_write_cells: item " + std::to_string(place) + " " + std::string(what);
}

}  // namespace

platform::Result<CellWriteInput> read_cell_write_input(const json::Value& item, uint64_t place) {
    if (item.is_object()) {
        const json::Value* cell = item.find("cell");
        const json::Value* value = item.find("value");
        if (!cell || !cell->is_string()) return platform::Err(item_reason(place, "needs \"cell\" as a text"));
        if (!value || !value->is_string()) return platform::Err(item_reason(place, "needs \"value\" as a text"));
        return CellWriteInput{cell->as_string(), value->as_string(), place};
    }
    if (item.is_array()) {
        const json::Array& a = item.as_array();
        if (a.size() != 2 || !a[0].is_string() || !a[1].is_string())
            return platform::Err(item_reason(place, "is not a pair of two texts [cell, value]"));
        return CellWriteInput{a[0].as_string(), a[1].as_string(), place};
    }
    return platform::Err(item_reason(place, "is neither an object {\"cell\", \"value\"} nor a pair [cell, value]"));
}

CellWriteItems cell_write_inputs(std::span<const json::Value> elements) {
    CellWriteItems out;
    out.cells.reserve(elements.size());
    for (uint64_t i = 0; i < elements.size(); ++i) {
        const json::Value& e = elements[i];
        auto item = read_cell_write_input(e, i);
        if (item) {
            out.cells.push_back(std::move(*item));
            continue;
        }
        // A failed read hands back only its message, so the cell text is looked up again here.
        // {"cell": "B2", "value": 5} and ["B2"] are both rejected with cell B2, while a bare 7
        // leaves the cell empty.
        CellWriteReject reject{i, std::nullopt, item.message()};
        if (e.is_object()) {
            if (const json::Value* cell = e.find("cell"); cell && cell->is_string()) reject.cell = cell->as_string();
        } else if (e.is_array() && !e.as_array().empty() && e.as_array()[0].is_string()) {
            reject.cell = e.as_array()[0].as_string();
        }
        out.rejected.push_back(std::move(reject));
    }
    return out;
}

}  // namespace mcp
