// load_csv_with_options: the CSV import dialog's load.
#include "datatable/dataset/csv_import.h"
#include "datatable/dataset/reader_path.h"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "platform/core/ascii.h"
#include "platform/core/log.h"
#include "platform/core/utf8.h"
#include "platform/duckdb/duck.h"

namespace datatable {

namespace {

constexpr const char* kLogTarget = "datatable::dataset";

}  // namespace

namespace {

// The reader's options for the dialog's choices, after the file's name;
// `max_line_size` 0 keeps DuckDB's own limit.
platform::Result<std::string> csv_dialog_options(char32_t delimiter, uint32_t skip_rows, bool header,
                                                 uint64_t max_line_size = 0) {
    // The C API reads a statement as a C string: a NUL would cut it short.
    if (delimiter == 0) return platform::Err("load_csv_with_options: the delimiter cannot be NUL");
    if (delimiter > 0x10FFFF || (delimiter >= 0xD800 && delimiter <= 0xDFFF))
        return platform::Err("load_csv_with_options: the delimiter is not a Unicode character");
    std::string delim;
    platform::append_utf8(delim, delimiter);
    std::string options = fmt::format("delim={}, header={}, skip={}, all_varchar=true, strict_mode=false",
                                      platform::duck::quote_literal(delim), header ? "true" : "false", skip_rows);
    if (max_line_size > 0) options += fmt::format(", max_line_size={}", max_line_size);
    return options;
}

// The dialog's reader that pads short lines with empty cells, for a file
// whose lines differ in length. Told "skip=0", DuckDB's padded sniff refuses
// a line longer than the first, so with no line to skip the sniff is not
// told and its reading is taken only when it skips none either. A reading
// with an escape does not pad: the one without is taken then.
LazySource::PaddedReader padded_dialog_reader(std::string quoted_path, char32_t delimiter, uint32_t skip_rows,
                                              bool header, uint64_t max_line_size) {
    return [quoted_path = std::move(quoted_path), delimiter, skip_rows, header,
            max_line_size](duckdb_connection con) -> std::optional<std::string> {
        auto options = csv_dialog_options(delimiter, skip_rows, header, max_line_size);
        if (!options) return std::nullopt;
        std::string padded = *options + ", null_padding=true";
        constexpr std::string_view kNoSkip = ", skip=0";
        if (skip_rows == 0) {
            if (const size_t at = padded.find(kNoSkip); at != std::string::npos) padded.erase(at, kNoSkip.size());
        }
        auto reader = sniffed_csv_reader(con, "read_csv", quoted_path, padded, true);
        if (!reader || (skip_rows == 0 && reader->skip_rows != 0)) return std::nullopt;
        return reader->without_escape.empty() ? reader->reader : reader->without_escape;
    };
}

}  // namespace

platform::Result<std::string> csv_view_statement(std::string_view utf8_path, char32_t delimiter, uint32_t skip_rows,
                                                 bool header) {
    auto options = csv_dialog_options(delimiter, skip_rows, header);
    if (!options) return platform::Err(options.message());
    return fmt::format("CREATE VIEW data AS SELECT * FROM read_csv({}, {})", platform::duck::quote_literal(utf8_path),
                       *options);
}

namespace {

// The arguments of a reader call, split at the commas that stand outside
// literals, quoted names and brackets; none when the text is no such list.
std::optional<std::vector<std::string_view>> split_arguments(std::string_view args) {
    std::vector<std::string_view> out;
    size_t start = 0;
    int depth = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        const char c = args[i];
        if (c == '\'' || c == '"') {
            // A quote inside is doubled, which reads as a literal that ends
            // and one that begins.
            const size_t end = args.find(c, i + 1);
            if (end == std::string_view::npos) return std::nullopt;
            i = end;
        } else if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            if (--depth < 0) return std::nullopt;
        } else if (c == ',' && depth == 0) {
            out.push_back(platform::trim_ascii(args.substr(start, i - start)));
            start = i + 1;
        }
    }
    if (depth != 0) return std::nullopt;
    out.push_back(platform::trim_ascii(args.substr(start)));
    return out;
}

}  // namespace

std::optional<std::string> typed_csv_reader(std::string_view view_statement, const std::vector<std::string>& names) {
    constexpr std::string_view kPrefix = "CREATE VIEW data AS SELECT * FROM ";
    if (!view_statement.starts_with(kPrefix)) return std::nullopt;
    std::string_view call = platform::trim_ascii(view_statement.substr(kPrefix.size()));
    const size_t open = call.find('(');
    if (open == std::string_view::npos || !call.ends_with(')')) return std::nullopt;
    const std::string_view reader = call.substr(0, open);
    if (reader != "read_csv" && reader != "read_csv_auto") return std::nullopt;
    const auto args = split_arguments(call.substr(open + 1, call.size() - open - 2));
    if (!args || args->empty() || !args->front().starts_with('\'')) return std::nullopt;
    std::string out = std::string(reader) + "(" + std::string(args->front());
    for (size_t i = 1; i < args->size(); ++i) {
        const std::string_view arg = (*args)[i];
        const std::string_view key = platform::trim_ascii(arg.substr(0, arg.find('=')));
        // The reading as text, its fixed columns and their names give way
        // to detection and to the sheet's names.
        if (key == "all_varchar" || key == "auto_detect" || key == "columns" || key == "names") continue;
        out += ", " + std::string(arg);
    }
    if (!names.empty()) {
        out += ", names=[";
        for (size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + platform::duck::quote_literal(names[i]);
        out += "]";
    }
    return out + ")";
}

namespace {

platform::Result<Dataset> load_csv_once(const CsvLoadJob& job, uint64_t max_line_size) {
    if (duck_exec::has_nul(job.path.native()))
        return platform::Err("Failed to load CSV: the path contains a NUL byte");
    auto session = duck_exec::Session::open_in_memory();
    if (!session) return platform::Err("DuckDB init failed: " + session.message());

    std::string utf8_path;
    auto link = reader_path(job.path, ".csv", utf8_path);
    if (!link) return platform::Err("Failed to load CSV: " + link.message());
    // Lines skipped past the file's end leave nothing to read: DuckDB would
    // still show a column, named after a skipped line or by itself.
    if (holds_no_values(*link ? (*link)->path() : job.path, false, job.skip_rows)) {
        VX_LOG_ERROR(kLogTarget, "[load_csv_with_options] no columns detected");
        return platform::Err("File contains no columns");
    }
    auto statement = csv_view_statement(utf8_path, job.delimiter, job.skip_rows, job.header);
    if (!statement) return platform::Err(statement.message());
    // The dialog's choices hold; the sniff under them fills in the rest once.
    const std::string quoted_path = platform::duck::quote_literal(utf8_path);
    const LazySource::PaddedReader padded =
        padded_dialog_reader(quoted_path, job.delimiter, job.skip_rows, job.header, max_line_size);
    std::string fallback;
    // Padded only once a line of another length proves it needed: short
    // lines in the sniffed sample here, past it by the data set's source or
    // the reading again below.
    LazySource::PaddedReader pad_later;
    if (max_line_size > 0) {
        auto options = csv_dialog_options(job.delimiter, job.skip_rows, job.header, max_line_size);
        if (!options) return platform::Err(options.message());
        statement = fmt::format("CREATE VIEW data AS SELECT * FROM read_csv({}, {})", quoted_path, *options);
    }
    if (auto options = csv_dialog_options(job.delimiter, job.skip_rows, job.header, max_line_size)) {
        if (auto reader = sniffed_csv_reader(session->connection(), "read_csv", quoted_path, *options, true)) {
            statement = "CREATE VIEW data AS SELECT * FROM " + reader->reader;
            if (!reader->without_escape.empty())
                fallback = "CREATE VIEW data AS SELECT * FROM " + reader->without_escape;
            pad_later = padded;
        } else if (auto reader = padded(session->connection())) {
            VX_LOG_WARN(kLogTarget, "[load_csv_with_options] the lines have different numbers of cells, reading the "
                                    "file padded");
            statement = "CREATE VIEW data AS SELECT * FROM " + *reader;
        }
    }

    VX_LOG_DEBUG(kLogTarget, "[load_csv_with_options] executing: {}", *statement);
    if (auto done = duck_exec::run_batch(session->connection(), *statement); !done)
        return platform::Err("Failed to load CSV: " + done.message());
    auto loaded =
        load_file_materialize(job.path, std::move(session).value(), job.threshold, job.header, true, pad_later);
    // A file read whole that has a line of another length past the sniffed
    // sample is read again padded.
    if (!loaded && pad_later && loaded.message().find("Expected Number of Columns") != std::string::npos) {
        auto again = duck_exec::Session::open_in_memory();
        if (std::optional<std::string> reader = again ? pad_later(again->connection()) : std::nullopt) {
            VX_LOG_WARN(kLogTarget, "[load_csv_with_options] a line past the sniffed sample has another number of "
                                    "cells, reading the file padded: {}", loaded.message());
            const std::string reread_view = "CREATE VIEW data AS SELECT * FROM " + *reader;
            auto reread = reload_csv_through(job.path, reread_view, job.threshold, job.header, "Failed to load CSV: ");
            if (reread) {
                loaded = std::move(reread);
                *statement = reread_view;
            }
        }
    }
    // Stray quotes that the doubled-quote reading refuses are read as
    // DuckDB reads them without an escape.
    if (!loaded && !fallback.empty()) {
        VX_LOG_WARN(kLogTarget, "[load_csv_with_options] reading with the quote as escape failed, reading without: {}",
                    loaded.message());
        loaded = reload_csv_through(job.path, fallback, job.threshold, job.header, "Failed to load CSV: ");
        if (loaded && loaded->lazy_source) loaded->lazy_source->set_csv_view(fallback);
    } else if (loaded && loaded->lazy_source) {
        loaded->lazy_source->set_csv_view(*statement);
    }
    // A Data View over the file keeps reading through the link.
    if (loaded && *link && loaded->lazy_source) loaded->lazy_source->adopt_temp_file(std::move(**link));
    return loaded;
}

}  // namespace

platform::Result<Dataset> load_csv_with_options(const CsvLoadJob& job) {
    VX_LOG_DEBUG(kLogTarget, "[load_csv_with_options] starting: {}", path_to_utf8(job.path));
    auto loaded = load_csv_once(job, 0);
    // A field longer than DuckDB's default line (a long text, a geometry)
    // is read again allowing a line as long as the file, up to a bound.
    if (!loaded && loaded.message().find(kLineTooLong) != std::string::npos) {
        if (const uint64_t longest = longer_line_size(job.path)) {
            VX_LOG_WARN(kLogTarget, "[load_csv_with_options] a line is longer than the reader's default, reading "
                                    "again with lines of up to {} bytes", longest);
            loaded = load_csv_once(job, longest);
        }
    }
    if (!loaded) return platform::Err(not_utf8_message(loaded.message(), job.path));
    return loaded;
}

}  // namespace datatable
