#include "platform/xlsx/workbook_reader.h"

#include <atomic>
#include <charconv>

#include <fmt/format.h>
#include <tbb/info.h>
#include <tbb/parallel_pipeline.h>

#include "platform/xlsx/xml_pull.h"

namespace xlsx {
namespace {

using Event = XmlPull::Event;

std::optional<std::uint32_t> parse_u32(std::string_view s) {
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

bool parse_double(std::string_view s, double& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

// A cell value as the schema's number and index types read it: blanks
// around it collapse away and a number may carry a leading "+" (" 3 ",
// "+3" and "3" are one value), which some writers emit.
std::string_view schema_value(std::string_view s) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const std::size_t from = s.find_first_not_of(kBlanks);
    if (from == std::string_view::npos) return {};
    return s.substr(from, s.find_last_not_of(kBlanks) - from + 1);
}

bool parse_cell_number(std::string_view s, double& out) {
    s = schema_value(s);
    if (s.starts_with('+')) {
        s.remove_prefix(1);
        if (s.starts_with('-') || s.starts_with('+')) return false;
    }
    return parse_double(s, out);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string rels_part_of(std::string_view part) {
    std::size_t slash = part.rfind('/');
    std::string_view folder = slash == std::string_view::npos ? std::string_view() : part.substr(0, slash + 1);
    std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
    return fmt::format("{}_rels/{}.rels", folder, file);
}

// The relationships of a part: id to (type, target).
struct Relationship {
    std::string type;
    std::string target;
    bool external = false;
};

using Relationships = std::unordered_map<std::string, Relationship>;

platform::Result<void> parse_relationships(std::string_view xml, Relationships& out) {
    XmlPull pull(xml);
    for (;;) {
        Event e = pull.next();
        if (e == Event::Eof) return {};
        if (e == Event::Error) return platform::Err(pull.error());
        if (e != Event::Start || pull.local_name() != "Relationship") continue;
        auto id = pull.attr("Id");
        if (!id) continue;
        Relationship rel{pull.attr("Type").value_or(""), pull.attr("Target").value_or(""),
                         pull.attr("TargetMode").value_or("") == "External"};
        out[*id] = std::move(rel);
    }
}

bool ends_with(std::string_view s, std::string_view tail) { return s.ends_with(tail); }

}  // namespace

std::optional<std::string> resolve_part_target(std::string_view source_part, std::string_view target) {
    std::vector<std::string_view> segments;
    std::string_view rest = target;
    if (rest.starts_with('/')) {
        rest.remove_prefix(1);
    } else {
        std::string_view folder = source_part;
        std::size_t slash = folder.rfind('/');
        folder = slash == std::string_view::npos ? std::string_view() : folder.substr(0, slash);
        while (!folder.empty()) {
            std::size_t cut = folder.find('/');
            segments.push_back(folder.substr(0, cut));
            folder = cut == std::string_view::npos ? std::string_view() : folder.substr(cut + 1);
        }
    }
    if (rest.empty() || rest.find(':') != std::string_view::npos || rest.find('\\') != std::string_view::npos)
        return std::nullopt;
    while (!rest.empty()) {
        std::size_t cut = rest.find('/');
        std::string_view seg = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        if (seg.empty() || seg == ".") continue;
        if (seg == "..") {
            if (segments.empty()) return std::nullopt;
            segments.pop_back();
            continue;
        }
        segments.push_back(seg);
    }
    if (segments.empty()) return std::nullopt;
    std::string out;
    for (std::string_view seg : segments) {
        if (!out.empty()) out += '/';
        out += seg;
    }
    return out;
}

std::string decode_escaped_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
            unsigned long cp = 0;
            bool hex = true;
            for (std::size_t k = 2; k < 6; ++k) {
                int d = hex_digit(text[i + k]);
                if (d < 0) hex = false;
                cp = cp * 16 + static_cast<unsigned long>(d < 0 ? 0 : d);
            }
            // _x0000_ is how a NUL is carried, which no character reference
            // may name.
            if (hex && cp == 0) {
                out += '\0';
                i += 7;
                continue;
            }
            if (hex && append_xml_code_point(out, cp)) {
                i += 7;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_cell_name(std::string_view name) {
    std::size_t i = 0;
    std::uint64_t col = 0;
    while (i < name.size() && name[i] >= 'A' && name[i] <= 'Z') {
        col = col * 26 + static_cast<std::uint64_t>(name[i] - 'A' + 1);
        if (col > 16384) return std::nullopt;
        ++i;
    }
    if (i == 0) return std::nullopt;
    auto row = parse_u32(name.substr(i));
    if (!row || *row == 0 || *row > 1048576) return std::nullopt;
    return std::pair{*row - 1, static_cast<std::uint32_t>(col - 1)};
}

std::optional<std::pair<std::uint32_t, std::uint64_t>> parse_cell_ref(std::string_view text) {
    std::size_t digits = 0;
    while (digits < text.size() && !(text[digits] >= '0' && text[digits] <= '9')) ++digits;
    if (digits == 0 || digits == text.size()) return std::nullopt;
    std::uint64_t col = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') return std::nullopt;
        if (col > (UINT64_MAX - 26) / 26) return std::nullopt;
        col = col * 26 + static_cast<std::uint64_t>(c - 'A' + 1);
    }
    std::uint64_t row = 0;
    for (std::size_t i = digits; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        row = row * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (row > UINT32_MAX) return std::nullopt;
    }
    if (row == 0) return std::nullopt;
    return std::pair{static_cast<std::uint32_t>(row - 1), col - 1};
}

std::optional<std::pair<std::uint32_t, std::uint64_t>> parse_cell_ref_lenient(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (char c : text)
        if (c != '$') plain += c;
    return parse_cell_ref(plain);
}

platform::Result<std::optional<std::string>> WorkbookReader::part(std::string_view name) const {
    long at = zip_->find(name);
    if (at < 0) return std::optional<std::string>();
    auto bytes = zip_->read(static_cast<std::size_t>(at), limits_.max_part_bytes);
    if (!bytes) return platform::Err(bytes.message());
    return std::optional<std::string>(std::move(*bytes));
}

platform::Result<std::unique_ptr<WorkbookReader>> WorkbookReader::open(std::string_view package,
                                                                       ReadLimits limits) {
    auto zip = ZipReader::open(package);
    if (!zip) return platform::Err("read_workbook: " + zip.message());
    return open(std::move(*zip), limits);
}

platform::Result<std::unique_ptr<WorkbookReader>> WorkbookReader::open(std::unique_ptr<ZipReader> archive,
                                                                       ReadLimits limits) {
    std::unique_ptr<WorkbookReader> book(new WorkbookReader());
    book->zip_ = std::move(archive);
    if (limits.budget) book->zip_->set_budget(limits.budget);
    book->limits_ = limits;

    std::string workbook_part = "xl/workbook.xml";
    if (auto root = book->part("_rels/.rels"); root && *root) {
        Relationships rels;
        if (parse_relationships(**root, rels)) {
            for (const auto& [id, rel] : rels) {
                if (!rel.external && ends_with(rel.type, "/officeDocument")) {
                    if (auto target = resolve_part_target("", rel.target)) workbook_part = *target;
                }
            }
        }
    }
    auto xml = book->part(workbook_part);
    if (!xml) return platform::Err("read_workbook: " + xml.message());
    if (!*xml) return platform::Err("read_workbook: the package has no workbook part");

    // The relationships lead to every sheet: a part that is there but does
    // not read would leave a workbook without sheets, so it fails the open.
    Relationships rels;
    auto rels_xml = book->part(rels_part_of(workbook_part));
    if (!rels_xml) return platform::Err("read_workbook: relationships: " + rels_xml.message());
    if (*rels_xml) {
        if (auto parsed = parse_relationships(**rels_xml, rels); !parsed)
            return platform::Err("read_workbook: relationships: " + parsed.message());
    }

    struct Listed {
        SheetEntry entry;
        std::string rel_id;
    };
    std::vector<Listed> listed;
    XmlPull pull(**xml);
    std::string name_key;
    std::string name_text;
    bool in_name = false;
    for (;;) {
        Event e = pull.next();
        if (e == Event::Eof) break;
        if (e == Event::Error) return platform::Err("read_workbook: workbook part: " + pull.error());
        if (e == Event::Start) {
            std::string_view local = pull.local_name();
            if (local == "sheet") {
                Listed item;
                item.entry.name = pull.attr("name").value_or("");
                std::string state = pull.attr("state").value_or("visible");
                item.entry.visible = state != "hidden" && state != "veryHidden";
                // By local name: the relationships namespace may have any
                // prefix, not only "r".
                item.rel_id = pull.attribute_value("id").value_or("");
                listed.push_back(std::move(item));
            } else if (local == "workbookPr") {
                std::string flag = pull.attr("date1904").value_or("");
                book->date1904_ = flag == "1" || flag == "true";
            } else if (local == "definedName") {
                name_key = pull.attr("name").value_or("");
                if (auto local_id = pull.attr("localSheetId")) {
                    auto index = parse_u32(*local_id);
                    if (index && *index < listed.size()) name_key = listed[*index].entry.name + "!" + name_key;
                }
                name_text.clear();
                in_name = true;
            }
        } else if (e == Event::Text && in_name) {
            name_text += pull.text();
        } else if (e == Event::End && in_name && pull.local_name() == "definedName") {
            in_name = false;
            book->names_.emplace_back(std::move(name_key), std::move(name_text));
            name_key.clear();
            name_text.clear();
        }
    }

    std::string shared_part;
    // The styles part is where the workbook's relationship leads, which is
    // "xl/styles.xml" in most packages and the place looked at without one.
    std::string styles_part = "xl/styles.xml";
    for (const auto& [id, rel] : rels) {
        if (!rel.external && ends_with(rel.type, "/sharedStrings")) {
            if (auto target = resolve_part_target(workbook_part, rel.target)) shared_part = *target;
        } else if (!rel.external && ends_with(rel.type, "/styles")) {
            if (auto target = resolve_part_target(workbook_part, rel.target)) styles_part = *target;
        }
    }
    for (Listed& item : listed) {
        auto rel = rels.find(item.rel_id);
        if (rel == rels.end() || rel->second.external) {
            item.entry.unrelated = true;
            book->sheets_.push_back(std::move(item.entry));
            continue;
        }
        auto target = resolve_part_target(workbook_part, rel->second.target);
        if (target) item.entry.part = *target;
        book->sheets_.push_back(std::move(item.entry));
    }
    if (!shared_part.empty()) {
        if (auto loaded = book->load_shared_strings(shared_part); !loaded)
            return platform::Err("read_workbook: shared strings: " + loaded.message());
    }
    if (auto styles = book->load_styles(styles_part); !styles) return platform::Err("read_workbook: styles: " + styles.message());
    return book;
}

platform::Result<void> WorkbookReader::load_shared_strings(const std::string& part_name) {
    auto xml = part(part_name);
    if (!xml) return platform::Err(xml.message());
    if (!*xml) return {};
    XmlPull pull(**xml);
    std::string current;
    int phonetic_depth = 0;
    bool in_si = false;
    bool in_t = false;
    for (;;) {
        Event e = pull.next();
        if (e == Event::Eof) return {};
        if (e == Event::Error) return platform::Err(pull.error());
        std::string_view local = (e == Event::Start || e == Event::End) ? pull.local_name() : std::string_view();
        if (e == Event::Start) {
            if (local == "si") {
                in_si = true;
                current.clear();
            } else if (local == "rPh") {
                ++phonetic_depth;
            } else if (local == "t") {
                in_t = true;
            }
        } else if (e == Event::End) {
            if (local == "si") {
                in_si = false;
                if (shared_.size() >= limits_.max_cells) return platform::Err("too many shared strings");
                if (limits_.budget && !limits_.budget->take_cells(1))
                    return platform::Err("shared strings pass what the read may unpack");
                shared_.push_back(decode_escaped_text(current));
            } else if (local == "rPh") {
                --phonetic_depth;
            } else if (local == "t") {
                in_t = false;
            }
        } else if (e == Event::Text && in_si && in_t && phonetic_depth == 0) {
            current += pull.text();
        }
    }
}

// The styles part is read once, with everything the sheets' styles need;
// a part that breaks off keeps what came before the break.
platform::Result<void> WorkbookReader::load_styles(const std::string& part_name) {
    auto xml = part(part_name);
    if (!xml) return platform::Err(xml.message());
    if (!*xml) return {};
    styles_ = read_styles_part(**xml);
    return {};
}

NumberFormatRef WorkbookReader::number_format(std::uint32_t style) const {
    if (style >= styles_.cell_xfs.size()) return {};
    const std::uint64_t id = styles_.cell_xfs[style].num_fmt_id;
    if (id > UINT32_MAX) return {};
    NumberFormatRef out{static_cast<std::uint32_t>(id), {}};
    if (auto it = styles_.number_formats.find(id); it != styles_.number_formats.end()) out.code = it->second;
    return out;
}

bool WorkbookReader::quote_prefix(std::uint32_t style) const {
    return style < styles_.cell_xfs.size() && styles_.cell_xfs[style].quote_prefix;
}

// --- a worksheet's cells --------------------------------------------------------

namespace {

using CellOrigin = std::pair<std::uint32_t, std::uint32_t>;
// A shared formula's text and the cell that wrote it, by its "si" id.
using SharedFormulas = std::unordered_map<std::string, std::pair<std::string, CellOrigin>>;

// What reading a worksheet's cells carries from one XML event to the next.
// A piece of the rows read apart from the rest (`apart`) leaves a shared
// formula whose text is not in the piece to the pieces before it
// (`pending_id`), and fails on anything it cannot judge alone; such a piece
// is read again as part of one pass.
struct CellScan {
    enum class Field { None, Value, Formula, Inline };
    enum class Step { More, Cell, Fail };

    const std::vector<std::string>* strings = nullptr;
    bool apart = false;

    std::uint32_t next_row = 0;
    std::uint32_t next_col = 0;
    bool seen_row = false;
    bool in_cell = false;
    Field field = Field::None;
    int inline_phonetic = 0;
    // Inside a text element of an inline string: only those hold its
    // characters, not the blanks that lay its runs out.
    bool inline_text = false;
    ReadCell cell;
    std::string type;
    std::string value_text;
    std::string shared_id;
    bool shared_formula = false;
    bool has_value = false;
    int formulas_in_cell = 0;
    std::string pending_id;
    SharedFormulas shared;
    std::string why;  // after Fail

    Step on(XmlPull& pull, Event e);
    // Nothing of a cell or a row is open: where a piece may end.
    bool between_rows() const { return !in_cell && field == Field::None && inline_phonetic == 0; }

private:
    Step fail(std::string what) {
        why = std::move(what);
        return Step::Fail;
    }
    Step start(XmlPull& pull);
    Step end_cell();
};

CellScan::Step CellScan::on(XmlPull& pull, Event e) {
    if (e == Event::Start) return start(pull);
    if (e == Event::Text) {
        if (field == Field::Value || (field == Field::Inline && inline_text)) value_text += pull.text();
        else if (field == Field::Formula) cell.formula += pull.text();
        return Step::More;
    }
    if (e != Event::End) return Step::More;
    std::string_view local = pull.local_name();
    if (local == "v" || local == "f" || local == "is") {
        // A formula is character data like a string: its "_xHHHH_" escapes
        // (written for a text that reads like one) are decoded.
        if (local == "f" && cell.formula.find("_x") != std::string::npos) cell.formula = decode_escaped_text(cell.formula);
        if (local == "f" && shared_formula && !shared_id.empty()) {
            if (apart && !in_cell) return fail("a formula closed outside its cell");
            if (!cell.formula.empty()) {
                shared[shared_id] = {cell.formula, {cell.row, cell.col}};
            } else if (auto it = shared.find(shared_id); it != shared.end()) {
                cell.formula = it->second.first;
                cell.shared_from = it->second.second;
            } else if (apart) {
                pending_id = shared_id;
            }
        }
        field = Field::None;
    } else if (local == "rPh" && inline_phonetic > 0) {
        --inline_phonetic;
    } else if (local == "t" && field == Field::Inline) {
        inline_text = false;
    } else if (local == "c" && in_cell) {
        return end_cell();
    }
    return Step::More;
}

CellScan::Step CellScan::start(XmlPull& pull) {
    std::string_view local = pull.local_name();
    if (local == "row") {
        if (auto r = pull.attr_view("r")) {
            auto n = parse_u32(*r);
            if (!n || *n == 0 || *n > 1048576) return fail("bad row number '" + std::string(*r) + "'");
            next_row = *n - 1;
        } else if (seen_row) {
            if (next_row + 1 >= 1048576) return fail("too many rows");
            ++next_row;
        } else if (apart) {
            return fail("a piece starts at a row without its number");
        }
        seen_row = true;
        next_col = 0;
    } else if (local == "c") {
        if (apart && !seen_row) return fail("a piece starts with a cell outside a row");
        in_cell = true;
        // Reset in place: the strings keep their buffers.
        cell.value.kind = ReadValue::Kind::Empty;
        cell.value.number = 0.0;
        cell.value.text.clear();
        cell.value.boolean = false;
        cell.formula.clear();
        cell.shared_from.reset();
        cell.row = next_row;
        cell.col = next_col;
        if (auto r = pull.attr_view("r")) {
            auto pos = parse_cell_name(*r);
            if (!pos) return fail("bad cell reference '" + std::string(*r) + "'");
            cell.row = pos->first;
            cell.col = pos->second;
        }
        if (cell.col >= 16384) return fail("too many columns");
        cell.style = parse_u32(pull.attr_view("s").value_or("0")).value_or(0);
        type.assign(pull.attr_view("t").value_or("n"));
        value_text.clear();
        has_value = false;
        shared_formula = false;
        shared_id.clear();
        formulas_in_cell = 0;
        pending_id.clear();
    } else if (in_cell && local == "v") {
        field = Field::Value;
        has_value = true;
    } else if (in_cell && local == "f") {
        if (apart && ++formulas_in_cell > 1) return fail("a cell with two formulas");
        field = Field::Formula;
        shared_formula = pull.attr("t").value_or("") == "shared";
        shared_id = pull.attr("si").value_or("");
    } else if (in_cell && local == "is") {
        field = Field::Inline;
        has_value = true;
        inline_text = false;
    } else if (field == Field::Inline && local == "rPh") {
        ++inline_phonetic;
    } else if (field == Field::Inline && local == "t" && inline_phonetic == 0) {
        inline_text = true;
    }
    return Step::More;
}

CellScan::Step CellScan::end_cell() {
    in_cell = false;
    next_col = cell.col + 1;
    ReadValue& v = cell.value;
    if (has_value) {
        if (type == "s") {
            auto i = parse_u32(schema_value(value_text));
            if (!i || *i >= strings->size()) return fail("bad shared string index '" + value_text + "'");
            v.kind = ReadValue::Kind::Text;
            v.text = (*strings)[*i];
        } else if (type == "inlineStr" || type == "str") {
            v.kind = ReadValue::Kind::Text;
            v.text = decode_escaped_text(value_text);
        } else if (type == "b") {
            v.kind = ReadValue::Kind::Bool;
            const std::string_view flag = schema_value(value_text);
            v.boolean = flag == "1" || flag == "true";
        } else if (type == "e") {
            v.kind = ReadValue::Kind::Error;
            v.text = value_text;
        } else if (type == "d") {
            // A date, a time or both in ISO 8601, as some programs write
            // dates instead of serials: the text as written.
            v.kind = ReadValue::Kind::Text;
            v.text = value_text;
        } else if (!schema_value(value_text).empty()) {
            if (!parse_cell_number(value_text, v.number)) return fail("bad number '" + value_text + "'");
            v.kind = ReadValue::Kind::Number;
        }
        if (v.kind == ReadValue::Kind::Text && v.text.empty()) v.kind = ReadValue::Kind::Empty;
    }
    if (v.kind == ReadValue::Kind::Empty && cell.formula.empty() && pending_id.empty()) return Step::More;
    return Step::Cell;
}

// The cells read, charged to the limits and handed to the visitor in
// document order.
class CellVisits {
public:
    CellVisits(const SheetPart& part, const std::function<bool(ReadCell&)>& visit) : part_(part), visit_(visit) {}

    platform::Error fail(std::string_view why) const {
        return platform::Err(fmt::format("read_sheet: '{}': {}", part_.sheet, why));
    }
    // None to go on, else how the read ends.
    std::optional<platform::Result<bool>> hand_on(ReadCell& cell) {
        if (count_ >= part_.limits->max_cells) return fail("too many cells");
        if (part_.limits->budget && !part_.limits->budget->take_cells(1))
            return fail("cells pass what the read may unpack");
        ++count_;
        if (!visit_(cell)) return false;
        return std::nullopt;
    }

private:
    const SheetPart& part_;
    const std::function<bool(ReadCell&)>& visit_;
    std::size_t count_ = 0;
};

// Reads on from where `pull` is to the end of its document in one pass.
// With `rows_at`, it stops right after the start tag of the rows' element
// (sheetData) and sets it.
platform::Result<bool> read_in_one_pass(XmlPull& pull, CellScan& scan, CellVisits& visits,
                                        bool* rows_at = nullptr) {
    for (;;) {
        Event e = pull.next();
        if (e == Event::Eof) return true;
        if (e == Event::Error) return visits.fail(pull.error());
        switch (scan.on(pull, e)) {
        case CellScan::Step::More:
            break;
        case CellScan::Step::Fail:
            return visits.fail(scan.why);
        case CellScan::Step::Cell:
            if (auto ended = visits.hand_on(scan.cell)) return std::move(*ended);
            break;
        }
        if (rows_at && e == Event::Start && pull.local_name() == "sheetData" && !pull.empty_element()) {
            *rows_at = true;
            return true;
        }
    }
}

// One piece of the rows, read apart: its cells (those whose shared formula
// lies before it at `pending`), and the scan as the piece's end left it.
struct RowPiece {
    std::size_t from = 0;
    std::size_t to = 0;
    bool read = false;  // false: the piece is to be read again in one pass
    std::vector<ReadCell> cells;
    std::vector<std::pair<std::size_t, std::string>> pending;
    CellScan scan;
};

void read_piece(std::string_view xml, const std::vector<std::string_view>& open, RowPiece& piece) {
    XmlPull pull = XmlPull::inside(xml, piece.from, piece.to, open);
    CellScan& scan = piece.scan;
    scan.apart = true;
    for (;;) {
        Event e = pull.next();
        if (e == Event::Error) return;
        if (e == Event::Eof) break;
        CellScan::Step step = scan.on(pull, e);
        if (step == CellScan::Step::Fail) return;
        if (step == CellScan::Step::Cell) {
            if (!scan.pending_id.empty()) piece.pending.emplace_back(piece.cells.size(), scan.pending_id);
            piece.cells.push_back(scan.cell);
        }
    }
    piece.read = scan.between_rows();
}

// Where the next piece after `from` starts: at the first row start tag
// (`<` + `row_tag`) from `from + size` on, or `to`.
std::size_t piece_end(std::string_view xml, std::size_t from, std::size_t to, std::size_t size,
                      std::string_view row_tag) {
    std::size_t at = from + size;
    while (at < to) {
        at = xml.find(row_tag, at);
        if (at == std::string_view::npos || at >= to) return to;
        const std::size_t after = at + row_tag.size();
        if (after < to) {
            const char c = xml[after];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '>' || c == '/') return at;
        }
        at = after;
    }
    return to;
}

}  // namespace

// Where the pieces of a part still arriving end: at row start tags in the
// bytes that have arrived, as long as no end tag of the rows' element is
// among them. Once one is (the real one near the part's end, or one in a
// comment) or every byte has arrived, the rest of the pieces are cut as in
// a whole part, after the rows' real end.
class ArrivingPieces {
public:
    ArrivingPieces(const ArrivingBytes& bytes, std::string_view close, std::string_view row_tag, std::size_t size)
        : bytes_(bytes), xml_(bytes.room()), close_(close), row_tag_(row_tag), size_(size) {}

    // The end of the piece from `from`; none once the pieces are to be cut
    // in the whole part.
    std::optional<std::size_t> end_from(std::size_t from) {
        std::size_t target = from + size_;
        for (ArrivingBytes::Arrived now = bytes_.wait_past(0);; now = bytes_.wait_past(now.bytes)) {
            if (now.done) return std::nullopt;
            const std::string_view have = xml_.substr(0, now.bytes);
            // The close tag straddling what had arrived is looked for again.
            const std::size_t look_from =
                std::max(from, closes_checked_ > close_.size() ? closes_checked_ - close_.size() : 0);
            if (have.find(close_, look_from) != std::string_view::npos) return std::nullopt;
            closes_checked_ = have.size();
            // A tag is taken once the byte after it has arrived.
            while (target + row_tag_.size() < have.size()) {
                const std::size_t at = have.find(row_tag_, target);
                if (at == std::string_view::npos || at + row_tag_.size() >= have.size()) break;
                const char c = have[at + row_tag_.size()];
                if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '>' || c == '/') return at;
                target = at + row_tag_.size();
            }
            target = std::max(target, have.size() > row_tag_.size() ? have.size() - row_tag_.size() : 0);
        }
    }

private:
    const ArrivingBytes& bytes_;
    std::string_view xml_;
    std::string_view close_;
    std::string_view row_tag_;
    std::size_t size_;
    std::size_t closes_checked_ = 0;
};

platform::Result<bool> read_sheet_cells(const SheetPart& part, const std::function<bool(ReadCell&)>& visit) {
    CellVisits visits(part, visit);
    CellScan scan;
    scan.strings = part.strings;
    const auto arrived_failure = [&]() -> std::optional<platform::Error> {
        if (!part.arriving) return std::nullopt;
        auto done = part.arriving->wait_done();
        if (done) return std::nullopt;
        return platform::Err("read_sheet: " + done.message());
    };
    const auto read_whole = [&]() -> platform::Result<bool> {
        if (auto failed = arrived_failure()) return std::move(*failed);
        SheetPart whole = part;
        whole.arriving = nullptr;
        return read_sheet_cells(whole, visit);
    };
    if (!part.arriving && part.xml.size() < part.piecewise_from) {
        XmlPull pull(part.xml);
        return read_in_one_pass(pull, scan, visits);
    }

    // The head, up to the rows' start tag. In a part still arriving it is
    // read in what has arrived first, its cells (none in a usual part)
    // kept until it is known to end there; a head that does not is read
    // again in the whole part once it has arrived.
    bool at_rows = false;
    std::optional<XmlPull> head_pull;
    if (part.arriving) {
        const ArrivingBytes::Arrived first = part.arriving->wait_past(part.arrived_head_bytes);
        ReadLimits unlimited = *part.limits;
        unlimited.budget = nullptr;
        SheetPart dry = part;
        dry.limits = &unlimited;
        std::vector<ReadCell> early;
        const std::function<bool(ReadCell&)> keep = [&](ReadCell& cell) {
            early.push_back(std::move(cell));
            return true;
        };
        CellVisits dry_visits(dry, keep);
        head_pull.emplace(part.xml.substr(0, first.bytes));
        auto head = read_in_one_pass(*head_pull, scan, dry_visits, &at_rows);
        if (!head || !at_rows) return read_whole();
        for (ReadCell& cell : early)
            if (auto ended = visits.hand_on(cell)) return std::move(*ended);
    } else {
        head_pull.emplace(part.xml);
        auto head = read_in_one_pass(*head_pull, scan, visits, &at_rows);
        if (!head || !*head || !at_rows) return head;
    }
    XmlPull& pull = *head_pull;
    // The rows' element runs from here to its end tag; the pieces start at
    // row start tags, found by their bytes: a piece cut anywhere else (in a
    // comment, say) fails to read and is read again in one pass.
    const std::vector<std::string_view> open = pull.open_elements();
    const std::string_view rows_name = open.back();
    const std::size_t rows_from = pull.offset();
    const std::string close = fmt::format("</{}", rows_name);
    const std::string row_tag =
        fmt::format("<{}row", rows_name.substr(0, rows_name.size() - std::string_view("sheetData").size()));
    // Where the rows end, found once the whole part is there.
    std::optional<std::size_t> rows_to;
    const auto find_rows_to = [&] {
        std::size_t to = part.xml.rfind(close);
        if (to == std::string_view::npos || to < rows_from) to = rows_from;
        rows_to = to;
    };
    std::optional<ArrivingPieces> arriving_pieces;
    if (part.arriving) arriving_pieces.emplace(*part.arriving, close, row_tag, part.piece_bytes);
    else find_rows_to();

    // Pieces are read side by side and merged in order: shared formulas
    // left pending take the texts the pieces before them wrote, then each
    // cell is charged and visited. The first piece that did not read ends
    // the side-by-side reading; the rest is read in one pass from its start.
    std::size_t next_from = rows_from;
    std::optional<platform::Result<bool>> ended;
    std::optional<platform::Error> arrival_failed;
    std::optional<std::size_t> again_from;
    std::atomic<bool> stop{false};
    const std::size_t live = 2 * static_cast<std::size_t>(tbb::info::default_concurrency());
    tbb::parallel_pipeline(
        live,
        tbb::make_filter<void, std::shared_ptr<RowPiece>>(
            tbb::filter_mode::serial_in_order,
            [&](tbb::flow_control& fc) -> std::shared_ptr<RowPiece> {
                std::optional<std::size_t> to;
                if (!stop.load(std::memory_order_relaxed) && arriving_pieces) {
                    to = arriving_pieces->end_from(next_from);
                    if (!to) {
                        arriving_pieces.reset();
                        if ((arrival_failed = arrived_failure())) stop = true;
                        else find_rows_to();
                    }
                }
                if (stop.load(std::memory_order_relaxed) || (!to && next_from >= *rows_to)) {
                    fc.stop();
                    return nullptr;
                }
                auto piece = std::make_shared<RowPiece>();
                piece->from = next_from;
                piece->to = to ? *to : piece_end(part.xml, next_from, *rows_to, part.piece_bytes, row_tag);
                piece->scan.strings = part.strings;
                next_from = piece->to;
                return piece;
            }) &
            tbb::make_filter<std::shared_ptr<RowPiece>, std::shared_ptr<RowPiece>>(
                tbb::filter_mode::parallel,
                [&](std::shared_ptr<RowPiece> piece) {
                    if (!stop.load(std::memory_order_relaxed)) read_piece(part.xml, open, *piece);
                    return piece;
                }) &
            tbb::make_filter<std::shared_ptr<RowPiece>, void>(
                tbb::filter_mode::serial_in_order, [&](std::shared_ptr<RowPiece> piece) {
                    if (ended || again_from) return;
                    if (!piece->read) {
                        again_from = piece->from;
                        stop = true;
                        return;
                    }
                    for (auto& [at, id] : piece->pending) {
                        if (auto it = scan.shared.find(id); it != scan.shared.end()) {
                            piece->cells[at].formula = it->second.first;
                            piece->cells[at].shared_from = it->second.second;
                        }
                    }
                    for (auto& [id, formula] : piece->scan.shared) scan.shared.insert_or_assign(id, std::move(formula));
                    // The scan carries on from the piece's end, as one pass would.
                    SharedFormulas shared = std::move(scan.shared);
                    scan = std::move(piece->scan);
                    scan.shared = std::move(shared);
                    scan.apart = false;
                    for (ReadCell& cell : piece->cells) {
                        if (cell.value.kind == ReadValue::Kind::Empty && cell.formula.empty()) continue;
                        if ((ended = visits.hand_on(cell))) {
                            stop = true;
                            return;
                        }
                    }
                }));
    if (ended) return std::move(*ended);
    if (arrival_failed) return std::move(*arrival_failed);
    // The rest, from the first piece that did not read or from the rows'
    // end tag, in one pass, in the whole part.
    if (auto failed = arrived_failure()) return std::move(*failed);
    if (!rows_to) find_rows_to();
    XmlPull rest = XmlPull::resume(part.xml, again_from.value_or(*rows_to), open);
    return read_in_one_pass(rest, scan, visits);
}

platform::Result<std::vector<ReadCell>> SpreadsheetReader::read_cells(std::size_t index) const {
    std::vector<ReadCell> cells;
    auto read = for_each_cell(index, [&](ReadCell& cell) {
        cells.push_back(std::move(cell));
        return true;
    });
    if (!read) return read.error();
    return cells;
}

platform::Result<bool> WorkbookReader::for_each_cell(std::size_t index,
                                                     const std::function<bool(ReadCell&)>& visit) const {
    if (index >= sheets_.size()) return platform::Err("read_sheet: no sheet " + std::to_string(index));
    const SheetEntry& sheet = sheets_[index];
    if (sheet.unrelated) return platform::Err("read_sheet: no relationship of the workbook leads to the sheet's part");
    if (sheet.part.empty()) return true;
    // A large part is read as it inflates, on a thread of its own.
    if (const long at = zip_->find(sheet.part); at >= 0) {
        auto arriving = zip_->inflate_in_background(static_cast<std::size_t>(at), limits_.max_part_bytes,
                                                    kPiecewiseSheetBytes);
        if (!arriving) return platform::Err("read_sheet: " + arriving.message());
        if (*arriving) {
            SheetPart streamed{(*arriving)->room(), sheet.name, &shared_, &limits_};
            streamed.arriving = arriving->get();
            return read_sheet_cells(streamed, visit);
        }
    }
    auto xml = part(sheet.part);
    if (!xml) return platform::Err("read_sheet: " + xml.message());
    if (!*xml) return platform::Err("read_sheet: part " + sheet.part + " is missing");
    return read_sheet_cells(SheetPart{**xml, sheet.name, &shared_, &limits_}, visit);
}

}  // namespace xlsx
