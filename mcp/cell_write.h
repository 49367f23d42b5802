// The one tool argument with a record structure of its own: the items of
// edit_write_cells' "cells" array, each the address of one cell and the
// text to enter there. Items that are no such record are kept with their
// reason, so the reply can name them instead of dropping them unseen.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/core/result.h"
#include "platform/json/value.h"

namespace mcp {

struct CellWriteInput {
    std::string cell;   // A1 address, read later by a1::parse_cell
    std::string value;  // the text to enter
    uint64_t item = 0;  // its place in the "cells" array (0-based)
    friend bool operator==(const CellWriteInput&, const CellWriteInput&) = default;
};

// An item of the "cells" array that is no record: its place, the cell text
// it names when it names one, and why it was refused.
struct CellWriteReject {
    uint64_t item = 0;
    std::optional<std::string> cell;
    std::string reason;
    friend bool operator==(const CellWriteReject&, const CellWriteReject&) = default;
};

struct CellWriteItems {
    std::vector<CellWriteInput> cells;
    std::vector<CellWriteReject> rejected;
};

// One item: an object with the string members "cell" and "value" (other
// members ignored), or an array of exactly two strings. Anything else
// (a number for the value, a missing member, another length) is refused
// with the reason ("edit_write_cells: item 2 ...").
platform::Result<CellWriteInput> read_cell_write_input(const json::Value& item, uint64_t place);

// The items of `elements` in order: those that read, and the refused ones.
CellWriteItems cell_write_inputs(std::span<const json::Value> elements);

}  // namespace mcp
