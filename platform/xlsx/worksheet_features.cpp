// The worksheet's layout, annotations, validations, merged ranges and
// sparklines, and the XML they add to the worksheet part and its neighbours
// (relationships, the notes part and the notes' drawing).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "platform/xlsx/workbook.h"
#include "platform/xlsx/worksheet.h"
#include "platform/xlsx/xml_text.h"

namespace xlsx {

namespace {

constexpr std::string_view kExternalPrefixes[] = {"http://", "https://", "ftp://", "ftps://", "mailto:", "file://"};
constexpr std::string_view kInternalPrefix = "internal:";

XlsxError limit() { return XlsxError{XlsxErrorKind::RowColumnLimit, {}, {}}; }

// Checks a range before it is stored. The limits come first: a range both past the limits and
// reversed reports the limit. Passing here is what makes the narrowing casts in append_range
// lossless, so a new method that stores a range has to call this too. A single cell, with first
// equal to last, passes.
WriteResult check_range(const CellRect& r) {
    if (r.first_row > kMaxRow || r.last_row > kMaxRow || r.first_col > kMaxCol || r.last_col > kMaxCol) {
        return limit();
    }
    if (r.first_row > r.last_row || r.first_col > r.last_col) return XlsxError{XlsxErrorKind::RangeOrder, {}, {}};
    return {};
}

// Writes a range as A1 text, a single cell without the colon: rows 1 to 4 of columns 1 to 3 give
// "B2:D5", row 1 and column 1 alone give "B2". Expects a range that has passed check_range.
void append_range(std::string& out, const CellRect& r) {
    append_cell_name(out, static_cast<std::uint32_t>(r.first_row), static_cast<std::uint32_t>(r.first_col));
    if (r.first_row != r.last_row || r.first_col != r.last_col) {
        out += ':';
        append_cell_name(out, static_cast<std::uint32_t>(r.last_row), static_cast<std::uint32_t>(r.last_col));
    }
}

// The same text as a string of its own, used as the key that groups conditional formats and as the
// detail of a merge error.
std::string range_text(const CellRect& r) {
    std::string out;
    append_range(out, r);
    return out;
}

// A worksheet name as a formula writes it: in single quotes unless it is
// letters, digits and "_" not starting with a digit.
void append_sheet_ref(std::string& out, std::string_view name) {
    // The comparisons are by byte and cover ASCII only, so a name with any other letter is quoted,
    // as is an empty one. "Sales_1" stays as it is, "2nd half" becomes '2nd half'.
    bool plain = !name.empty() && !(name.front() >= '0' && name.front() <= '9');
    for (char ch : name) {
        bool word = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
        if (!word) plain = false;
    }
    if (plain) {
        out += name;
        return;
    }
    out += '\'';
    for (char ch : name) {
        // A quote inside the name is doubled, or it would end the quoted name early: Ann's becomes
        // 'Ann''s'.
        if (ch == '\'') out += '\'';
        out += ch;
    }
    out += '\'';
}

// Writes a colour as eight hex digits with an opaque alpha in front: 0x00D000 gives "FF00D000".
// The mask drops anything above 24 bits, which keeps the text at eight characters whatever the
// caller passes.
void append_argb(std::string& out, std::uint32_t rgb) {
    char text[16];
    std::snprintf(text, sizeof text, "FF%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
    out += text;
}

std::string_view validation_type(DataValidation::Type t) {
    using T = DataValidation::Type;
    switch (t) {
        case T::Whole: return "whole";
        case T::Decimal: return "decimal";
        case T::Date: return "date";
        case T::Time: return "time";
        case T::TextLength: return "textLength";
        case T::List: return "list";
        case T::Custom: return "custom";
    }
    // Reached only by a value outside the enumeration; it falls back to the type a new
    // DataValidation starts with. The switch has no default label, so a compiler can warn when a
    // new type lacks its name here.
    return "whole";
}

std::string_view validation_operator(DataValidation::Operator o) {
    using O = DataValidation::Operator;
    switch (o) {
        case O::Between: return "between";
        case O::NotBetween: return "notBetween";
        case O::Equal: return "equal";
        case O::NotEqual: return "notEqual";
        case O::GreaterThan: return "greaterThan";
        case O::GreaterThanOrEqual: return "greaterThanOrEqual";
        case O::LessThan: return "lessThan";
        case O::LessThanOrEqual: return "lessThanOrEqual";
    }
    return "between";
}

// Two inclusive ranges overlap when each starts no later than the other ends, in rows and in
// columns. A1:B2 and B2:C3 share B2 and overlap; A1:B2 and C1:D2 meet only at an edge and do not.
bool overlaps(const CellRect& a, const CellRect& b) {
    return a.first_row <= b.last_row && b.first_row <= a.last_row && a.first_col <= b.last_col &&
           b.first_col <= a.last_col;
}

constexpr std::string_view kX14 = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main";

// Builds the id that ties a data bar's rule to its extension at the end of the worksheet. Both
// places must call this with the same priority, and since priorities are not reused within a
// worksheet, neither are the ids. Priority 10 ends in 00000000000A. The doubled braces are fmt's
// way to write a single one.
std::string data_bar_id(std::uint32_t priority) {
    return fmt::format("{{DA7ABA50-0000-4000-8000-{:012X}}}", priority);
}

XlsxError conditional(std::string detail) { return XlsxError{XlsxErrorKind::ConditionalFormat, std::move(detail), {}}; }

// A text as a formula's string: quotes doubled, in quotes.
void append_formula_string(std::string& out, std::string_view text) {
    // The result is a formula's string literal and not yet XML: the caller escapes the finished
    // formula afterwards. The text say "hi" becomes "say ""hi""".
    out += '"';
    for (char ch : text) {
        if (ch == '"') out += '"';
        out += ch;
    }
    out += '"';
}

// Writes a threshold in the older form, which has no automatic ends, so "autoMin" and "autoMax"
// become "min" and "max" here. The extension written by append_features_tail keeps the automatic
// types. A threshold without a value gets no val attribute.
void append_threshold(std::string& out, const ConditionalFormat::Threshold& t) {
    out += "<cfvo type=\"";
    // The explicit string_view around t.type matters: without it the inner choice between a
    // literal and a std::string would build a temporary string, and the view would point into it
    // after it is gone.
    const std::string_view type = t.type == "autoMin" ? "min" : t.type == "autoMax" ? "max" : std::string_view(t.type);
    append_xml_attr(out, type);
    out += '"';
    if (t.value) {
        out += " val=\"";
        append_xml_number(out, *t.value);
        out += '"';
    }
    out += "/>";
}

// The file format's rule names, which differ from the enumerators for some types: Blanks is
// "containsBlanks", Errors is "containsErrors", Uniques is "uniqueValues".
std::string_view rule_type(ConditionalFormat::Type t) {
    using T = ConditionalFormat::Type;
    switch (t) {
        case T::CellIs: return "cellIs";
        case T::ContainsText: return "containsText";
        case T::NotContainsText: return "notContainsText";
        case T::BeginsWith: return "beginsWith";
        case T::EndsWith: return "endsWith";
        case T::Blanks: return "containsBlanks";
        case T::NoBlanks: return "notContainsBlanks";
        case T::Errors: return "containsErrors";
        case T::Top10: return "top10";
        case T::AboveAverage: return "aboveAverage";
        case T::Duplicates: return "duplicateValues";
        case T::Uniques: return "uniqueValues";
        case T::ColorScale: return "colorScale";
        case T::DataBar: return "dataBar";
        case T::IconSet: return "iconSet";
    }
    return "cellIs";
}

// Tells whether a rule carries a differential format. Colour scales, data bars and icon sets draw
// from their own settings instead. add_conditional_format uses this to register the format and
// append_conditional_formats to write dxfId, so both must ask the same question.
bool has_look(ConditionalFormat::Type t) {
    using T = ConditionalFormat::Type;
    return t != T::ColorScale && t != T::DataBar && t != T::IconSet;
}

}  // namespace

// Checks everything before changing any state, so a refused rule neither uses up a priority nor
// registers a differential format. The checks here are what the writing code relies on, for
// instance that a data bar has a first colour to read.
WriteResult Worksheet::add_conditional_format(const CellRect& range, ConditionalFormat format) {
    using T = ConditionalFormat::Type;
    if (auto r = check_range(range); !r) return r;
    switch (format.type) {
        case T::CellIs: {
            // The operator decides how many values are needed: "between" with "1" and "10" passes,
            // "greaterThan" with those two is refused. Apart from the two range operators its name
            // is not compared with a list; it is written to the file as given.
            const bool two = format.op == "between" || format.op == "notBetween";
            if (format.op.empty() || format.values.size() != (two ? 2u : 1u)) {
                return conditional("a cell value rule needs its operator and " + std::string(two ? "two values" : "one value"));
            }
            break;
        }
        case T::Top10: {
            // This variable hides the function limit() inside the case. Rank 150 passes as a count
            // but is refused as a percent.
            const std::uint32_t limit = format.percent ? 100 : 1000;
            if (format.rank < 1 || format.rank > limit) {
                return conditional(fmt::format("rank {} is outside 1..{}{}", format.rank, limit,
                                               format.percent ? " for a percent" : ""));
            }
            break;
        }
        case T::ColorScale:
            // Colours are paired with thresholds by position, hence the equal counts. They are
            // written as two separate runs, all thresholds and then all colours.
            if ((format.thresholds.size() != 2 && format.thresholds.size() != 3) ||
                format.colors.size() != format.thresholds.size()) {
                return conditional("a colour scale needs two or three thresholds with their colours");
            }
            break;
        case T::DataBar:
            if (format.thresholds.size() != 2 || format.colors.empty()) {
                return conditional("a data bar needs two thresholds and a colour");
            }
            break;
        default: break;
    }
    // Runs for every rule type, including those that never write their thresholds, because
    // infinity and NaN have no form as a number in the XML.
    for (const auto& t : format.thresholds) {
        if (t.value && !std::isfinite(*t.value)) return conditional("a threshold must be a number");
    }
    // The counter goes up before it is read, so the first rule gets priority 1. The format is
    // moved into the held rule here, which is why the following lines read it through `held` and
    // no longer through `format`.
    HeldConditional held{range, std::move(format), 0, static_cast<std::uint32_t>(++conditional_count_)};
    if (has_look(held.format.type)) held.dxf = book_->styles_.add_differential(held.format.format);
    // Rules over the same range share one list and so one element in the file. The map sorts by
    // text, so "A10" comes out before "A2"; the order in which rules were added survives in their
    // priorities alone.
    conditionals_[range_text(range)].push_back(std::move(held));
    return {};
}

// Writes one element for each distinct range and one cfRule for each rule in it. The switch has
// two ways out: a case that writes its whole body ends with `continue`, while a case that ends
// with `break` leaves the start tag open for the shared ending below the switch. A new case has to
// choose one of them, or the tag is closed twice or not at all.
void Worksheet::append_conditional_formats(std::string& out) const {
    using T = ConditionalFormat::Type;
    for (const auto& [sqref, list] : conditionals_) {
        out += "<conditionalFormatting sqref=\"";
        out += sqref;
        out += "\">";
        for (const HeldConditional& h : list) {
            const ConditionalFormat& f = h.format;
            // Formulas name the range's first cell as a relative reference, and the spreadsheet
            // program shifts it for the other cells. A rule over B2:B10 tests B2, and for B5 the
            // same formula is read with B5.
            std::string cell;
            append_cell_name(cell, static_cast<std::uint32_t>(h.range.first_row),
                             static_cast<std::uint32_t>(h.range.first_col));
            out += "<cfRule type=\"";
            out += rule_type(f.type);
            out += '"';
            if (has_look(f.type)) fmt::format_to(std::back_inserter(out), " dxfId=\"{}\"", h.dxf);
            fmt::format_to(std::back_inserter(out), " priority=\"{}\"", h.priority);
            // Stays empty for rules that are fully described by their attributes; the code after
            // the switch then closes the tag without a formula.
            std::string formula;
            switch (f.type) {
                case T::CellIs:
                    out += " operator=\"";
                    append_xml_attr(out, f.op);
                    out += "\">";
                    for (const std::string& v : f.values) {
                        out += "<formula>";
                        // The caller's values are formulas already and are only escaped for XML. A
                        // text to compare with must therefore arrive with its own quotes, as "abc"
                        // in quotes.
                        append_xml_text(out, v);
                        out += "</formula>";
                    }
                    out += "</cfRule>";
                    continue;
                case T::ContainsText:
                case T::NotContainsText:
                case T::BeginsWith:
                case T::EndsWith: {
                    std::string quoted;
                    append_formula_string(quoted, f.text);
                    // The operator is not always the rule type's name: the type "notContainsText"
                    // goes with the operator "notContains".
                    std::string_view op = f.type == T::ContainsText      ? "containsText"
                                          : f.type == T::NotContainsText ? "notContains"
                                          : f.type == T::BeginsWith      ? "beginsWith"
                                                                         : "endsWith";
                    // The formula does the test, and the operator and text attributes describe the
                    // same rule. SEARCH gives an error when the text is not found, so "contains"
                    // is the absence of an error and "does not contain" its presence. For "Q1"
                    // over a range starting at B2, the begins-with formula is
                    // LEFT(B2,LEN("Q1"))="Q1".
                    if (f.type == T::ContainsText) formula = "NOT(ISERROR(SEARCH(" + quoted + "," + cell + ")))";
                    else if (f.type == T::NotContainsText) formula = "ISERROR(SEARCH(" + quoted + "," + cell + "))";
                    else if (f.type == T::BeginsWith) formula = "LEFT(" + cell + ",LEN(" + quoted + "))=" + quoted;
                    else formula = "RIGHT(" + cell + ",LEN(" + quoted + "))=" + quoted;
                    out += " operator=\"";
                    out += op;
                    out += "\" text=\"";
                    // The attribute takes the text as the caller gave it, without the doubled
                    // quotes of the formula's version; only XML escaping is applied.
                    append_xml_attr(out, f.text);
                    out += '"';
                    break;
                }
                // TRIM removes spaces first, so a cell holding nothing but spaces counts as blank.
                case T::Blanks: formula = "LEN(TRIM(" + cell + "))=0"; break;
                case T::NoBlanks: formula = "LEN(TRIM(" + cell + "))>0"; break;
                case T::Errors: formula = "ISERROR(" + cell + ")"; break;
                case T::Top10:
                    if (f.percent) out += " percent=\"1\"";
                    if (f.bottom) out += " bottom=\"1\"";
                    fmt::format_to(std::back_inserter(out), " rank=\"{}\"", f.rank);
                    break;
                case T::AboveAverage:
                    // The attribute is true when absent, so only the below-average rule writes it.
                    if (!f.above) out += " aboveAverage=\"0\"";
                    break;
                case T::Duplicates:
                case T::Uniques: break;
                case T::ColorScale:
                    // The leading ">" closes the cfRule start tag that the shared code above left
                    // open.
                    out += "><colorScale>";
                    for (const auto& t : f.thresholds) append_threshold(out, t);
                    for (std::uint32_t c : f.colors) {
                        out += "<color rgb=\"";
                        append_argb(out, c);
                        out += "\"/>";
                    }
                    out += "</colorScale></cfRule>";
                    continue;
                case T::DataBar:
                    out += "><dataBar";
                    if (!f.show_value) out += " showValue=\"0\"";
                    out += '>';
                    for (const auto& t : f.thresholds) append_threshold(out, t);
                    out += "<color rgb=\"";
                    // Only the first colour is used; add_conditional_format has made sure there is
                    // one.
                    append_argb(out, f.colors.front());
                    out += "\"/></dataBar>";
                    // The fill and border live in the extension, which
                    // names the rule by this id.
                    fmt::format_to(std::back_inserter(out),
                                   "<extLst><ext uri=\"{{B025F937-C7B1-47D3-B67F-A62EFF666E3E}}\" xmlns:x14=\"{}\">"
                                   "<x14:id>{}</x14:id></ext></extLst></cfRule>",
                                   kX14, data_bar_id(h.priority));
                    continue;
                case T::IconSet: {
                    out += "><iconSet iconSet=\"";
                    append_xml_attr(out, f.icon_set);
                    out += "\">";
                    // The set's leading digit decides the number of thresholds: "5Rating" gets
                    // five, at 0, 20, 40, 60 and 80 percent, and "3Arrows" gets three, at 0, 33
                    // and 67. The rule's own thresholds are not read for icon sets.
                    const bool five = f.icon_set.starts_with('5');
                    for (int v : five ? std::vector<int>{0, 20, 40, 60, 80} : std::vector<int>{0, 33, 67}) {
                        fmt::format_to(std::back_inserter(out), "<cfvo type=\"percent\" val=\"{}\"/>", v);
                    }
                    out += "</iconSet></cfRule>";
                    continue;
                }
            }
            if (formula.empty()) {
                out += "/>";
                continue;
            }
            out += "><formula>";
            // Escaped as a whole once it is complete, which covers both the caller's text inside
            // it and the ">" of the test for cells that are not blank.
            append_xml_text(out, formula);
            out += "</formula></cfRule>";
        }
        out += "</conditionalFormatting>";
    }
}

// Changes the width and, if one is given, the format. Without a format the column keeps its
// earlier one, and a hidden column stays hidden. The width is brought into 0 to 255, so 300
// becomes 255 and -1 becomes 0; one that is not finite becomes the default 8.43.
WriteResult Worksheet::set_column(std::uint64_t col, double width, std::optional<FormatId> format) {
    if (col > kMaxCol) return limit();
    ColumnSetting& c = columns_[static_cast<std::uint16_t>(col)];
    c.width = std::isfinite(width) ? std::clamp(width, 0.0, 255.0) : 8.43;
    if (format) c.format = format;
    return {};
}

WriteResult Worksheet::hide_column(std::uint64_t col) {
    if (col > kMaxCol) return limit();
    // Creates the setting when the column has none, with the default width, so a column that is
    // merely hidden is still written with a width. Nothing here shows it again.
    columns_[static_cast<std::uint16_t>(col)].hidden = true;
    return {};
}

WriteResult Worksheet::set_row_height(std::uint64_t row, double points) {
    if (row > kMaxRow) return limit();
    if (!std::isfinite(points) || points < 0.0) {
        return XlsxError{XlsxErrorKind::Parameter, fmt::format("row height {}", points), {}};
    }
    // A height above the maximum is lowered to it and not refused: 500 becomes 409. The row's
    // hidden switch is left as it was.
    rows_[static_cast<std::uint32_t>(row)].height = std::min(points, 409.0);
    return {};
}

WriteResult Worksheet::hide_row(std::uint64_t row) {
    if (row > kMaxRow) return limit();
    rows_[static_cast<std::uint32_t>(row)].hidden = true;
    return {};
}

WriteResult Worksheet::set_autofilter(const CellRect& range) {
    if (auto r = check_range(range); !r) return r;
    // A worksheet has one filter range; a later call replaces it.
    autofilter_ = range;
    return {};
}

WriteResult Worksheet::freeze_panes(std::uint64_t row, std::uint64_t col) {
    if (row > kMaxRow || col > kMaxCol) return limit();
    // Freezing at the first cell would keep nothing in view, so it removes an earlier freeze. That
    // leaves at least one of the two non-zero whenever panes_ holds a value, which the choice of
    // the active pane in append_features_head depends on.
    if (row == 0 && col == 0) {
        panes_.reset();
        return {};
    }
    panes_ = {static_cast<std::uint32_t>(row), static_cast<std::uint16_t>(col)};
    return {};
}

WriteResult Worksheet::write_note(std::uint64_t row, std::uint64_t col, std::string_view text) {
    if (row > kMaxRow || col > kMaxCol) return limit();
    // A text never has more characters than bytes, so the cheap byte count settles most notes and
    // the characters are counted only for a long one. 20,000 two-byte letters are 40,000 bytes and
    // still fit.
    if (text.size() > kMaxNoteLength && utf8_length(text) > kMaxNoteLength) {
        return XlsxError{XlsxErrorKind::StringLength, {}, {}};
    }
    notes_[{static_cast<std::uint32_t>(row), static_cast<std::uint16_t>(col)}] = std::string(text);
    return {};
}

// Strips the prefix of an internal target and keeps an external one whole: "internal:Sheet2!A1"
// and "#Sheet2!A1" are both held as "Sheet2!A1". The link is built on the side and stored at the
// end, so a refused one leaves an earlier link on the cell in place.
WriteResult Worksheet::write_link(std::uint64_t row, std::uint64_t col, std::string_view target,
                                  std::optional<std::string_view> tooltip) {
    if (row > kMaxRow || col > kMaxCol) return limit();
    Link link;
    if (target.starts_with(kInternalPrefix)) {
        link.external = false;
        link.target = std::string(target.substr(kInternalPrefix.size()));
    } else if (target.starts_with('#')) {
        // A location as other programs' workbooks give it, and as ours
        // read back.
        link.external = false;
        link.target = std::string(target.substr(1));
    } else if (std::any_of(std::begin(kExternalPrefixes), std::end(kExternalPrefixes),
                           [&](std::string_view p) { return target.starts_with(p); })) {
        link.target = std::string(target);
    } else {
        return XlsxError{XlsxErrorKind::UrlKind, std::string(target), {}};
    }
    // Checked after the prefix is gone, so "internal:" or "#" alone is refused as empty. For an
    // external target the prefix counts towards the length.
    if (link.target.empty() || utf8_length(link.target) > kMaxUrlLength) {
        return XlsxError{XlsxErrorKind::UrlLength, {}, {}};
    }
    if (tooltip) {
        if (utf8_length(*tooltip) > kMaxTooltipLength) {
            return XlsxError{XlsxErrorKind::Parameter, "screen tip exceeds 255 characters", {}};
        }
        link.tooltip = std::string(*tooltip);
    }
    links_[{static_cast<std::uint32_t>(row), static_cast<std::uint16_t>(col)}] = std::move(link);
    return {};
}

// Ranges count as the same only when all four edges agree; rules over ranges that merely overlap
// are both kept. A replaced rule keeps its place in the written order.
WriteResult Worksheet::add_data_validation(const CellRect& range, DataValidation validation) {
    if (auto r = check_range(range); !r) return r;
    const auto same_range = [&](const CellRect& at) {
        return at.first_row == range.first_row && at.first_col == range.first_col && at.last_row == range.last_row &&
               at.last_col == range.last_col;
    };
    // A view into the validation's own string, so it must not be used once the validation has been
    // moved below.
    const std::string_view f = validation.formula1;
    // Only a list written out in quotes is measured, without those quotes; a reference such as
    // $A$1:$A$9 is not limited here. The size test keeps a lone quote from counting as both ends
    // and the subtraction from wrapping below zero.
    if (validation.type == DataValidation::Type::List && f.size() >= 2 && f.front() == '"' && f.back() == '"' &&
        utf8_length(f.substr(1, f.size() - 2)) > kMaxValidationListLength) {
        // It would have replaced a rule over the same range: that one goes
        // too, as it no longer holds there.
        std::erase_if(validations_, [&](const auto& v) { return same_range(v.first); });
        return XlsxError{XlsxErrorKind::DataValidation, "a list of more than 255 characters", {}};
    }
    for (auto& [at, v] : validations_) {
        if (same_range(at)) {
            v = std::move(validation);
            return {};
        }
    }
    validations_.emplace_back(range, std::move(validation));
    return {};
}

// Compares the new range with every earlier one, so the cost of a call grows with the number of
// merges. The error names the new range first and then the one it collides with.
WriteResult Worksheet::merge_range(const CellRect& range) {
    if (auto r = check_range(range); !r) return r;
    if (range.first_row == range.last_row && range.first_col == range.last_col) {
        return XlsxError{XlsxErrorKind::MergeSingleCell, {}, {}};
    }
    for (const CellRect& other : merges_) {
        if (overlaps(range, other)) return XlsxError{XlsxErrorKind::MergeOverlap, range_text(range), range_text(other)};
    }
    merges_.push_back(range);
    return {};
}

WriteResult Worksheet::add_sparkline(std::uint64_t row, std::uint64_t col, Sparkline sparkline) {
    if (row > kMaxRow || col > kMaxCol) return limit();
    if (auto r = check_range(sparkline.range); !r) return r;
    // Refused only when the range spans several rows and several columns at once; a single cell
    // passes as a row of one.
    if (sparkline.range.first_row != sparkline.range.last_row && sparkline.range.first_col != sparkline.range.last_col) {
        return XlsxError{XlsxErrorKind::Sparkline, "the data range must be one row or one column", {}};
    }
    if ((sparkline.axis_min && !std::isfinite(*sparkline.axis_min)) ||
        (sparkline.axis_max && !std::isfinite(*sparkline.axis_max))) {
        return XlsxError{XlsxErrorKind::Sparkline, "the axis bounds must be numbers", {}};
    }
    sparklines_.emplace_back(CellKey{static_cast<std::uint32_t>(row), static_cast<std::uint16_t>(col)},
                             std::move(sparkline));
    return {};
}

// Counts the links that need a relationship. Internal links are written by location and take no
// id, so a worksheet with internal links alone has no relationships part on their account.
std::size_t Worksheet::external_links() const {
    return static_cast<std::size_t>(
        std::count_if(links_.begin(), links_.end(), [](const auto& l) { return l.second.external; }));
}

// Writes what stands before the cell data: the view, the default row height and the columns. The
// format fixes the order of these elements, so additions have to go in at their proper place.
void Worksheet::append_features_head(std::string& out, bool selected) const {
    out += "<sheetViews><sheetView ";
    if (selected) out += "tabSelected=\"1\" ";
    out += "workbookViewId=\"0\"";
    if (panes_) {
        auto [row, col] = *panes_;
        out += "><pane";
        // For frozen panes the splits are counts of columns and rows, and a zero one is left out.
        // Freezing row 1 and column 0 gives ySplit 1, top-left cell A2 and the pane "bottomLeft";
        // with both non-zero the active pane is "bottomRight".
        if (col != 0) fmt::format_to(std::back_inserter(out), " xSplit=\"{}\"", col);
        if (row != 0) fmt::format_to(std::back_inserter(out), " ySplit=\"{}\"", row);
        out += " topLeftCell=\"";
        append_cell_name(out, row, col);
        std::string_view pane = row != 0 && col != 0 ? "bottomRight" : row != 0 ? "bottomLeft" : "topRight";
        fmt::format_to(std::back_inserter(out), "\" activePane=\"{}\" state=\"frozen\"/><selection pane=\"{}\"/>",
                       pane, pane);
        out += "</sheetView></sheetViews>";
    } else {
        out += "/></sheetViews>";
    }
    out += "<sheetFormatPr defaultRowHeight=\"15\"/>";
    if (columns_.empty()) return;
    out += "<cols>";
    for (const auto& [col, c] : columns_) {
        // The file counts columns from 1, so column 0 is written with min and max 1. Neighbouring
        // columns with equal settings are not joined into one element.
        fmt::format_to(std::back_inserter(out), "<col min=\"{}\" max=\"{}\" width=\"", col + 1, col + 1);
        append_xml_number(out, c.width);
        out += '"';
        // Style 0 is what a column has without the attribute, so it is not written.
        if (c.format && *c.format != 0) fmt::format_to(std::back_inserter(out), " style=\"{}\"", *c.format);
        if (c.hidden) out += " hidden=\"1\"";
        out += " customWidth=\"1\"/>";
    }
    out += "</cols>";
}

// Writes what stands after the cell data, again in the order the format fixes, with the extension
// list last. The relationship ids must agree with rels_xml, which numbers external links from 1
// and gives the notes' drawing the next id. With two external links and a note, first_link_rel is
// 1 and comments_rel is 3.
void Worksheet::append_features_tail(std::string& out, unsigned comments_rel, unsigned first_link_rel) const {
    if (autofilter_) {
        out += "<autoFilter ref=\"";
        append_range(out, *autofilter_);
        out += "\"/>";
    }
    if (!merges_.empty()) {
        fmt::format_to(std::back_inserter(out), "<mergeCells count=\"{}\">", merges_.size());
        for (const CellRect& m : merges_) {
            out += "<mergeCell ref=\"";
            append_range(out, m);
            out += "\"/>";
        }
        out += "</mergeCells>";
    }
    append_conditional_formats(out);
    if (!validations_.empty()) {
        fmt::format_to(std::back_inserter(out), "<dataValidations count=\"{}\">", validations_.size());
        for (const auto& [range, v] : validations_) {
            out += "<dataValidation type=\"";
            out += validation_type(v.type);
            out += '"';
            // List and custom rules have no operator. Their `op` still holds its default, Between,
            // so the test for a second formula further down has to ask for `ruled` as well, or
            // each of them would get an empty formula2.
            const bool ruled = v.type != DataValidation::Type::List && v.type != DataValidation::Type::Custom;
            if (ruled) {
                out += " operator=\"";
                out += validation_operator(v.op);
                out += '"';
            }
            if (v.error_style == DataValidation::ErrorStyle::Warning) out += " errorStyle=\"warning\"";
            if (v.error_style == DataValidation::ErrorStyle::Information) out += " errorStyle=\"information\"";
            if (v.ignore_blank) out += " allowBlank=\"1\"";
            // The attribute's sense is inverted: set, it hides the drop-down.
            if (!v.show_dropdown) out += " showDropDown=\"1\"";
            out += " showInputMessage=\"1\" showErrorMessage=\"1\" sqref=\"";
            append_range(out, range);
            out += "\"><formula1>";
            append_xml_text(out, v.formula1);
            out += "</formula1>";
            const bool two = ruled && (v.op == DataValidation::Operator::Between ||
                                       v.op == DataValidation::Operator::NotBetween);
            if (two) {
                out += "<formula2>";
                append_xml_text(out, v.formula2);
                out += "</formula2>";
            }
            out += "</dataValidation>";
        }
        out += "</dataValidations>";
    }
    if (!links_.empty()) {
        out += "<hyperlinks>";
        // Ids are handed out in the map's order, by row and then column, and to external links
        // only. rels_xml walks the same map with the same test; a change to one loop has to be
        // made in the other, or links point at each other's targets. For the same reason no link
        // may be added between the two calls.
        unsigned rel = first_link_rel;
        for (const auto& [cell, link] : links_) {
            out += "<hyperlink ref=\"";
            append_cell_name(out, cell.first, cell.second);
            out += '"';
            if (link.external) {
                fmt::format_to(std::back_inserter(out), " r:id=\"rId{}\"", rel++);
            } else {
                out += " location=\"";
                append_xml_attr(out, link.target);
                out += '"';
            }
            if (link.tooltip) {
                out += " tooltip=\"";
                append_xml_attr(out, *link.tooltip);
                out += '"';
            }
            out += "/>";
        }
        out += "</hyperlinks>";
    }
    out +=
        "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
        "footer=\"0.3\"/>";
    if (comments_rel != 0) fmt::format_to(std::back_inserter(out), "<legacyDrawing r:id=\"rId{}\"/>", comments_rel);
    // Data bars are gathered first because the extension list may be opened only if it will have
    // content. The pointers refer to rules inside conditionals_, which does not change during this
    // call.
    std::vector<const HeldConditional*> bars;
    for (const auto& [sqref, list] : conditionals_)
        for (const HeldConditional& h : list)
            if (h.format.type == ConditionalFormat::Type::DataBar) bars.push_back(&h);
    if (sparklines_.empty() && bars.empty()) return;
    out += "<extLst>";
    if (!bars.empty()) {
        fmt::format_to(std::back_inserter(out),
                       "<ext uri=\"{{78C0D931-6437-407d-A8EE-F0AAD7539E65}}\" xmlns:x14=\"{}\"><x14:conditionalFormattings>",
                       kX14);
        for (const HeldConditional* h : bars) {
            const ConditionalFormat& f = h->format;
            fmt::format_to(std::back_inserter(out),
                           "<x14:conditionalFormatting xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\">"
                           "<x14:cfRule type=\"dataBar\" id=\"{}\"><x14:dataBar minLength=\"0\" maxLength=\"100\" "
                           "gradient=\"{}\" border=\"1\">",
                           data_bar_id(h->priority), f.gradient ? 1 : 0);
            for (const ConditionalFormat::Threshold& t : f.thresholds) {
                out += "<x14:cfvo type=\"";
                // The type goes out unchanged here, so "autoMin" and "autoMax" keep their meaning
                // in programs that read the extension.
                append_xml_attr(out, t.type);
                out += '"';
                if (!t.value) {
                    out += "/>";
                    continue;
                }
                out += "><xm:f>";
                append_xml_number(out, *t.value);
                out += "</xm:f></x14:cfvo>";
            }
            out += "<x14:borderColor rgb=\"";
            append_argb(out, f.colors.front());
            out +=
                "\"/><x14:negativeFillColor rgb=\"FFFF0000\"/><x14:negativeBorderColor rgb=\"FFFF0000\"/>"
                "<x14:axisColor rgb=\"FF000000\"/></x14:dataBar></x14:cfRule><xm:sqref>";
            append_range(out, h->range);
            out += "</xm:sqref></x14:conditionalFormatting>";
        }
        out += "</x14:conditionalFormattings></ext>";
    }
    // With data bars alone the list ends here. Otherwise the sparkline block below adds its own
    // entry and closes the list itself.
    if (sparklines_.empty()) {
        out += "</extLst>";
        return;
    }
    // Appended directly and not through fmt, so the braces of the uri stand single here, unlike
    // those of the data bar entry above.
    out +=
        "<ext uri=\"{05C60535-1F16-4fd2-B633-F4F36F0B64E0}\" "
        "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\">"
        "<x14:sparklineGroups xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\">";
    // Every sparkline gets a group of its own, since the axis, type, colours and markers are set
    // on the group.
    for (const auto& [cell, s] : sparklines_) {
        out += "<x14:sparklineGroup";
        if (s.axis_min) {
            out += " manualMin=\"";
            append_xml_number(out, *s.axis_min);
            out += '"';
        }
        if (s.axis_max) {
            out += " manualMax=\"";
            append_xml_number(out, *s.axis_max);
            out += '"';
        }
        // A line is the format's default and gets no type attribute; the win/loss kind is called
        // "stacked" in the file.
        if (s.type == Sparkline::Type::Column) out += " type=\"column\"";
        if (s.type == Sparkline::Type::WinLoss) out += " type=\"stacked\"";
        out += " displayEmptyCellsAs=\"gap\"";
        if (s.first) out += " first=\"1\"";
        if (s.last) out += " last=\"1\"";
        if (s.high) out += " high=\"1\"";
        if (s.low) out += " low=\"1\"";
        if (s.negative) out += " negative=\"1\"";
        // The manual bounds written above take effect only together with the custom axis type, so
        // each pair depends on the same option.
        if (s.axis_min) out += " minAxisType=\"custom\"";
        if (s.axis_max) out += " maxAxisType=\"custom\"";
        out += "><x14:colorSeries rgb=\"";
        // Colours used when the caller set none; the axis and marker colours that follow are
        // fixed.
        append_argb(out, s.series_color.value_or(0x376092));
        out += "\"/><x14:colorNegative rgb=\"";
        append_argb(out, s.negative_color.value_or(0xD00000));
        out +=
            "\"/><x14:colorAxis rgb=\"FF000000\"/><x14:colorMarkers rgb=\"FFD00000\"/>"
            "<x14:colorFirst rgb=\"FFD00000\"/><x14:colorLast rgb=\"FFD00000\"/>"
            "<x14:colorHigh rgb=\"FFD00000\"/><x14:colorLow rgb=\"FFD00000\"/>"
            "<x14:sparklines><x14:sparkline><xm:f>";
        // The reference is put together first and escaped as one text, because a worksheet name
        // may contain "&" or "<". The sheet named is the one holding the data, which may differ
        // from this worksheet: the name Q1 & Q2 with cells A1 to A5 gives 'Q1 & Q2'!A1:A5 before
        // escaping.
        std::string ref;
        append_sheet_ref(ref, s.sheet);
        ref += '!';
        append_range(ref, s.range);
        append_xml_text(out, ref);
        out += "</xm:f><xm:sqref>";
        append_cell_name(out, cell.first, cell.second);
        out += "</xm:sqref></x14:sparkline></x14:sparklines></x14:sparklineGroup>";
    }
    out += "</x14:sparklineGroups></ext></extLst>";
}

// Returns an empty text when the worksheet has neither notes nor external links. Links take the
// first ids, then the notes' drawing, then the notes themselves: with two external links these are
// rId1, rId2, rId3 and rId4. The worksheet part refers to the drawing's id, while the notes part
// is reached through its relationship alone.
std::string Worksheet::rels_xml(unsigned number) const {
    if (!has_rels()) return {};
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    unsigned rel = 1;
    for (const auto& [cell, link] : links_) {
        if (!link.external) continue;
        fmt::format_to(std::back_inserter(out),
                       "<Relationship Id=\"rId{}\" "
                       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
                       "Target=\"",
                       rel++);
        append_xml_attr(out, link.target);
        out += "\" TargetMode=\"External\"/>";
    }
    if (!notes_.empty()) {
        fmt::format_to(std::back_inserter(out),
                       "<Relationship Id=\"rId{}\" "
                       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing\" "
                       "Target=\"../drawings/vmlDrawing{}.vml\"/>"
                       "<Relationship Id=\"rId{}\" "
                       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments\" "
                       "Target=\"../comments{}.xml\"/>",
                       rel, number, rel + 1, number);
    }
    out += "</Relationships>";
    return out;
}

// The format wants an author for every note, so the list holds one empty author and each note
// refers to it by index 0.
std::string Worksheet::comments_xml() const {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<comments xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<authors><author></author></authors><commentList>";
    for (const auto& [cell, text] : notes_) {
        out += "<comment ref=\"";
        append_cell_name(out, cell.first, cell.second);
        out += "\" authorId=\"0\"><text><r><rPr><sz val=\"8\"/><rFont val=\"Tahoma\"/></rPr><t";
        // Without this attribute a reader may drop spaces at the ends of the text.
        if (needs_space_preserve(text)) out += " xml:space=\"preserve\"";
        out += '>';
        append_xml_text(out, text);
        out += "</t></r></text></comment>";
    }
    out += "</commentList></comments>";
    return out;
}

// Draws one hidden box for each note. The note's text is not repeated here; the row and column in
// the client data, both zero-based, tie a box to its note, whereas comments_xml names the cell in
// A1 form.
std::string Worksheet::vml_xml(unsigned number) const {
    std::string out = fmt::format(
        "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
        "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">"
        "<o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" data=\"{}\"/></o:shapelayout>"
        "<v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" "
        "path=\"m,l,21600r21600,l21600,xe\"><v:stroke joinstyle=\"miter\"/>"
        "<v:path gradientshapeok=\"t\" o:connecttype=\"rect\"/></v:shapetype>",
        number);
    // Shape ids start from a different base for each worksheet: 1025 on the first, 2049 on the
    // second. The z-index takes the base off again and so counts from 1 on every worksheet.
    unsigned shape = number * 1024 + 1;
    for (const auto& [cell, text] : notes_) {
        const auto [row, col] = cell;
        // The anchor gives left column, top row, right column and bottom row, each followed by an
        // offset. The box starts one column to the right of the cell and one row above it: row 5
        // and column 2 give columns 3 to 5 and rows 4 to 8. Row 0 has no row above, and as the row
        // is unsigned, subtracting would wrap, so it uses rows 0 to 4.
        fmt::format_to(std::back_inserter(out),
                       "<v:shape id=\"_x0000_s{}\" type=\"#_x0000_t202\" "
                       "style=\"position:absolute;margin-left:59.25pt;margin-top:1.5pt;width:96pt;height:55.5pt;"
                       "z-index:{};visibility:hidden\" fillcolor=\"#ffffe1\" o:insetmode=\"auto\">"
                       "<v:fill color2=\"#ffffe1\"/><v:shadow on=\"t\" color=\"black\" obscured=\"t\"/>"
                       "<v:path o:connecttype=\"none\"/><v:textbox style=\"mso-direction-alt:auto\">"
                       "<div style=\"text-align:left\"></div></v:textbox>"
                       "<x:ClientData ObjectType=\"Note\"><x:MoveWithCells/><x:SizeWithCells/>"
                       "<x:Anchor>{}, 15, {}, 10, {}, 15, {}, 4</x:Anchor><x:AutoFill>False</x:AutoFill>"
                       "<x:Row>{}</x:Row><x:Column>{}</x:Column></x:ClientData></v:shape>",
                       shape, shape - number * 1024, col + 1, row == 0 ? 0 : row - 1, col + 3,
                       row == 0 ? 4 : row + 3, row, col);
        ++shape;
    }
    out += "</xml>";
    return out;
}

}  // namespace xlsx
