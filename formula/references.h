// The cells and ranges a formula reads, and the rewriters that change the
// cell references of a formula text when cells are filled or moved and when
// columns are deleted or inserted. All of them work on the token list alone
// and never fail: a text that does not tokenize has no references and is
// returned unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace formula {

// One cell, range or whole column a formula reads. Corners are normalised
// (minimum first) and zero-based; a whole column c spans rows 0 to the
// largest 64-bit value. Anchors are not kept.
struct FormulaRef {
    std::optional<std::string> sheet;  // as written, unquoted; none for the own sheet
    std::uint64_t row0 = 0;
    std::uint64_t col0 = 0;
    std::uint64_t row1 = 0;
    std::uint64_t col1 = 0;

    friend bool operator==(const FormulaRef&, const FormulaRef&) = default;
};

// The references of a formula text (without its leading "="), in text order,
// duplicates kept.
std::vector<FormulaRef> references(std::string_view text);

// The references whose cells' values the formula reads, for the dependency
// graph: those of `references` less an own-sheet reference that stands alone
// as the first argument of ROW, COLUMN, ROWS, COLUMNS or OFFSET, which read
// where it points and not what it holds (ROWS of a whole column, the
// sheet's row count, keeps it). =ROW(A3) in A3, or =OFFSET(C2,-1,0) in C2,
// thus reads no cell of its own.
std::vector<FormulaRef> value_references(std::string_view text);

// The rewriters take the formula with its leading "=" (anything else comes
// back unchanged) and write it back token by token: blanks are dropped,
// ";" becomes "," and numbers come out in their shortest form. Error
// literals such as "#REF!" pass through as they stand, so a formula that
// already holds one is still rewritten. A reference
// whose new row or column would fall outside the sheet is written "#REF!".

// Fill and paste: relative parts of every cell reference move by the offset.
std::string shift_formula(std::string_view text, std::int64_t row_delta, std::int64_t col_delta);

// A sort moves the formula's row by the offset among the rows
// first_row..last_row (inclusive) of its own sheet, and the rows above them
// and those after them up to end_row (exclusive) stay: references to the
// rows that stay (a heading above, a total or a constant below) keep their
// rows, and the relative rows of the others follow the formula, as a fill
// moves them. Each corner of a range is taken on its own; references into
// other sheets move as a fill moves them.
std::string shift_formula_in_rows(std::string_view text, std::int64_t row_delta, std::uint64_t first_row,
                                  std::uint64_t last_row, std::uint64_t end_row);

// The block rows row0..row1, columns col0..col1 (inclusive) of the formula's
// own sheet moves by the offset: references into the block follow it,
// whatever their anchors. A range follows only when both corners lie in the
// block. References into other sheets (Sheet2!A1) are left alone.
std::string move_formula_refs(std::string_view text, std::uint64_t row0, std::uint64_t col0,
                              std::uint64_t row1, std::uint64_t col1, std::int64_t row_delta,
                              std::int64_t col_delta);

// A structural edit of one axis of a sheet: rows or columns deleted, or
// blank ones inserted, all at once. `indexes` are ascending, in the
// numbering before the edit; an insert puts one blank before each of them,
// so an index listed k times gets k blanks before it (a deletion lists each
// index once).
struct AxisEdit {
    bool rows = true;
    bool insert = false;
    std::vector<std::uint64_t> indexes;

    // Where index i ends up by the net rule: i less the deleted indexes
    // below it, or i plus the insert points at or below it; none for a
    // deleted index. A binary search.
    std::optional<std::uint64_t> map(std::uint64_t i) const;
};

// The structural rewriter: every reference on the edited axis follows the
// net rule of `edit`, whatever its "$" anchors; a reference to a deleted
// index becomes "#REF!" (the two corners of a range separately). Whole
// columns (B:B) follow column edits. Without `sheet` the edit is on the
// formula's own sheet and qualified references stay; with it, only
// references qualified by that sheet name (any letter case) follow, for a
// formula on another sheet naming the edited one.
std::string rewrite_for_axis_edit(std::string_view text, const AxisEdit& edit,
                                  std::optional<std::string_view> sheet = std::nullopt);

// A formula, or a text that names cells outside one (a validation source
// or bound, with or without its "="; a link target without its "#"; a
// defined name's formula), with its references moved by `edit` as above,
// written with or without its "=" as before; none when no reference moved
// or went, so that a number, a date, a literal list or the text's own
// blanks, line breaks and ";" stay byte for byte (the rewriter writes a
// formula again from its tokens).
std::optional<std::string> moved_by_axis_edit(std::string_view text, const AxisEdit& edit,
                                              std::optional<std::string_view> sheet = std::nullopt);

// The sheet named `from` (any letter case) is now named `to`: every sheet
// qualifier of the formula that names it is written as `to` in the form
// `sheet_ref_name` gives. Unlike the rewriters above, everything else
// stays byte for byte, and a formula naming no such sheet comes back as it
// was.
std::string rename_sheet_refs(std::string_view text, std::string_view from, std::string_view to);

// A sheet name as a formula writes it before "!": bare when it reads back
// as that one name (Sales, Sheet1, rows100k), else in single quotes with
// inner quotes doubled ('Sheet 1', '2024', 'Q1-Q2', 'Bob''s').
std::string sheet_ref_name(std::string_view name);

// Column col of the formula's own sheet was deleted: references to it become
// "#REF!", references right of it move one column left, whatever their
// anchors. References into other sheets are left alone.
std::string adjust_formula_refs(std::string_view text, std::uint64_t col);

// One column was inserted at col of the formula's own sheet: references at
// or right of it move one column right, whatever their anchors; references
// into other sheets are left alone.
std::string adjust_formula_refs_for_insert(std::string_view text, std::uint64_t col);

}  // namespace formula
