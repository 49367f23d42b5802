/*
 * Turns the JSON lines of a query answer into Arrow batches. A line first goes to a quick scan
 * that fills slots_ with views into it; a row the scan gives up on goes through nlohmann's parser,
 * and both ways feed the same builders_. Until there is a schema, lines pile up in held_;
 * fix_schema then picks the column types from them and replays them. After that add_line appends
 * row by row and gives out a batch at kBatchRows. finish has to come last, since it brings out the
 * rows still held or under way.
 */
#include "warehouse/backends/clickhouse/clickhouse_values.h"

#include "platform/json/reader.h"
#include "warehouse/core/backend.h"
#include "warehouse/core/row_batch.h"
#include "warehouse/core/utf8.h"

#include <fmt/format.h>

#include <charconv>
#include <limits>
#include <span>

namespace warehouse::clickhouse {

using platform::arrow::ArrayBuilder;
using platform::arrow::Type;

namespace {

constexpr uint64_t kInt64Max = uint64_t(std::numeric_limits<int64_t>::max());

// nlohmann stores a non-negative integer as unsigned, so the limit is compared in uint64_t:
// 9223372036854775807 passes and 9223372036854775808 does not. Read as int64_t first, the second
// would wrap to a negative number and slip through.
bool is_whole_in_range(const nlohmann::ordered_json& v) {
    return v.is_number_integer() && (!v.is_number_unsigned() || v.get<uint64_t>() <= kInt64Max);
}

// NaN and the infinities as the server writes them into a quoted float
// (asked for with output_format_json_quote_denormals; unquoted they would
// come as null).
std::optional<double> denormal_value(std::string_view text) {
    // A sign is taken off and the rest looked up again, so "-inf" becomes the negated result for
    // "inf". Other texts, the empty one included, give nullopt, which callers take as plain text.
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        auto v = denormal_value(text.substr(1));
        if (v && text[0] == '-') return -*v;
        return v;
    }
    if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (text == "inf") return std::numeric_limits<double>::infinity();
    return std::nullopt;
}

// Just the four whitespace characters of the JSON grammar; isspace would also accept vertical tabs
// and form feeds, and depends on the locale.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The length of the JSON number at the start of `s`, 0 when there is none;
// `fraction` tells a fraction or exponent.
size_t json_number(std::string_view s, bool& fraction) {
    // The grammar is checked here because from_chars is laxer or stricter in places: "1." and "-"
    // give 0. For "2.5e3" the result is 5 with `fraction` set.
    size_t i = 0;
    fraction = false;
    auto digits = [&] {
        size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i - from;
    };
    if (i < s.size() && s[i] == '-') ++i;
    // A leading zero stands alone. For "012" the length is 1, and the caller then meets '1' where
    // it wants a comma or a brace and gives the row up.
    if (i < s.size() && s[i] == '0') ++i;
    else if (digits() == 0) return 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        fraction = true;
        if (digits() == 0) return 0;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        fraction = true;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (digits() == 0) return 0;
    }
    return i;
}

}  // namespace

bool ClickHouseRows::scan_flat(std::string_view line) {
    const size_t n = names_.size();
    // Each row starts with all slots Missing, so a key the row leaves out becomes a null. The
    // slots' texts point into `line` and last no longer than it does.
    slots_.assign(n, Slot{});
    size_t i = 0, next_field = 0;
    auto skip = [&] {
        while (i < line.size() && is_space(line[i])) ++i;
    };
    // A string without escapes, valid UTF-8; false when the row needs the
    // full reader. Most are plain ASCII and end where the run of plain bytes
    // ends.
    auto string = [&](std::string_view& out) {
        if (i >= line.size() || line[i] != '"') return false;
        if (const size_t run = json::plain_string_run(line, i + 1); run < line.size() && line[run] == '"') {
            out = line.substr(i + 1, run - i - 1);
            i = run + 1;
            return true;
        }
        // The plain run stopped before the closing quote, so look for the end again. A backslash
        // found first means an escape, which would need a decoded copy rather than a view.
        size_t end = line.find_first_of("\"\\", i + 1);
        if (end == std::string_view::npos || line[end] != '"') return false;
        out = line.substr(i + 1, end - i - 1);
        for (char c : out)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80) {
                // The check covers the whole text, so one call is enough and the loop stops at the
                // first byte that asks for it.
                if (!is_valid_utf8(out)) return false;
                break;
            }
        i = end + 1;
        return true;
    };
    skip();
    if (i >= line.size() || line[i] != '{') return false;
    ++i;
    skip();
    if (i < line.size() && line[i] == '}') {
        ++i;
    } else {
        for (;;) {
            skip();
            std::string_view key;
            if (!string(key)) return false;
            skip();
            if (i >= line.size() || line[i] != ':') return false;
            ++i;
            skip();
            if (i >= line.size()) return false;
            // The field of this key: usually the next one in order.
            size_t f = n;
            // With keys in the first row's order this compares one name per key; otherwise all
            // names are searched. A key that the first row did not have leaves f at n: its value
            // is still scanned, to find where it ends, and then dropped.
            if (next_field < n && names_[next_field] == key) f = next_field;
            else
                for (size_t k = 0; k < n; ++k)
                    if (names_[k] == key) f = k;
            Slot slot;
            char c = line[i];
            if (c == '"') {
                if (!string(slot.text)) return false;
                slot.kind = Slot::Text;
            } else if (line.substr(i, 4) == "null") {
                slot.kind = Slot::Null;
                i += 4;
            } else if (line.substr(i, 4) == "true") {
                slot.kind = Slot::True;
                i += 4;
            } else if (line.substr(i, 5) == "false") {
                slot.kind = Slot::False;
                i += 5;
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                bool fraction = false;
                size_t len = json_number(line.substr(i), fraction);
                if (len == 0) return false;
                slot.text = line.substr(i, len);
                i += len;
                if (slot.text == "-0") return false;
                if (!fraction) {
                    // from_chars reports a value beyond 64 bits as an error, as for
                    // 9223372036854775808. Such a row is given up whether the number is positive
                    // or negative, so no slot of kind Big is left after a successful scan.
                    auto [end, ec] = std::from_chars(slot.text.data(), slot.text.data() + len, slot.integer);
                    if (ec == std::errc()) slot.kind = Slot::Int;
                    else if (slot.text[0] != '-') slot.kind = Slot::Big;  // let the full reader class it
                    else return false;
                    if (slot.kind == Slot::Big) return false;
                } else {
                    auto [end, ec] = std::from_chars(slot.text.data(), slot.text.data() + len, slot.real);
                    if (ec != std::errc()) return false;
                    slot.kind = Slot::Float;
                }
            } else {
                return false;  // an array or object
            }
            if (f < n) {
                slots_[f] = slot;
                // The guess for the next key follows the last one matched, so a row that skips a
                // column is back in step after one search.
                next_field = f + 1;
            }
            skip();
            if (i < line.size() && line[i] == ',') {
                ++i;
                continue;
            }
            if (i < line.size() && line[i] == '}') {
                ++i;
                break;
            }
            return false;
        }
    }
    skip();
    // Anything but whitespace after the closing brace, such as a second object, fails the scan.
    return i == line.size();
}

// The outer optional tells whether the row was taken: nullopt means nothing was appended and the
// caller must parse the line itself. An engaged value is the outcome, either success or a type
// change that ends the query.
std::optional<WResult<void>> ClickHouseRows::append_flat(std::string_view line) {
    if (!scan_flat(line)) return std::nullopt;
    // This has to run over the whole row before the first append: falling back halfway would give
    // the earlier columns two values for one row. The full reader writes 1.50 as 1.5, while the
    // slot's text would say 1.50.
    const size_t n = names_.size();
    // A fraction in a text column keeps the full reader's number text.
    for (size_t f = 0; f < n; ++f)
        if (slots_[f].kind == Slot::Float && builders_[f].type() == Type::Utf8) return std::nullopt;
    for (size_t f = 0; f < n; ++f) {
        ArrayBuilder& b = builders_[f];
        const Slot& v = slots_[f];
        if (v.kind == Slot::Missing || v.kind == Slot::Null) {
            b.append_null();
            continue;
        }
        switch (b.type()) {
            case Type::Int64:
                // 2.5 or a text in an Int64 column lands here. The columns before this one already
                // hold their value for the row, so no more lines may be added after the error.
                if (v.kind != Slot::Int) goto changed;
                b.append_int64(v.integer);
                break;
            case Type::Float64:
                // A whole number is widened, since a Float64 of 1.0 arrives as 1. Texts are
                // accepted only as NaN or an infinity.
                if (v.kind == Slot::Int) b.append_float64(double(v.integer));
                else if (v.kind == Slot::Float) b.append_float64(v.real);
                else if (auto d = v.kind == Slot::Text ? denormal_value(v.text) : std::nullopt) b.append_float64(*d);
                else goto changed;
                break;
            default:
                // For an integer, v.text is the number as written, so a 7 in a text column is
                // stored as "7".
                b.append_bytes(v.kind == Slot::True ? "true" : v.kind == Slot::False ? "false" : v.text);
                break;
        }
        continue;
    changed:
        return WResult<void>(WarehouseError::sql(fmt::format(
            "clickhouse: column '{}' changed type after row {}; cast it in the query", schema_->field(f).name, typed_rows_)));
    }
    ++rows_in_batch_;
    return WResult<void>();
}

WResult<std::optional<platform::arrow::RecordBatch>> ClickHouseRows::add_line(std::string_view line) {
    using Batch = std::optional<platform::arrow::RecordBatch>;
    auto batch_if_full = [&]() -> WResult<Batch> {
        if (rows_in_batch_ < kBatchRows) return Batch();
        auto batch = finish_batch();
        if (!batch) return batch.error();
        return Batch(std::move(*batch));
    };
    if (schema_) {
        // Two results are nested here: no value means the row needs the parser below, while a
        // value holding an error must be returned and not retried.
        if (auto flat = append_flat(line)) {
            if (!*flat) return flat->error();
            return batch_if_full();
        }
        auto row = parse(line);
        if (!row) return row.error();
        if (auto ok = append(*row); !ok) return ok.error();
        return batch_if_full();
    }
    // The first batch is held as text until its types are known; each line
    // is checked now, so that a bad one ends the query at once.
    if (!seen_row_) {
        // The first row always goes through the parser, because scan_flat matches keys against
        // names_, which is filled only here.
        auto row = parse(line);
        if (!row) return row.error();
        seen_row_ = true;
        for (const auto& [key, value] : row->items()) names_.push_back(key);
    } else if (!scan_flat(line)) {
        if (auto row = parse(line); !row) return row.error();
    }
    // The line is copied because the caller's view need not outlive this call, and fix_schema
    // reads it again later.
    held_bytes_ += line.size();
    held_.emplace_back(line);
    if (held_.size() < size_t(kBatchRows) && held_bytes_ < kFirstBatchBytes) return Batch();
    if (auto ok = fix_schema(); !ok) return ok.error();
    // When the byte limit ended the holding early, say at 3,000 rows, the batch is not full yet:
    // those rows stay in the builders and later lines fill it up.
    return batch_if_full();
}

WResult<std::optional<platform::arrow::RecordBatch>> ClickHouseRows::finish() {
    if (!seen_row_) {
        auto empty = empty_result_batch();
        if (!empty) return empty.error();
        return std::optional<platform::arrow::RecordBatch>(std::move(*empty));
    }
    // An answer shorter than the first batch gets here with its rows still held as text, so its
    // types are decided now.
    if (!schema_)
        if (auto ok = fix_schema(); !ok) return ok.error();
    // The last line completed a batch that add_line already returned, so nothing is left to give
    // out.
    if (rows_in_batch_ == 0) return std::optional<platform::arrow::RecordBatch>();
    auto batch = finish_batch();
    if (!batch) return batch.error();
    return std::optional<platform::arrow::RecordBatch>(std::move(*batch));
}

// Rows held or under way are not copied; they stay with this reader. typed_rows_ is carried over
// so that a type change found by the copy names the same row count.
ClickHouseRows ClickHouseRows::like() const {
    ClickHouseRows rows;
    rows.names_ = names_;
    rows.schema_ = schema_;
    if (schema_) rows.make_builders();
    rows.typed_rows_ = typed_rows_;
    rows.seen_row_ = seen_row_;
    return rows;
}

void ClickHouseRows::make_builders() {
    // Builders are added to the end, so this may run only once per reader, while builders_ is
    // still empty.
    for (const auto& f : schema_->fields) builders_.emplace_back(f.type, 1024, 1024);
}

WResult<ClickHouseRows::Json> ClickHouseRows::parse(std::string_view line) {
    Json row;
    try {
        row = Json::parse(line.begin(), line.end());
    } catch (const nlohmann::json::exception& e) {
        // The server writes a String's bytes as they are, UTF-8 or not (an
        // MD5, a FixedString, bytes from unhex): read them as texts with
        // each ill-formed sequence replaced by U+FFFD, as a String column of
        // text is read.
        bool read_lossy = false;
        // A second try makes sense only when replacing bytes changes the line; valid UTF-8 would
        // fail the same way again.
        if (!is_valid_utf8(line)) {
            const std::string lossy = utf8_lossy(line);
            try {
                row = Json::parse(lossy.begin(), lossy.end());
                read_lossy = true;
            } catch (const nlohmann::json::exception&) {
            }
        }
        // When both tries fail, the message is that of the first, about the line as it was sent.
        if (!read_lossy) return WarehouseError::internal(std::string("bad ch json: ") + e.what());
    }
    if (!row.is_object()) return WarehouseError::internal("ch row is not an object");
    return row;
}

// Works in two passes over the held lines: the first gathers what each column holds, the second
// appends the rows under the types chosen. Two are needed because a late row can still change a
// type, as a 2.5 after thousands of whole numbers does.
WResult<void> ClickHouseRows::fix_schema() {
    // What each column holds over the held rows.
    // A NaN or an infinity is a text beside numbers; alone it may as well
    // be a String's.
    struct Seen {
        bool number = false, fraction = false, whole_in_range = true, denormal = false, other = false;
    };
    std::vector<Seen> seen(names_.size());
    auto note_text = [](Seen& c, std::string_view text) {
        if (denormal_value(text)) c.denormal = true;
        else c.other = true;
    };
    auto note = [&](Seen& c, const Json& v) {
        // A null leaves no trace, so it never decides a type.
        if (v.is_null()) return;
        if (v.is_string()) note_text(c, v.get_ref<const std::string&>());
        else if (!v.is_number()) c.other = true;
        else if (c.number = true; v.is_number_float()) c.fraction = true;
        else if (!is_whole_in_range(v)) c.whole_in_range = false;
    };
    for (const auto& line : held_) {
        // No range flag is needed in this branch, since a slot of kind Int already fits int64_t.
        if (scan_flat(line)) {
            for (size_t f = 0; f < names_.size(); ++f) {
                const Slot& v = slots_[f];
                Seen& c = seen[f];
                if (v.kind == Slot::Int) c.number = true;
                else if (v.kind == Slot::Float) c.number = c.fraction = true;
                else if (v.kind == Slot::Text) note_text(c, v.text);
                else if (v.kind == Slot::True || v.kind == Slot::False) c.other = true;
            }
            continue;
        }
        auto row = parse(line);
        if (!row) return row.error();
        for (size_t f = 0; f < names_.size(); ++f)
            if (auto it = row->find(names_[f]); it != row->end()) note(seen[f], *it);
    }
    std::vector<platform::arrow::Field> fields;
    for (size_t f = 0; f < names_.size(); ++f) {
        const Seen& c = seen[f];
        // The order of the tests matters. 1 and 2.5 give Float64, as do 1 and "nan"; "nan" alone
        // has no number beside it and gives Utf8. A column of 1 and 18446744073709551615 is out of
        // range and becomes Utf8, but with a 2.5 among them it is Float64, since fractions are
        // tested first.
        Type t = c.other || !c.number          ? Type::Utf8
                 : c.fraction || c.denormal    ? Type::Float64
                 : c.whole_in_range            ? Type::Int64
                                               : Type::Utf8;
        fields.push_back({names_[f], t, true});
    }
    schema_ = platform::arrow::make_schema(std::move(fields));
    make_builders();
    typed_rows_ = int64_t(held_.size());
    // The lines move to a local so that held_ is empty from here on and their memory is freed on
    // return.
    std::vector<std::string> held = std::move(held_);
    held_.clear();
    for (const auto& line : held) {
        if (auto flat = append_flat(line)) {
            if (!*flat) return flat->error();
            continue;
        }
        auto row = parse(line);
        if (!row) return row.error();
        if (auto ok = append(*row); !ok) return ok.error();
    }
    return {};
}

// Slower twin of append_flat for rows with escapes, arrays, objects or large numbers. Columns are
// looked up by name, so key order does not matter, and keys outside the schema are ignored.
WResult<void> ClickHouseRows::append(const Json& row) {
    for (size_t i = 0; i < builders_.size(); ++i) {
        ArrayBuilder& b = builders_[i];
        auto it = row.find(schema_->field(i).name);
        if (it == row.end() || it->is_null()) {
            b.append_null();
            continue;
        }
        const Json& v = *it;
        switch (b.type()) {
            case Type::Int64:
                if (!is_whole_in_range(v)) goto changed;
                // The range check above makes the cast from unsigned lossless.
                b.append_int64(v.is_number_unsigned() ? int64_t(v.get<uint64_t>()) : v.get<int64_t>());
                break;
            case Type::Float64:
                if (v.is_string()) {
                    auto d = denormal_value(v.get_ref<const std::string&>());
                    if (!d) goto changed;
                    b.append_float64(*d);
                    break;
                }
                if (!v.is_number()) goto changed;
                b.append_float64(v.get<double>());
                break;
            default:
                // Strings go in without their quotes; other values go in as their JSON text, so
                // [1,2] is stored as "[1,2]" and true as "true".
                if (v.is_string()) b.append_bytes(v.get_ref<const std::string&>());
                else b.append_bytes(v.dump());
                break;
        }
        continue;
    changed:
        return WarehouseError::sql(fmt::format("clickhouse: column '{}' changed type after row {}; cast it in the query",
                                               schema_->field(i).name, typed_rows_));
    }
    ++rows_in_batch_;
    return {};
}

WResult<platform::arrow::RecordBatch> ClickHouseRows::finish_batch() {
    // The same builders take the next batch, so the count starts again at zero along with them.
    rows_in_batch_ = 0;
    return finish_builders(schema_, std::span<ArrayBuilder>(builders_));
}

}  // namespace warehouse::clickhouse
