// The one tool argument with a record structure of its own: the items of
// edit_write_cells' "cells" array, each the address of one cell and the
// text to enter there.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/json/value.h"

namespace mcp {

struct CellWriteInput {
    std::string cell;   // A1 address, read later by a1::parse_cell
    std::string value;  // the text to enter
    friend bool operator==(const CellWriteInput&, const CellWriteInput&) = default;
};

// One item: an object with the string members "cell" and "value" (other
// members ignored), or an array of exactly two strings. Anything else
// (a number for the value, a missing member, another length) is no item.
std::optional<CellWriteInput> read_cell_write_input(const json::Value& item);

// The items of `elements` that read, in order; the others are dropped
// without a word.
std::vector<CellWriteInput> cell_write_inputs(std::span<const json::Value> elements);

}  // namespace mcp
