// The cell inspector: the side panel right of the pane area that shows the
// whole value of the pinned cell, read from its sheet's loaded data window
// (long texts and JSON in a read-only view, JSON pretty-printed, binary
// values as their size, NULL and empty cells as labels). It is resized by
// its left edge ("inspector-resize", 240 … 800 px) and closed by
// "inspector-close".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/ui/element.h"
#include "platform/ui/window.h"
#include "src/app/app_state.h"
#include "src/core/palette.h"

namespace vantorix {

inline constexpr const char* kInspectorNoCell = "Click the Inspect button on a cell.";
inline constexpr const char* kInspectorOutOfWindow = "Pinned cell isn't in the loaded window \u2014 scroll back to it.";

enum class InspectorValueKind : uint8_t { Json = 0, Text = 1, Binary = 2, Other = 3 };

// By the column's type (trimmed, ASCII upper-cased): JSON and JSONB are
// Json; text types are Json when the value (after leading white space)
// opens with "{" or "[", is below 1,000,000 bytes and parses, else Text;
// BLOB, BYTEA, BYTES, BINARY and VARBINARY… are Binary; the rest Other.
InspectorValueKind classify_inspector_value(std::string_view column_type, std::string_view value);

// The value as one JSON document printed with two spaces per level,
// members in the order written, integers with every digit as written; none
// when it does not parse, or when its printed form would pass
// kPrettyJsonLimit bytes (a deeply nested value, whose indentation grows
// with the square of its depth; the panel then shows it as it is).
inline constexpr size_t kPrettyJsonLimit = 64u << 20;
std::optional<std::string> pretty_json(std::string_view text);

// A long text cut for one line of the panel: up to 65,536 bytes whole and
// no note; past that the first 65,536 bytes (moved back to the start of the
// character the cut falls in) and "…", with the note "showing first n KB of
// size" (size in KB below 1 MiB, else in MB, one decimal).
struct InspectorCut {
    std::string shown;
    std::optional<std::string> note;
};
InspectorCut truncate_for_inspector(std::string_view text);

// A padded block with the value in `colour` at `size`, the second line
// (when given) under it in the same block.
ui::AnyElement inspector_value_row(std::string value, std::optional<std::string> second, ui::Hsla colour, float size);

// The size a binary value stands for: n of "#BYTES(n)" when n is a 64-bit
// decimal, else the text's length in bytes.
uint64_t inspector_binary_size(std::string_view value);

// The pinned cell's raw value and its column's type.
struct InspectedValue {
    std::string value;
    std::string column_type;
};
// From the data set's loaded window (row 0 of a Data View is its column
// name); none outside it, beyond its columns or without a data set.
std::optional<InspectedValue> read_inspected_value(const DataTable& table, uint64_t row, uint64_t col);

// The grid's mark of the inspector's cell: every sheet of every pane (and
// of the closed tabs, which may be reopened) that holds one loses it and is
// redrawn; `keep`, when given, is left as it is.
void clear_inspector_highlights(const Workspace& workspace, ui::App& app, const SheetHandle* keep = nullptr);

// "inspector-panel" at `shown_width` (none at 0 or less), with its resize
// edge.
std::optional<ui::AnyElement> render_inspector(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx,
                                               const Palette& p, float shown_width);

}  // namespace vantorix
