// Per-thread services of formula evaluation: a private in-memory DuckDB
// connection with a query call that returns texts, the slot of the
// JavaScript formula host the general path asks last, and the nesting
// counter that bounds how deeply referenced formula cells are evaluated.
// All three are thread_local: a thread never sees another thread's.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace functions {
struct EvalContext;
}

namespace duck {

// The sheet's JavaScript formula worker as the formula path sees it: a
// project macro function called by name with argument texts. Its own failure
// texts (such as "#JS!" on a time-out) come back as ordinary texts.
class JsFormulaHost {
public:
    // A call's answer. A function that answered a text keeps it a text in
    // the sheet whatever it spells ("00042", "TRUE", "1e3"); numbers,
    // booleans and failure texts are read as the formula path reads texts.
    struct Answer {
        std::string text;
        bool is_text = false;
    };

    virtual ~JsFormulaHost() = default;
    virtual std::string call(std::string_view name, const std::vector<std::string>& args) = 0;
    // The answer with its kind; a host that knows no kinds answers texts
    // read as the formula path reads them.
    virtual Answer answer(std::string_view name, const std::vector<std::string>& args) {
        return Answer{call(name, args), false};
    }
};

// The rows of a query's first column as texts, or the error text.
struct QueryTexts {
    std::variant<std::vector<std::string>, std::string> state;

    bool ok() const { return state.index() == 0; }
    const std::vector<std::string>& rows() const { return std::get<0>(state); }
    const std::string& error() const { return std::get<1>(state); }
};

// Runs one statement on this thread's connection (opened on the thread's
// first query, closed when the thread ends) and returns column 0 of every
// row: NULL as "", rows whose value is not text skipped (callers cast to
// VARCHAR). Nothing is bound: a statement with parameter placeholders fails.
// Errors: "No DuckDB connection" or the database's own message.
QueryTexts query_text(std::string_view sql);

// Puts the host into this thread's slot (null empties it), dropping the
// previous occupant. A call already in progress keeps its host alive.
void set_formula_host(std::shared_ptr<JsFormulaHost> host);

// The host installed on this thread, if any.
std::shared_ptr<JsFormulaHost> formula_host();

// Formula-cell evaluations in progress on this thread, and the depth at
// which a further one gives "#CIRCULAR" instead.
inline constexpr unsigned kMaxFormulaNesting = 64;
unsigned formula_nesting();

// The text a formula sees for a cell whose raw input text is `raw`: "" for
// "", the rest after a leading "'" (never evaluated), plain text as it is,
// "" for "=" alone, and for "=formula" the text of its evaluation in the
// same context ("#PARSE!" when it does not parse, "#CIRCULAR" at the
// nesting limit). With the cell the text was read from, the formula is
// evaluated there: ROW() and COLUMN() answer that cell, not the reader's.
std::string resolve_cell_text(std::string_view raw, const functions::EvalContext& ctx,
                              std::optional<std::pair<std::uint64_t, std::uint64_t>> cell = std::nullopt);

}  // namespace duck
