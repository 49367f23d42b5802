#include "platform/ods/ods_reader.h"

#include <charconv>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "platform/xlsx/xml_pull.h"

namespace ods {
namespace {

using xlsx::ReadCell;
using xlsx::ReadValue;
using Event = xlsx::XmlPull::Event;

std::optional<std::uint64_t> parse_count(std::optional<std::string_view> text) {
    if (!text) return 1;
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), n);
    if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return n;
}

bool parse_double(std::string_view s, double& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct CivilDate {
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    double seconds = 0;  // into the day
};

// "2024-01-15", "1904-1-1" or "2024-01-15T10:30:00.5" (a zone after the
// seconds is ignored).
std::optional<CivilDate> parse_date_time(std::string_view text) {
    CivilDate out;
    auto number = [&](auto& v) {
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (ec != std::errc() || end == text.data()) return false;
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        return true;
    };
    auto sep = [&](char c) {
        if (!text.starts_with(c)) return false;
        text.remove_prefix(1);
        return true;
    };
    if (!number(out.year) || !sep('-') || !number(out.month) || !sep('-') || !number(out.day)) return std::nullopt;
    if (out.month < 1 || out.month > 12 || out.day < 1 || out.day > 31) return std::nullopt;
    if (text.empty()) return out;
    unsigned h = 0, m = 0;
    double sec = 0;
    if (!sep('T') || !number(h) || !sep(':') || !number(m) || !sep(':') || !number(sec)) return std::nullopt;
    if (!text.empty() && text.front() != 'Z' && text.front() != '+' && text.front() != '-') return std::nullopt;
    out.seconds = h * 3600.0 + m * 60.0 + sec;
    return out;
}

// A date (and time) as a serial of the date system.
std::optional<double> date_serial(std::string_view text, bool date1904) {
    const auto date = parse_date_time(text);
    if (!date) return std::nullopt;
    const std::int64_t days = days_from_civil(date->year, date->month, date->day);
    double serial;
    if (date1904) {
        serial = static_cast<double>(days - days_from_civil(1904, 1, 1));
    } else {
        serial = static_cast<double>(days - days_from_civil(1899, 12, 30));
        // Serials before 1 March 1900 count the phantom 29 February.
        if (serial < 61) serial -= 1;
    }
    return serial + date->seconds / 86400.0;
}

// "PT18H30M05.5S" (an optional "-" first) as a fraction of days.
std::optional<double> duration_days(std::string_view text) {
    bool negative = false;
    if (text.starts_with('-')) {
        negative = true;
        text.remove_prefix(1);
    }
    if (!text.starts_with('P')) return std::nullopt;
    text.remove_prefix(1);
    double total = 0;
    bool in_time = false;
    while (!text.empty()) {
        if (text.front() == 'T') {
            in_time = true;
            text.remove_prefix(1);
            continue;
        }
        std::size_t n = 0;
        while (n < text.size() && ((text[n] >= '0' && text[n] <= '9') || text[n] == '.')) ++n;
        if (n == 0 || n == text.size()) return std::nullopt;
        double v = 0;
        if (!parse_double(text.substr(0, n), v)) return std::nullopt;
        const char unit = text[n];
        text.remove_prefix(n + 1);
        if (!in_time && unit == 'D') total += v;
        else if (in_time && unit == 'H') total += v / 24;
        else if (in_time && unit == 'M') total += v / 1440;
        else if (in_time && unit == 'S') total += v / 86400;
        else return std::nullopt;
    }
    return negative ? -total : total;
}

bool is_error_text(std::string_view s) {
    static const std::unordered_set<std::string_view> kErrors{"#NULL!", "#DIV/0!", "#VALUE!", "#REF!",
                                                              "#NAME?", "#NUM!",   "#N/A",    "#GETTING_DATA"};
    return kErrors.count(s) != 0;
}

// One reference inside an address: "$'My Sheet'.$A$1" gives its sheet
// ("'My Sheet'") and cell ("$A$1").
std::pair<std::string, std::string> split_ref(std::string_view ref) {
    bool quoted = false;
    std::size_t dot = std::string_view::npos;
    for (std::size_t i = 0; i < ref.size(); ++i) {
        if (ref[i] == '\'') quoted = !quoted;
        else if (ref[i] == '.' && !quoted) dot = i;
    }
    if (dot == std::string_view::npos) return {"", std::string(ref)};
    std::string_view sheet = ref.substr(0, dot);
    if (sheet.starts_with('$')) sheet.remove_prefix(1);
    return {std::string(sheet), std::string(ref.substr(dot + 1))};
}

std::string plain_sheet(std::string sheet) {
    // A quoted name that needs no quotes loses them.
    if (sheet.size() >= 2 && sheet.front() == '\'' && sheet.back() == '\'') {
        std::string inner = sheet.substr(1, sheet.size() - 2);
        bool plain = !inner.empty() && !(inner[0] >= '0' && inner[0] <= '9');
        for (char c : inner)
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                  static_cast<unsigned char>(c) >= 0x80))
                plain = false;
        if (plain) return inner;
    }
    return sheet;
}

}  // namespace

std::string range_address_reference(std::string_view address) {
    std::vector<std::string_view> parts;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (address[i] == '\'') quoted = !quoted;
        else if (address[i] == ':' && !quoted) {
            parts.push_back(address.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(address.substr(start));
    if (parts.size() > 2) return std::string(address);
    auto [sheet, first] = split_ref(parts[0]);
    std::string out = sheet.empty() ? first : plain_sheet(sheet) + "!" + first;
    if (parts.size() == 2) {
        auto [sheet2, second] = split_ref(parts[1]);
        if (!sheet2.empty() && sheet2 != sheet) return std::string(address);
        out += ":" + second;
    }
    return out;
}

std::string expression_text(std::string_view expression) {
    if (expression.starts_with("of:")) expression.remove_prefix(3);
    if (expression.starts_with('=')) expression.remove_prefix(1);
    std::string out;
    bool in_string = false;
    for (std::size_t i = 0; i < expression.size(); ++i) {
        const char c = expression[i];
        if (c == '"') in_string = !in_string;
        if (!in_string && c == '[') {
            const std::size_t close = expression.find(']', i);
            if (close == std::string_view::npos) return out + std::string(expression.substr(i));
            out += range_address_reference(expression.substr(i + 1, close - i - 1));
            i = close;
            continue;
        }
        out += c;
    }
    return out;
}

bool is_ods_package(const xlsx::ZipReader& archive) {
    const long entry = archive.find("mimetype");
    if (entry < 0) return false;
    auto bytes = archive.read(static_cast<std::size_t>(entry), 256);
    if (!bytes) return false;
    std::string_view text(*bytes);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
    return text == kMimeType;
}

platform::Result<std::unique_ptr<OdsReader>> OdsReader::open(std::unique_ptr<xlsx::ZipReader> archive,
                                                             xlsx::ReadLimits limits) {
    std::unique_ptr<OdsReader> book(new OdsReader());
    book->zip_ = std::move(archive);
    if (limits.budget) book->zip_->set_budget(limits.budget);
    book->limits_ = limits;

    if (long entry = book->zip_->find("META-INF/manifest.xml"); entry >= 0) {
        auto manifest = book->zip_->read(static_cast<std::size_t>(entry), limits.max_part_bytes);
        if (!manifest) return platform::Err("read_workbook: manifest: " + manifest.message());
        xlsx::XmlPull pull(*manifest);
        for (Event e = pull.next(); e != Event::Eof; e = pull.next()) {
            if (e == Event::Error) return platform::Err("read_workbook: manifest: " + pull.error());
            if (e == Event::Start && pull.local_name() == "encryption-data")
                return platform::Err("password-protected .ods workbooks are not supported");
        }
    }
    const long content = book->zip_->find("content.xml");
    if (content < 0) return platform::Err("read_workbook: the package has no content.xml");
    auto bytes = book->zip_->read(static_cast<std::size_t>(content), limits.max_part_bytes);
    if (!bytes) return platform::Err("read_workbook: content.xml: " + bytes.message());
    book->content_ = std::move(*bytes);

    // The tables, their styles' display flags, the names and the null date.
    std::unordered_map<std::string, bool> hidden_styles;
    std::vector<std::string> table_styles;
    std::string style_name;
    int depth = 0, table_depth = -1;
    xlsx::XmlPull pull(book->content_);
    for (Event e = pull.next(); e != Event::Eof; e = pull.next()) {
        if (e == Event::Error) return platform::Err("read_workbook: content.xml: " + pull.error());
        if (e == Event::End) {
            if (depth == table_depth) table_depth = -1;
            --depth;
            continue;
        }
        if (e != Event::Start) continue;
        ++depth;
        const std::string_view local = pull.local_name();
        if (local == "style" && pull.name() == "style:style") {
            style_name = pull.attr("style:name").value_or("");
        } else if (local == "table-properties") {
            if (pull.attr("table:display") == std::optional<std::string>("false")) hidden_styles[style_name] = true;
        } else if (local == "null-date") {
            const auto date = parse_date_time(pull.attr("table:date-value").value_or(""));
            book->date1904_ = date && date->year == 1904 && date->month == 1 && date->day == 1;
        } else if (pull.name() == "table:table") {
            xlsx::SheetEntry entry;
            entry.name = pull.attr("table:name").value_or("");
            table_styles.push_back(pull.attr("table:style-name").value_or(""));
            book->sheets_.push_back(std::move(entry));
            table_depth = depth;
        } else if (local == "named-range" || local == "named-expression") {
            std::string name = pull.attr("table:name").value_or("");
            std::string text = local == "named-range"
                                   ? range_address_reference(pull.attr("table:cell-range-address").value_or(""))
                                   : expression_text(pull.attr("table:expression").value_or(""));
            if (table_depth >= 0 && !book->sheets_.empty()) name = book->sheets_.back().name + "!" + name;
            if (!name.empty() && text != "#REF!") book->names_.emplace_back(std::move(name), std::move(text));
        }
    }
    for (std::size_t i = 0; i < book->sheets_.size(); ++i)
        book->sheets_[i].visible = !hidden_styles.count(table_styles[i]);
    return book;
}

xlsx::NumberFormatRef OdsReader::number_format(std::uint32_t style) const {
    if (style == kDate) return {14, {}};
    if (style == kTime) return {21, {}};
    return {};
}

platform::Result<bool> OdsReader::for_each_cell(std::size_t index,
                                                const std::function<bool(ReadCell&)>& visit) const {
    if (index >= sheets_.size()) return platform::Err("read_sheet: no sheet " + std::to_string(index));
    const std::string& sheet_name = sheets_[index].name;
    auto fail = [&](std::string why) { return platform::Err(fmt::format("read_sheet: '{}': {}", sheet_name, why)); };

    xlsx::XmlPull pull(content_);
    std::size_t table = 0;
    bool in_table = false;
    // Depths count open elements (an empty-element tag has its End too);
    // skip counts the elements open inside one whose content is not cells.
    int depth = 0, table_depth = 0, cell_depth = 0, skip = 0;
    std::uint64_t row = 0, col = 0;
    std::uint64_t row_repeat = 1, cell_repeat = 1;
    bool in_cell = false, has_value = false, text_is_value = false;
    int paragraphs = 0;
    std::string text;
    ReadCell cell;
    // A row's cells wait for its end, where its repeat is applied; they are
    // at most one grid row.
    std::vector<ReadCell> row_cells;
    std::size_t count = 0;

    auto end_cell = [&]() -> platform::Result<void> {
        in_cell = false;
        if (text_is_value && !text.empty()) {
            cell.value.kind = cell.formula_kept_as_value && is_error_text(text) ? ReadValue::Kind::Error
                                                                                 : ReadValue::Kind::Text;
            cell.value.text = text;
            has_value = true;
        }
        if (!has_value || cell.value.kind == ReadValue::Kind::Empty) {
            // Empty cells, however many, only move the column.
            col = std::min<std::uint64_t>(col + cell_repeat, xlsx::kGridCols);
            return {};
        }
        if (row >= xlsx::kGridRows || col + cell_repeat > xlsx::kGridCols)
            return fail(fmt::format("cells past the grid in row {}", row + 1));
        for (std::uint64_t c = 0; c < cell_repeat; ++c) {
            row_cells.push_back(cell);
            row_cells.back().col = static_cast<std::uint32_t>(col + c);
        }
        col += cell_repeat;
        return {};
    };
    auto end_row = [&]() -> platform::Result<bool> {
        if (!row_cells.empty()) {
            if (row + row_repeat > xlsx::kGridRows) return fail(fmt::format("rows past the grid after row {}", row + 1));
            for (std::uint64_t r = 0; r < row_repeat; ++r) {
                for (const ReadCell& c : row_cells) {
                    if (!xlsx::take_cell(limits_, count)) return fail("cells pass what the read may unpack");
                    cell = c;
                    cell.row = static_cast<std::uint32_t>(row + r);
                    if (!visit(cell)) return false;
                }
            }
        }
        row = std::min<std::uint64_t>(row + row_repeat, xlsx::kGridRows);
        row_repeat = 1;
        row_cells.clear();
        return true;
    };

    for (Event e = pull.next(); e != Event::Eof; e = pull.next()) {
        if (e == Event::Error) return fail(pull.error());
        if (e == Event::End) {
            if (skip) {
                --skip;
            } else if (in_table && in_cell && depth == cell_depth) {
                if (auto ended = end_cell(); !ended) return ended.error();
            } else if (in_table && depth == table_depth) {
                return true;
            } else if (in_table && !in_cell && pull.name() == "table:table-row") {
                auto ended = end_row();
                if (!ended) return ended.error();
                if (!*ended) return false;
            }
            --depth;
            continue;
        }
        if (e == Event::Text) {
            if (in_cell && !skip && paragraphs > 0) text += pull.text();
            continue;
        }
        if (e != Event::Start) continue;
        ++depth;
        const std::string_view name = pull.name();
        if (skip) {
            ++skip;
            continue;
        }
        if (!in_table) {
            if (name == "table:table") {
                if (table == index) {
                    in_table = true;
                    table_depth = depth;
                } else if (table > index) {
                    return true;
                }
                ++table;
            }
            continue;
        }
        if (in_cell) {
            if (name == "text:p" || name == "text:h") {
                if (paragraphs++ > 0) text += '\n';
            } else if (name == "text:s") {
                auto n = parse_count(pull.attr_view("text:c"));
                if (!n || *n > 65536) return fail("bad space count");
                text.append(static_cast<std::size_t>(*n), ' ');
            } else if (name == "text:tab") {
                text += '\t';
            } else if (name == "text:line-break") {
                text += '\n';
            } else if (name == "office:annotation") {
                skip = 1;
            }
            continue;
        }
        if (name == "table:table-row") {
            auto n = parse_count(pull.attr_view("table:number-rows-repeated"));
            if (!n || *n == 0) return fail("bad row repeat");
            row_repeat = *n;
            col = 0;
            row_cells.clear();
        } else if (name == "table:table-cell" || name == "table:covered-table-cell") {
            auto n = parse_count(pull.attr_view("table:number-columns-repeated"));
            if (!n || *n == 0) return fail("bad cell repeat");
            cell_repeat = *n;
            cell.value = ReadValue{};
            cell.formula.clear();
            cell.shared_from.reset();
            cell.style = kGeneral;
            cell.formula_kept_as_value = false;
            text.clear();
            paragraphs = 0;
            has_value = true;
            text_is_value = false;
            in_cell = true;
            cell_depth = depth;
            const std::string type(pull.attr_view("office:value-type").value_or(""));
            const auto formula = pull.attr("table:formula");
            const std::string calc(pull.attr_view("calcext:value-type").value_or(""));
            if (type == "float" || type == "percentage" || type == "currency") {
                cell.value.kind = ReadValue::Kind::Number;
                if (!parse_double(pull.attr_view("office:value").value_or(""), cell.value.number))
                    return fail(fmt::format("bad number in row {}", row + 1));
            } else if (type == "date") {
                auto serial = date_serial(pull.attr_view("office:date-value").value_or(""), date1904_);
                if (!serial) return fail(fmt::format("bad date in row {}", row + 1));
                cell.value.kind = ReadValue::Kind::Number;
                cell.value.number = *serial;
                cell.style = kDate;
            } else if (type == "time") {
                auto days = duration_days(pull.attr_view("office:time-value").value_or(""));
                if (!days) return fail(fmt::format("bad time in row {}", row + 1));
                cell.value.kind = ReadValue::Kind::Number;
                cell.value.number = *days;
                cell.style = kTime;
            } else if (type == "boolean") {
                cell.value.kind = ReadValue::Kind::Bool;
                const std::string b(pull.attr_view("office:boolean-value").value_or(""));
                cell.value.boolean = b == "true" || b == "1";
            } else if (type == "string") {
                cell.value.kind = ReadValue::Kind::Text;
                if (auto s = pull.attr("office:string-value")) cell.value.text = std::move(*s);
                else text_is_value = true;
            } else {
                has_value = false;
                text_is_value = true;  // a cell with text but no type keeps its text
            }
            if (formula) {
                std::string_view f(*formula);
                if (f.starts_with("of:")) f.remove_prefix(3);
                if (f.starts_with('=')) f.remove_prefix(1);
                if (is_error_text(f)) {
                    // An error literal ("of:=#N/A") is the error, not a formula.
                    cell.value = ReadValue{};
                    cell.value.kind = ReadValue::Kind::Error;
                    cell.value.text = std::string(f);
                    text_is_value = false;
                    has_value = true;
                } else {
                    cell.formula_kept_as_value = true;
                    if (calc == "error" || (cell.value.kind == ReadValue::Kind::Text && is_error_text(cell.value.text)))
                        cell.value.kind = ReadValue::Kind::Error;
                }
            }
        } else if (name == "table:table" || name == "table:table-source" || name == "office:forms" ||
                   name == "table:named-expressions" || name == "table:shapes" || name == "office:annotation" ||
                   name == "table:scenario") {
            skip = 1;
        }
    }
    return true;
}

}  // namespace ods
