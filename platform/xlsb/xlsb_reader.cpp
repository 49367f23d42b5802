/*
 * Turns the binary parts of an xlsb package into sheets, names, formats and cells. Opening reads
 * the relationships first, since sheet records point at them by id, then the workbook records, the
 * shared strings and the styles, and turns name formulas into text last, when the sheets are
 * known. Worksheets are not touched until their cells are asked for; each such call unpacks the
 * part again and hands over one cell at a time. All binary parts go through the same record
 * reader, whose data are views into the unpacked part, so that string has to outlive the loop over
 * it.
 */
#include "platform/xlsb/xlsb_reader.h"

#include <fmt/format.h>

#include "platform/xls/le_bytes.h"
#include "platform/xlsx/workbook_reader.h"
#include "platform/xlsx/xml_pull.h"

namespace xlsb {
namespace {

using xls::ByteCursor;
using xlsx::ReadCell;
using xlsx::ReadValue;

// The numeric order carries meaning: the worksheet loop drops everything above kShortIsst, takes
// kShortBlank and up as short forms, and tells formula results by kFmlaString and up. The seven
// short types follow the same order as the full types 1 to 7.
enum Record : std::uint32_t {
    kRowHdr = 0,
    kCellBlank = 1,
    kCellRk = 2,
    kCellError = 3,
    kCellBool = 4,
    kCellReal = 5,
    kCellSt = 6,
    kCellIsst = 7,
    kFmlaString = 8,
    kFmlaNum = 9,
    kFmlaBool = 10,
    kFmlaError = 11,
    // Cells in the column after the previous one, without a column field.
    kShortBlank = 12,
    kShortRk = 13,
    kShortError = 14,
    kShortBool = 15,
    kShortReal = 16,
    kShortSt = 17,
    kShortIsst = 18,
    kSstItem = 19,
    kName = 39,
    kFmt = 44,
    kXf = 47,
    kWbProp = 153,
    kBundleSh = 156,
    kBeginSst = 159,
    kExternSheet = 362,
    kSupBookSrc = 357,
    kSupSelf = 358,
    kSupSame = 359,
    kBeginCellXfs = 617,
    kEndCellXfs = 618,
};

// XLWideString: a 32-bit count of UTF-16 units, then the units; a count of
// 0xFFFFFFFF is the null string.
bool read_wide(ByteCursor& in, std::string& out) {
    std::uint32_t count = 0;
    if (!in.read(count)) return false;
    out.clear();
    // The null string succeeds and reads as empty, the same as a count of 0.
    if (count == 0xFFFFFFFFu) return true;
    std::string_view units;
    // Dividing what is left, not multiplying the count, keeps a huge count from overflowing. With
    // 8 bytes left, a count of 5 fails because 5 is more than 4.
    if (count > in.left() / 2 || !in.bytes(std::size_t{count} * 2, units)) return false;
    std::uint32_t pending = 0;
    xls::append_utf16(out, units, pending);
    xls::finish_utf16(out, pending);
    return true;
}

// The target stays as written in the package and is resolved against the workbook part where it is
// used.
struct Relationship {
    std::string type, target;
};

}  // namespace

// Gives true with a record, false at the end of the part and an error for a broken header. `data`
// points into the part and is not a copy.
platform::Result<bool> RecordReader::next(std::uint32_t& type, std::string_view& data) {
    if (pos_ >= part_.size()) return false;
    const std::size_t start = pos_;
    // Collects seven bits a byte, lowest first: 0x99 0x01 gives 0x19 + (1 << 7) = 153. If the last
    // byte allowed still has its high bit set, the field counts as cut short.
    auto varint = [&](int max_bytes, std::uint32_t& out) {
        out = 0;
        for (int i = 0; i < max_bytes; ++i) {
            if (pos_ >= part_.size()) return false;
            const unsigned char b = static_cast<unsigned char>(part_[pos_++]);
            out |= std::uint32_t{b & 0x7Fu} << (7 * i);
            if (!(b & 0x80)) return true;
        }
        return false;
    };
    std::uint32_t size = 0;
    // Two bytes bound a type at 16383 and four bound a size at 268435455, so neither overflows its
    // 32 bits.
    if (!varint(2, type) || !varint(4, size)) return platform::Err(fmt::format("a record header at byte {} is cut short", start));
    // The position never passes the part's length, so the subtraction cannot wrap.
    if (size > part_.size() - pos_)
        return platform::Err(fmt::format("record size {} at byte {} passes the end of the part", size, start));
    data = part_.substr(pos_, size);
    pos_ += size;
    return true;
}

// A part that is not there gives an empty optional, not an error, and the caller decides: the
// workbook and a requested worksheet are required, while relationships, shared strings and styles
// may be absent.
platform::Result<std::optional<std::string>> XlsbReader::part(std::string_view name) const {
    const long entry = zip_->find(name);
    if (entry < 0) return std::optional<std::string>();
    auto bytes = zip_->read(static_cast<std::size_t>(entry), limits_.max_part_bytes);
    if (!bytes) return platform::Err(std::string(name) + ": " + bytes.message());
    return std::optional<std::string>(std::move(*bytes));
}

platform::Result<std::unique_ptr<XlsbReader>> XlsbReader::open(std::unique_ptr<xlsx::ZipReader> archive,
                                                               xlsx::ReadLimits limits) {
    // The constructor is private, which rules out std::make_unique.
    std::unique_ptr<XlsbReader> book(new XlsbReader());
    book->zip_ = std::move(archive);
    // Has to come before the first part is read, or that part would be unpacked without the
    // budget.
    if (limits.budget) book->zip_->set_budget(limits.budget);
    book->limits_ = limits;
    auto fail = [](std::string why) { return platform::Err("read_workbook: " + why); };

    const std::string workbook_part = "xl/workbook.bin";
    auto workbook = book->part(workbook_part);
    if (!workbook) return fail(workbook.message());
    if (!*workbook) return fail("the package has no workbook part");

    // The workbook's relationships, by id.
    std::unordered_map<std::string, Relationship> rels;
    auto rels_xml = book->part("xl/_rels/workbook.bin.rels");
    if (!rels_xml) return fail(rels_xml.message());
    // Without relationships no sheet record finds its part, so the book opens with an empty sheet
    // list.
    if (*rels_xml) {
        xlsx::XmlPull pull(**rels_xml);
        for (auto e = pull.next(); e != xlsx::XmlPull::Event::Eof; e = pull.next()) {
            if (e == xlsx::XmlPull::Event::Error) return fail("relationships: " + pull.error());
            if (e != xlsx::XmlPull::Event::Start || pull.local_name() != "Relationship") continue;
            // A sheet that points outside the package finds no relationship below and is left out
            // of the list.
            if (pull.attr("TargetMode") == std::optional<std::string>("External")) continue;
            rels[pull.attr("Id").value_or("")] = Relationship{pull.attr("Type").value_or(""), pull.attr("Target").value_or("")};
        }
    }

    // A name's formula refers to sheets through a table of references, so it is kept raw until the
    // whole workbook part has been read.
    struct RawName {
        std::string name;
        std::uint32_t local_sheet = 0xFFFFFFFF;
        std::string formula;
    };
    std::vector<RawName> raw_names;
    std::vector<std::uint32_t> extern_first;
    std::vector<bool> link_internal;  // each supporting link in order: this workbook's own sheets
    RecordReader records(**workbook);
    std::uint32_t type = 0;
    std::string_view data;
    for (;;) {
        auto got = records.next(type, data);
        if (!got) return fail("workbook part: " + got.message());
        if (!*got) break;
        ByteCursor in(data);
        if (type == kWbProp) {
            std::uint32_t flags = 0;
            if (in.read(flags)) book->date1904_ = flags & 1;
        } else if (type == kBundleSh) {
            // `tab` is read only to reach the strings behind it.
            std::uint32_t state = 0, tab = 0;
            std::string rel_id, name;
            if (!in.read(state) || !in.read(tab) || !read_wide(in, rel_id) || !read_wide(in, name))
                return fail("a sheet record is cut short");
            auto rel = rels.find(rel_id);
            // Sheets of another kind than worksheet are passed over without an error.
            if (rel == rels.end() || !rel->second.type.ends_with("/worksheet")) continue;
            auto target = xlsx::resolve_part_target(workbook_part, rel->second.target);
            if (!target) continue;
            xlsx::SheetEntry entry;
            entry.name = std::move(name);
            // Any state but 0 counts as hidden.
            entry.visible = state == 0;
            entry.part = *target;
            book->sheets_.push_back(std::move(entry));
        } else if (type == kSupBookSrc || type == kSupSelf || type == kSupSame) {
            // References give a link by its position, so links of every kind known here add an
            // entry, internal or not.
            link_internal.push_back(type == kSupSelf || type == kSupSame);
        } else if (type == kExternSheet) {
            std::uint32_t count = 0;
            // Each reference takes 12 bytes, and the product is formed in 64 bits so that a large
            // count cannot wrap. Once this holds, the three reads in the loop cannot run short,
            // which is why their results are not tested.
            if (!in.read(count) || std::uint64_t{count} * 12 > in.left()) return fail("the sheet reference record is cut short");
            for (std::uint32_t i = 0; i < count; ++i) {
                std::uint32_t link = 0, first = 0, last = 0;
                in.read(link);
                in.read(first);
                in.read(last);
                // A reference into another workbook names none of ours; a
                // link of a kind not counted here keeps the reference.
                const bool own = link >= link_internal.size() || link_internal[link];
                // Only a reference to a single sheet keeps its index: first 2 and last 2 give 2,
                // while 0 to 3 gives 0xFFFFFFFF, which lies past any sheet list. An entry is added
                // either way, so later references keep their positions.
                extern_first.push_back(own && first == last ? first : 0xFFFFFFFFu);
            }
        } else if (type == kName) {
            std::uint32_t flags = 0, itab = 0, cce = 0;
            std::uint8_t key = 0;
            RawName name;
            std::string_view tokens;
            // A name cut short is skipped, whereas a sheet record cut short fails the whole open.
            if (!in.read(flags) || !in.read(key) || !in.read(itab) || !read_wide(in, name.name) || !in.read(cce) ||
                !in.bytes(cce, tokens))
                continue;
            if (flags & 0x20) continue;  // built-in names
            name.local_sheet = itab;
            name.formula = std::string(tokens);
            raw_names.push_back(std::move(name));
        }
    }

    std::string shared_part, styles_part;
    // Matching only the end of the type accepts both the transitional and the strict OOXML forms,
    // which differ in what comes before. A target that cannot be resolved is treated like an
    // absent part.
    for (const auto& [id, rel] : rels) {
        if (rel.type.ends_with("/sharedStrings")) shared_part = xlsx::resolve_part_target(workbook_part, rel.target).value_or("");
        if (rel.type.ends_with("/styles")) styles_part = xlsx::resolve_part_target(workbook_part, rel.target).value_or("");
    }
    if (!shared_part.empty()) {
        auto sst = book->part(shared_part);
        if (!sst) return fail(sst.message());
        if (*sst) {
            RecordReader items(**sst);
            std::size_t count = 0;
            for (;;) {
                auto got = items.next(type, data);
                if (!got) return fail("shared strings: " + got.message());
                if (!*got) break;
                ByteCursor in(data);
                if (type == kBeginSst) {
                    std::uint32_t total = 0, unique = 0;
                    if (!in.read(total) || !in.read(unique)) return fail("shared strings: the header is cut short");
                    // Every string is a record of at least seven bytes.
                    if (std::uint64_t{unique} * 7 > (*sst)->size())
                        return fail(fmt::format("shared strings: the count {} passes the part", unique));
                    book->shared_.reserve(unique);
                } else if (type == kSstItem) {
                    std::uint8_t flags = 0;
                    std::string text;
                    // Cells refer to strings by position, so leaving out a broken one would shift
                    // all that follow; the open fails instead. Whatever stands after the text in
                    // the record is not read.
                    if (!in.read(flags) || !read_wide(in, text)) return fail("shared strings: a string is cut short");
                    if (!xlsx::take_cell(limits, count)) return fail("too many shared strings");
                    book->shared_.push_back(std::move(text));
                }
            }
        }
    }
    if (!styles_part.empty()) {
        auto styles = book->part(styles_part);
        if (!styles) return fail(styles.message());
        if (*styles) {
            RecordReader items(**styles);
            // Format records outside the cell format section have the same type. Counting them too
            // would shift the index by which cells name their style.
            bool in_cell_xfs = false;
            for (;;) {
                auto got = items.next(type, data);
                if (!got) return fail("styles: " + got.message());
                if (!*got) break;
                ByteCursor in(data);
                if (type == kBeginCellXfs) in_cell_xfs = true;
                else if (type == kEndCellXfs) in_cell_xfs = false;
                else if (type == kFmt) {
                    std::uint16_t id = 0;
                    std::string code;
                    // A format code cut short is dropped, and its id then reads with an empty
                    // code. If an id occurs twice, the later code wins.
                    if (in.read(id) && read_wide(in, code)) book->formats_[id] = std::move(code);
                } else if (type == kXf && in_cell_xfs) {
                    std::uint16_t parent = 0, format = 0;
                    if (!in.read(parent) || !in.read(format)) return fail("styles: a cell format is cut short");
                    // Cells keep 24 bits of style index, so entries beyond 2^24 could not be
                    // reached.
                    if (book->xf_formats_.size() >= (1u << 24)) return fail("styles: too many cell formats");
                    book->xf_formats_.push_back(format);
                }
            }
        }
    }

    for (RawName& raw : raw_names) {
        const auto text = xls::name_reference_text<std::uint32_t>(
            raw.formula,
            [&](std::uint16_t ixti) -> std::optional<std::string> {
                // The first test covers an index past the reference table, the second the
                // 0xFFFFFFFF mark. Either way there is no sheet name to give.
                if (ixti >= extern_first.size() || extern_first[ixti] >= book->sheets_.size()) return std::nullopt;
                return book->sheets_[extern_first[ixti]].name;
            },
            0);
        // A formula that gives no reference text drops its name from the list.
        if (!text) continue;
        std::string name = raw.name;
        // A name local to a sheet is listed with the sheet in front: `Rate` on `Costs` becomes
        // `Costs!Rate`. A sheet index past the list leaves the name bare.
        if (raw.local_sheet < book->sheets_.size()) name = book->sheets_[raw.local_sheet].name + "!" + name;
        book->names_.emplace_back(std::move(name), *text);
    }
    return book;
}

// An unknown style gives the default reference. An id the styles part has no code for comes back
// with its code empty, so callers have to be ready to go by the id alone.
xlsx::NumberFormatRef XlsbReader::number_format(std::uint32_t style) const {
    if (style >= xf_formats_.size()) return {};
    const std::uint16_t id = xf_formats_[style];
    xlsx::NumberFormatRef out{id, {}};
    if (auto it = formats_.find(id); it != formats_.end()) out.code = it->second;
    return out;
}

// Gives true when the sheet was read to its end and false when the visitor stopped it. An error
// can come after some cells have already been visited.
platform::Result<bool> XlsbReader::for_each_cell(std::size_t index,
                                                 const std::function<bool(ReadCell&)>& visit) const {
    if (index >= sheets_.size()) return platform::Err("read_sheet: no sheet " + std::to_string(index));
    const xlsx::SheetEntry& sheet = sheets_[index];
    auto fail = [&](std::string why) { return platform::Err(fmt::format("read_sheet: '{}': {}", sheet.name, why)); };
    auto bytes = part(sheet.part);
    if (!bytes) return fail(bytes.message());
    if (!*bytes) return fail("part " + sheet.part + " is missing");

    RecordReader records(**bytes);
    std::uint32_t type = 0;
    std::string_view data;
    std::uint32_t row = 0;
    bool seen_row = false;
    std::uint64_t next_col = 0;  // of a short cell record
    std::size_t count = 0;
    // One object serves all cells. Its fields are set anew for each, so the visitor may move the
    // text out but must not keep a reference.
    ReadCell cell;
    for (;;) {
        auto got = records.next(type, data);
        if (!got) return fail(got.message());
        if (!*got) break;
        // This also drops the higher record types, whose data would not parse as a cell.
        if (type > kShortIsst) continue;
        ByteCursor in(data);
        if (type == kRowHdr) {
            std::uint32_t r = 0;
            if (!in.read(r)) return fail("a row record is cut short");
            // Rows count from 0 here and from 1 in the message; widening first makes 0xFFFFFFFF
            // print as 4294967296 and not as 0.
            if (r >= xlsx::kGridRows) return fail(fmt::format("row number {} is past the grid", std::uint64_t{r} + 1));
            row = r;
            // Short cells at the start of a row count from the first column again.
            next_col = 0;
            seen_row = true;
            continue;
        }
        const bool short_cell = type >= kShortBlank;
        std::uint32_t col = 0, style = 0;
        if (short_cell) {
            col = next_col;
            if (!in.read(style)) return fail("a cell record is cut short");
        } else if (!in.read(col) || !in.read(style)) {
            return fail("a cell record is cut short");
        }
        if (!seen_row) return fail("a cell comes before any row");
        // Comes before blanks are skipped, because a blank still moves the column on: a short cell
        // after a blank in column 4 belongs in column 5.
        next_col = std::uint64_t{col} + 1;
        if (type == kCellBlank || type == kShortBlank) continue;
        // The short forms read as their full ones.
        if (short_cell) {
            static constexpr std::uint32_t kFull[] = {kCellBlank, kCellRk, kCellError, kCellBool,
                                                      kCellReal,  kCellSt, kCellIsst};
            // Type 16 gives index 4, kCellReal. Without this step the formula test below would
            // take a short cell for a formula, as its type is above kFmlaString.
            type = kFull[type - kShortBlank];
        }
        if (col >= xlsx::kGridCols || (short_cell && next_col > xlsx::kGridCols)) return fail(fmt::format("column number {} is past the grid", std::uint64_t{col} + 1));
        cell.row = row;
        cell.col = col;
        // The style index fills the low 24 bits; the byte above it is not part of the index.
        cell.style = style & 0xFFFFFF;
        cell.value = ReadValue{};
        cell.formula_kept_as_value = type >= kFmlaString;
        // The cases only note a short read. It is reported once after the switch, so a half-filled
        // cell never reaches the visitor.
        bool ok = true;
        switch (type) {
            case kCellRk: {
                std::uint32_t rk = 0;
                ok = in.read(rk);
                cell.value.kind = ReadValue::Kind::Number;
                cell.value.number = xls::rk_value(rk);
                break;
            }
            case kCellReal:
            case kFmlaNum: {
                double v = 0;
                // In a formula record the cached result comes first, and the formula behind it is
                // left unread.
                ok = in.read(v);
                cell.value.kind = ReadValue::Kind::Number;
                cell.value.number = v;
                break;
            }
            case kCellError:
            case kFmlaError: {
                std::uint8_t code = 0;
                ok = in.read(code);
                cell.value.kind = ReadValue::Kind::Error;
                cell.value.text = std::string(xls::error_code_text(code));
                // An error cell never goes out with empty text, even for a code without a known
                // name.
                if (cell.value.text.empty()) cell.value.text = "#VALUE!";
                break;
            }
            case kCellBool:
            case kFmlaBool: {
                std::uint8_t b = 0;
                ok = in.read(b);
                cell.value.kind = ReadValue::Kind::Bool;
                cell.value.boolean = b != 0;
                break;
            }
            case kCellSt:
            case kFmlaString:
                ok = read_wide(in, cell.value.text);
                cell.value.kind = ReadValue::Kind::Text;
                break;
            case kCellIsst: {
                std::uint32_t sst = 0;
                ok = in.read(sst);
                // An index past the table has its own message; a field cut short falls through to
                // the common one.
                if (ok && sst >= shared_.size()) return fail(fmt::format("shared string {} is not in the table", sst));
                if (ok) cell.value.text = shared_[sst];
                cell.value.kind = ReadValue::Kind::Text;
                break;
            }
        }
        if (!ok) return fail(fmt::format("a cell record in row {} is cut short", std::uint64_t{row} + 1));
        // Blank cells were skipped above and do not count, and the count starts at zero on each
        // call.
        if (!xlsx::take_cell(limits_, count)) return fail("cells pass what the read may unpack");
        if (!visit(cell)) return false;
    }
    return true;
}

}  // namespace xlsb
