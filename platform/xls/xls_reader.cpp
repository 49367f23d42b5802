/*
 * Reads a BIFF8 workbook stream, the binary content of an .xls file, in two stages.
 * XlsReader::open takes over the bytes and walks the global records once, up to their EOF, filling
 * the tables of sheets, number formats, shared strings and defined names. for_each_cell then
 * starts at a sheet's stored offset and turns its records into cells, looking text up in the
 * shared table, so it depends on open having succeeded. Both walk the stream through Records,
 * which checks each length, and use ContinuedData for text that may run over several records.
 * Errors come back as Results with a prefix that tells which stage failed.
 */
#include "platform/xls/xls_reader.h"

#include <cstring>

#include <fmt/format.h>

#include "platform/xls/le_bytes.h"

namespace xls {
namespace {

using xlsx::ReadCell;
using xlsx::ReadValue;

// The record types acted on here. Others fall to the default branch of the two loops and are
// skipped whole, since Records::next has already moved past them.
enum Record : std::uint16_t {
    kFormula = 0x0006,
    kEof = 0x000A,
    kExternSheet = 0x0017,
    kName = 0x0018,
    kDateMode = 0x0022,
    kFilePass = 0x002F,
    kContinue = 0x003C,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kRString = 0x00D6,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kSupBook = 0x01AE,
    kLabelSst = 0x00FD,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kRk = 0x027E,
    kFormat = 0x041E,
    kBof = 0x0809,
};

// `data` points into the stream and owns nothing, so a view must not outlive the string that
// Records was given.
struct RecordView {
    std::uint16_t type = 0;
    std::string_view data;
    std::size_t offset = 0;  // of its header in the stream
};

// The records of the stream from `pos`, each length checked against what
// is left.
class Records {
public:
    Records(std::string_view stream, std::size_t pos) : stream_(stream), pos_(pos) {}
    // False at the end of the stream; an error for a record cut short.
    platform::Result<bool> next(RecordView& out) {
        if (pos_ >= stream_.size()) return false;
        // With fewer than four bytes left there is no full header, and the reads of type and
        // length below would run off the end.
        if (stream_.size() - pos_ < 4) return platform::Err(fmt::format("a record header cut short at byte {}", pos_));
        const auto b = [&](std::size_t i) { return static_cast<unsigned char>(stream_[pos_ + i]); };
        out.type = static_cast<std::uint16_t>(b(0) | (b(1) << 8));
        const std::size_t length = b(2) | (b(3) << 8);
        // Compared by subtraction: the check above guarantees at least 4 bytes, so the right side
        // can't wrap. A length of 400 with one byte left after the header is refused here.
        if (length > stream_.size() - pos_ - 4)
            return platform::Err(fmt::format("record length {} at byte {} passes the end of the stream", length, pos_));
        out.offset = pos_;
        out.data = stream_.substr(pos_ + 4, length);
        pos_ += 4 + length;
        return true;
    }
    // The CONTINUE records that follow, consumed.
    platform::Result<void> continuations(std::vector<std::string_view>& pieces) {
        // Looks at the next type without consuming it, so a record of another kind stays in place
        // for next(). A tail shorter than a header also ends the loop and is reported by the
        // following next().
        while (pos_ + 4 <= stream_.size()) {
            const std::uint16_t type = static_cast<std::uint16_t>(static_cast<unsigned char>(stream_[pos_]) |
                                                                  (static_cast<unsigned char>(stream_[pos_ + 1]) << 8));
            if (type != kContinue) break;
            RecordView r;
            auto got = next(r);
            if (!got) return got.error();
            pieces.push_back(r.data);
        }
        return {};
    }

private:
    std::string_view stream_;
    std::size_t pos_;
};

// XLUnicodeString: a 16-bit (or, short, 8-bit) count, the option byte and
// the characters.
bool read_unicode_string(ByteCursor& in, bool short_count, std::string& out) {
    // Returns false if the count, the option byte or the characters run out; `out` is cleared only
    // after all of them are known to be there, so a failed read leaves it as it was.
    std::uint16_t count = 0;
    if (short_count) {
        std::uint8_t c = 0;
        if (!in.read(c)) return false;
        count = c;
    } else if (!in.read(count)) {
        return false;
    }
    std::uint8_t flags = 0;
    if (!in.read(flags)) return false;
    std::string_view chars;
    // Bit 0 of the option byte selects two bytes a character, so a count of 5 takes 10 bytes with
    // the bit set and 5 without.
    const bool high = flags & 1;
    if (!in.bytes(std::size_t{count} * (high ? 2 : 1), chars)) return false;
    out.clear();
    if (high) {
        std::uint32_t pending = 0;
        append_utf16(out, chars, pending);
        finish_utf16(out, pending);
    } else {
        append_latin1(out, chars);
    }
    return true;
}

// A cell record's row, column and cell format, the column checked against
// the grid.
bool read_cell_head(ByteCursor& in, ReadCell& cell) {
    // Callers reuse one ReadCell for a whole sheet, so the value and the formula flag are reset
    // here. Without that, a number after a text cell would still carry the old text. Callers must
    // set kind, value and flag after this call, not before.
    std::uint16_t row = 0, col = 0, xf = 0;
    if (!in.read(row) || !in.read(col) || !in.read(xf)) return false;
    cell.row = row;
    cell.col = col;
    cell.style = xf;
    cell.value = ReadValue{};
    cell.formula_kept_as_value = false;
    // The row needs no check of its own in this place. A column outside the grid gives false like
    // missing bytes do, and callers report both as a record cut short.
    return col < xlsx::kGridCols;
}


}  // namespace

// Takes n raw bytes across piece borders, or only skips them when `out` is null. No option byte is
// expected at a border, unlike in read_chars. On false, part of the bytes may already be consumed,
// so the caller has to give up on the record.
bool ContinuedData::read_bytes(std::size_t n, std::string* out) {
    if (out) out->clear();
    while (n > 0) {
        if (piece_ >= pieces_.size()) return false;
        const std::string_view p = pieces_[piece_];
        // The step to the next piece is put off until more bytes are wanted. A read that ends
        // exactly on a border leaves pos_ at the end of the piece, which lets a following
        // read_chars see the border and consume the option byte there.
        if (pos_ == p.size()) {
            ++piece_;
            pos_ = 0;
            continue;
        }
        const std::size_t take = std::min(n, p.size() - pos_);
        if (out) out->append(p.substr(pos_, take));
        pos_ += take;
        n -= take;
    }
    return true;
}

// Reads a count of characters, not bytes, since the width can change at each piece. For four
// characters held as "ab" in one piece and an option byte 1 plus two 16-bit units in the next, the
// first pass takes 2 at width 1, the second only moves on and sets `high`, and the third takes 2
// at width 2.
bool ContinuedData::read_chars(std::size_t chars, bool high, std::string& out) {
    out.clear();
    // Lives outside the loop so that UTF-16 decoding can carry over from one piece to the next.
    std::uint32_t pending = 0;
    std::string raw;
    while (chars > 0) {
        if (piece_ >= pieces_.size()) return false;
        const std::string_view p = pieces_[piece_];
        if (pos_ == p.size()) {
            // The next continuation starts with the option byte again.
            ++piece_;
            pos_ = 0;
            // Characters are still owed here, so a missing piece, or one without even its option
            // byte, means the string is cut short.
            if (piece_ >= pieces_.size() || pieces_[piece_].empty()) return false;
            high = static_cast<unsigned char>(pieces_[piece_][0]) & 1;
            pos_ = 1;
            continue;
        }
        const std::size_t width = high ? 2 : 1;
        // Whole characters only: with 5 bytes left at width 2 this takes 2 characters, and the odd
        // byte makes `fit` 0 on the next pass, which fails the read.
        const std::size_t fit = std::min(chars, (p.size() - pos_) / width);
        if (fit == 0) return false;  // a character split over records
        const std::string_view bytes = p.substr(pos_, fit * width);
        if (high) append_utf16(out, bytes, pending);
        else append_latin1(out, bytes);
        pos_ += fit * width;
        chars -= fit;
    }
    finish_utf16(out, pending);
    return true;
}

// Unread bytes in all pieces, with pos_ taken off the current one only. Option bytes at the starts
// of later pieces are counted too, so this is an upper bound on the text still to come.
std::size_t ContinuedData::left() const {
    std::size_t n = 0;
    for (std::size_t i = piece_; i < pieces_.size(); ++i) n += pieces_[i].size() - (i == piece_ ? pos_ : 0);
    return n;
}

platform::Result<std::unique_ptr<XlsReader>> XlsReader::open(std::string stream, xlsx::ReadLimits limits) {
    std::unique_ptr<XlsReader> book(new XlsReader());
    book->stream_ = std::move(stream);
    book->limits_ = limits;
    // Must view book->stream_ and not the parameter, which has been moved from. Record views and
    // SST pieces below all point into this string.
    const std::string_view data(book->stream_);
    auto fail = [](std::string why) { return platform::Err("read_workbook: " + why); };
    if (data.size() > limits.max_part_bytes) return fail("the workbook stream passes the read's limit");
    // The budget is optional. When there is one, the whole stream is charged to it before any
    // parsing starts.
    if (limits.budget && !limits.budget->take_bytes(data.size()))
        return fail("the workbook stream passes what the read may unpack");

    Records records(data, 0);
    RecordView r;
    auto first = records.next(r);
    if (!first) return fail(first.message());
    // Requiring 4 data bytes here is what allows the version below to be read without a check.
    if (!*first || r.type != kBof || r.data.size() < 4) return fail("the workbook stream starts with no BOF record");
    {
        ByteCursor in(r.data);
        std::uint16_t version = 0;
        in.read(version);
        if (version != 0x0600) return fail("not a BIFF8 workbook stream");
    }
    // Names are held back until the loop is over, because turning their tokens into text needs the
    // complete sheet list and sheet reference table. A local_sheet of 0 leaves the name without a
    // sheet prefix.
    struct RawName {
        std::string name;
        std::uint16_t local_sheet = 0;
        std::string formula;  // tokens
    };
    std::vector<RawName> raw_names;
    std::vector<std::uint16_t> extern_first;  // first sheet of each XTI, 0xFFFF for other books
    std::vector<bool> supbook_internal;       // each SUPBOOK in order: this workbook's own sheets
    // Shared strings go through the same take_cell check as cells, but on a counter of their own.
    std::size_t shared_count = 0;
    for (;;) {
        auto got = records.next(r);
        if (!got) return fail(got.message());
        if (!*got) return fail("the globals end without an EOF record");
        // Tested outside the switch, where `break` ends the loop; inside the switch it only ends
        // the handling of one record.
        if (r.type == kEof) break;
        ByteCursor in(r.data);
        switch (r.type) {
            // Stops at once, since the records after this one are encrypted and would be misread.
            case kFilePass: return platform::Err("password-protected .xls workbooks are not supported");
            case kDateMode: {
                std::uint16_t flag = 0;
                if (in.read(flag)) book->date1904_ = flag == 1;
                break;
            }
            case kBoundSheet: {
                std::uint32_t offset = 0;
                std::uint8_t state = 0, kind = 0;
                xlsx::SheetEntry entry;
                if (!in.read(offset) || !in.read(state) || !in.read(kind) ||
                    !read_unicode_string(in, true, entry.name))
                    return fail(fmt::format("a sheet record at byte {} is cut short", r.offset));
                if (kind != 0) break;  // charts, macro and module sheets hold no cells
                // The low two bits hold the visibility: 0 is shown, while 1 (hidden) or 2 (very
                // hidden) makes `visible` false.
                entry.visible = (state & 3) == 0;
                // sheets_ and sheet_offsets_ grow together, as for_each_cell uses one index for
                // both. A push to one without the other would read cells from the wrong sheet.
                book->sheets_.push_back(std::move(entry));
                book->sheet_offsets_.push_back(offset);
                break;
            }
            case kFormat: {
                std::uint16_t id = 0;
                std::string code;
                // A damaged format record is passed over and not treated as an error, and a later
                // record with the same id replaces the earlier code.
                if (in.read(id) && read_unicode_string(in, false, code)) book->formats_[id] = std::move(code);
                break;
            }
            case kXf: {
                std::uint16_t font = 0, format = 0;
                // A cell refers to its format by the position of the XF record, so a short one
                // can't simply be skipped: the styles after it would all shift by one.
                if (!in.read(font) || !in.read(format)) return fail("a cell format record is cut short");
                // Cells store the index in 16 bits, so entries from 65536 on could never be
                // referred to.
                if (book->xf_formats_.size() >= 65536) return fail("too many cell formats");
                book->xf_formats_.push_back(format);
                break;
            }
            case kSupBook: {
                std::uint16_t tabs = 0, marker = 0;
                // Pushes an entry even for a record too short to read, as false, because sheet
                // references pick a SUPBOOK by its position.
                supbook_internal.push_back(in.read(tabs) && in.read(marker) && marker == 0x0401);
                break;
            }
            case kExternSheet: {
                std::uint16_t count = 0;
                // Each entry is three 16-bit fields, so 2 entries need 12 bytes. Checking the
                // total once lets the loop below ignore the results of its reads.
                if (!in.read(count) || std::size_t{count} * 6 > in.left())
                    return fail("the sheet reference record is cut short");
                for (std::uint16_t i = 0; i < count; ++i) {
                    std::uint16_t book_index = 0, first_tab = 0, last_tab = 0;
                    in.read(book_index);
                    in.read(first_tab);
                    in.read(last_tab);
                    // A reference into another workbook (or an add-in) names
                    // none of ours; a stream without SUPBOOK records refers
                    // to its own sheets only.
                    const bool own = supbook_internal.empty() ||
                                     (book_index < supbook_internal.size() && supbook_internal[book_index]);
                    // 0xFFFF stands for a reference to another workbook and also for one that
                    // spans several sheets. An entry is pushed in either case, since name tokens
                    // refer to this table by position.
                    extern_first.push_back(own && first_tab == last_tab ? first_tab : 0xFFFF);
                }
                break;
            }
            case kName: {
                std::uint16_t flags = 0, cce = 0, reserved = 0, itab = 0;
                std::uint8_t key = 0, cch = 0;
                // Here the name's length comes well before its option byte and characters, so
                // read_unicode_string, which expects them side by side, can't be used. A record
                // that ends early drops this one name and lets the workbook load.
                if (!in.read(flags) || !in.read(key) || !in.read(cch) || !in.read(cce) || !in.read(reserved) ||
                    !in.read(itab) || !in.skip(4))
                    break;
                if (flags & 0x0020) break;  // built-in names (print areas and the like)
                std::uint8_t option = 0;
                if (!in.read(option)) break;
                std::string_view chars, tokens;
                RawName name;
                if (!in.bytes(std::size_t{cch} * ((option & 1) ? 2 : 1), chars) || !in.bytes(cce, tokens)) break;
                if (option & 1) {
                    std::uint32_t pending = 0;
                    append_utf16(name.name, chars, pending);
                    finish_utf16(name.name, pending);
                } else {
                    append_latin1(name.name, chars);
                }
                name.local_sheet = itab;
                name.formula = std::string(tokens);
                raw_names.push_back(std::move(name));
                break;
            }
            case kSst: {
                std::vector<std::string_view> pieces{r.data};
                // Takes the CONTINUE records out of the main loop's way, which resumes at the
                // first record after them.
                if (auto more = records.continuations(pieces); !more) return fail(more.message());
                ContinuedData sst(std::move(pieces));
                std::uint32_t total = 0, unique = 0;
                if (!sst.read(total) || !sst.read(unique)) return fail("the shared-string record is cut short");
                // Each string takes at least three bytes: a count past what
                // the records hold is refused before anything is kept.
                if (std::uint64_t{unique} * 3 > sst.left())
                    return fail(fmt::format("the shared-string count {} passes its records", unique));
                book->shared_.reserve(unique);
                for (std::uint32_t i = 0; i < unique; ++i) {
                    std::uint16_t chars = 0;
                    std::uint8_t option = 0;
                    if (!sst.read(chars) || !sst.read(option)) return fail("a shared string is cut short");
                    // Both sizes are optional and stand before the characters, while the data they
                    // measure comes after: 4 bytes for each formatting run, then `ext` bytes.
                    std::uint16_t runs = 0;
                    std::uint32_t ext = 0;
                    if ((option & 0x08) && !sst.read(runs)) return fail("a shared string is cut short");
                    if ((option & 0x04) && !sst.read(ext)) return fail("a shared string is cut short");
                    std::string text;
                    if (!sst.read_chars(chars, option & 1, text)) return fail("a shared string is cut short");
                    // Not kept, but it has to be consumed, or the next string's header would be
                    // read from the middle of this data.
                    if (!sst.read_bytes(std::size_t{runs} * 4, nullptr) || !sst.read_bytes(ext, nullptr))
                        return fail("a shared string is cut short");
                    if (!xlsx::take_cell(limits, shared_count)) return fail("too many shared strings");
                    book->shared_.push_back(std::move(text));
                }
                break;
            }
            default: break;
        }
    }
    // Checks only that a sheet starts inside the stream. What stands there is looked at when the
    // sheet is read.
    for (const std::uint32_t offset : book->sheet_offsets_)
        if (offset >= data.size()) return fail(fmt::format("a sheet starts at byte {}, past the stream", offset));

    // Defined names whose formula is a reference or a union of them.
    for (RawName& raw : raw_names) {
        const auto text = name_reference_text<std::uint16_t>(
            raw.formula,
            [&](std::uint16_t ixti) -> std::optional<std::string> {
                // The order counts: the table index is checked before it is used. An empty result
                // tells name_reference_text that the reference can't be named, and the defined
                // name is then left out.
                if (ixti >= extern_first.size() || extern_first[ixti] >= book->sheets_.size()) return std::nullopt;
                return book->sheets_[extern_first[ixti]].name;
            },
            2);
        if (!text) continue;
        std::string name = raw.name;
        if (raw.local_sheet > 0 && raw.local_sheet <= book->sheets_.size())
            name = book->sheets_[raw.local_sheet - 1].name + "!" + name;
        book->names_.emplace_back(std::move(name), *text);
    }
    return book;
}

// Goes from style to format id to format code. A style with no XF record gives an empty reference;
// an id with no FORMAT record is returned with its code left empty.
xlsx::NumberFormatRef XlsReader::number_format(std::uint32_t style) const {
    if (style >= xf_formats_.size()) return {};
    const std::uint16_t id = xf_formats_[style];
    xlsx::NumberFormatRef out{id, {}};
    if (auto it = formats_.find(id); it != formats_.end()) out.code = it->second;
    return out;
}

// Returns true when the sheet's EOF is reached, false when the visitor asked to stop, and an error
// for a bad index, a malformed record or a passed limit. Each call starts anew at the sheet's BOF,
// but cells already handed to `visit` before an error are not taken back.
platform::Result<bool> XlsReader::for_each_cell(std::size_t index,
                                                const std::function<bool(ReadCell&)>& visit) const {
    if (index >= sheets_.size()) return platform::Err("read_sheet: no sheet " + std::to_string(index));
    const std::string& sheet_name = sheets_[index].name;
    auto fail = [&](std::string why) { return platform::Err(fmt::format("read_sheet: '{}': {}", sheet_name, why)); };
    Records records(stream_, sheet_offsets_[index]);
    RecordView r;
    auto first = records.next(r);
    if (!first) return fail(first.message());
    if (!*first || r.type != kBof) return fail("the sheet starts with no BOF record");

    // One cell serves the whole sheet, and it has to live outside the loop: a formula with a text
    // result keeps its row, column and style here until the STRING record brings the text.
    ReadCell cell;
    std::size_t count = 0;
    bool string_pending = false;  // a formula whose text result follows in a STRING record
    // Charges the cell before the visitor sees it, so a cell over the limit is never delivered. A
    // false result is the visitor's wish to stop and is passed straight on by the callers.
    auto emit = [&](ReadCell& c) -> platform::Result<bool> {
        if (!xlsx::take_cell(limits_, count)) return fail("cells pass what the read may unpack");
        return visit(c);
    };
    for (;;) {
        auto got = records.next(r);
        if (!got) return fail(got.message());
        if (!*got) return fail("the sheet ends without an EOF record");
        if (r.type == kEof) break;
        ByteCursor in(r.data);
        auto cut = [&]() { return fail(fmt::format("a record at byte {} is cut short", r.offset)); };
        // Comes before the switch because the next cell record would overwrite the formula still
        // waiting in `cell`.
        if (string_pending && r.type != kString) {
            string_pending = false;  // no STRING record: an empty text
            cell.value.kind = ReadValue::Kind::Text;
            auto kept = emit(cell);
            if (!kept) return kept.error();
            if (!*kept) return false;
        }
        // Set by the cases that yield a single cell, which share the emit after the switch. kMulRk
        // yields several and emits them itself.
        bool has_cell = false;
        switch (r.type) {
            case kNumber: {
                double v = 0;
                if (!read_cell_head(in, cell) || !in.read(v)) return cut();
                cell.value.kind = ReadValue::Kind::Number;
                cell.value.number = v;
                has_cell = true;
                break;
            }
            case kRk: {
                std::uint32_t rk = 0;
                if (!read_cell_head(in, cell) || !in.read(rk)) return cut();
                cell.value.kind = ReadValue::Kind::Number;
                cell.value.number = rk_value(rk);
                has_cell = true;
                break;
            }
            case kMulRk: {
                std::uint16_t row = 0, col = 0;
                // Row, first column and last column take 6 bytes and each cell another 6, so 18
                // data bytes mean 2 cells. The number of cells comes from this size, and the last
                // column is not read.
                if (!in.read(row) || !in.read(col) || r.data.size() < 6 || (r.data.size() - 6) % 6 != 0) return cut();
                const std::size_t n = (r.data.size() - 6) / 6;
                for (std::size_t i = 0; i < n; ++i) {
                    std::uint16_t xf = 0;
                    std::uint32_t rk = 0;
                    in.read(xf);
                    in.read(rk);
                    // The size check above covers the reads but not the position, and a first
                    // column near the edge can run off the grid part way through the record.
                    if (col + i >= xlsx::kGridCols) return cut();
                    cell.row = row;
                    cell.col = static_cast<std::uint32_t>(col + i);
                    cell.style = xf;
                    // This path doesn't go through read_cell_head, so the value and the formula
                    // flag must be reset here for each cell.
                    cell.value = ReadValue{};
                    cell.value.kind = ReadValue::Kind::Number;
                    cell.value.number = rk_value(rk);
                    cell.formula_kept_as_value = false;
                    auto kept = emit(cell);
                    if (!kept) return kept.error();
                    if (!*kept) return false;
                }
                break;
            }
            case kLabelSst: {
                std::uint32_t sst = 0;
                if (!read_cell_head(in, cell) || !in.read(sst)) return cut();
                if (sst >= shared_.size()) return fail(fmt::format("shared string {} is not in the table", sst));
                cell.value.kind = ReadValue::Kind::Text;
                // Copied, not moved: other cells may refer to the same string, and the visitor is
                // free to change the cell it gets.
                cell.value.text = shared_[sst];
                has_cell = true;
                break;
            }
            case kLabel:
            case kRString: {
                // Reads the text only. Data after it in the record is left alone, which does no
                // harm as the next record's position is already set.
                if (!read_cell_head(in, cell) || !read_unicode_string(in, false, cell.value.text)) return cut();
                cell.value.kind = ReadValue::Kind::Text;
                has_cell = true;
                break;
            }
            case kBoolErr: {
                std::uint8_t value = 0, is_error = 0;
                if (!read_cell_head(in, cell) || !in.read(value) || !in.read(is_error)) return cut();
                if (is_error) {
                    cell.value.kind = ReadValue::Kind::Error;
                    cell.value.text = std::string(error_code_text(value));
                    // A code with no known text still has to look like an error, so it becomes
                    // #VALUE! and not an empty string.
                    if (cell.value.text.empty()) cell.value.text = "#VALUE!";
                } else {
                    cell.value.kind = ReadValue::Kind::Bool;
                    cell.value.boolean = value != 0;
                }
                has_cell = true;
                break;
            }
            case kFormula: {
                std::string_view result;
                if (!read_cell_head(in, cell) || !in.bytes(8, result)) return cut();
                // Must follow read_cell_head, which clears the flag. It tells the caller that the
                // cell holds a formula's stored result and not the formula.
                cell.formula_kept_as_value = true;
                const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(result[i]); };
                // With the top two bytes at 0xFF the eight bytes would be a NaN as a double, so
                // the pattern is free to mark a result that isn't a number. Byte 0 then gives the
                // kind, and byte 2 the boolean or error code.
                if (byte(6) == 0xFF && byte(7) == 0xFF) {
                    switch (byte(0)) {
                        // Nothing is emitted yet: the text comes in a later STRING record, and
                        // has_cell stays false below.
                        case 0: string_pending = true; break;
                        case 1:
                            cell.value.kind = ReadValue::Kind::Bool;
                            cell.value.boolean = byte(2) != 0;
                            break;
                        case 2:
                            cell.value.kind = ReadValue::Kind::Error;
                            cell.value.text = std::string(error_code_text(byte(2)));
                            if (cell.value.text.empty()) cell.value.text = "#VALUE!";
                            break;
                        default: cell.value.kind = ReadValue::Kind::Empty; break;
                    }
                } else {
                    double v = 0;
                    // Copied byte by byte since the result has no guaranteed alignment in the
                    // stream; the value is taken in the host's byte order.
                    std::memcpy(&v, result.data(), 8);
                    cell.value.kind = ReadValue::Kind::Number;
                    cell.value.number = v;
                }
                // An empty result still counts as a formula kept as its value.
                has_cell = !string_pending;
                break;
            }
            case kString: {
                // A STRING record with no formula waiting for it belongs to no cell and is
                // ignored.
                if (!string_pending) break;
                string_pending = false;
                std::vector<std::string_view> pieces{r.data};
                if (auto more = records.continuations(pieces); !more) return fail(more.message());
                ContinuedData text(std::move(pieces));
                std::uint16_t chars = 0;
                std::uint8_t option = 0;
                // Fills in the text of the cell left by the FORMULA record, whose position, style
                // and formula flag are still in place. A long result may go on in CONTINUE
                // records, hence ContinuedData and not ByteCursor.
                if (!text.read(chars) || !text.read(option) || !text.read_chars(chars, option & 1, cell.value.text))
                    return cut();
                cell.value.kind = ReadValue::Kind::Text;
                has_cell = true;
                break;
            }
            default: break;
        }
        if (has_cell) {
            auto kept = emit(cell);
            if (!kept) return kept.error();
            if (!*kept) return false;
        }
    }
    return true;
}

}  // namespace xls
