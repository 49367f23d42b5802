// The display texts of the engine's structured error.
#include "formula-vm/functions/errors.h"

namespace functions {

// Turns the engine's structured error into display text by a switch on its kind, appending the
// stored message only for the kinds whose text has a prefix for it.
std::string error_display(const vm::FormulaError& error) {
    using Kind = vm::FormulaError::Kind;
    switch (error.kind) {
    case Kind::Div0: return "#DIV/0!";
    case Kind::Ref: return "#REF!";
    case Kind::Name: return "#NAME?: " + error.message;
    case Kind::Value: return "#VALUE!: " + error.message;
    case Kind::Num: return "#NUM!: " + error.message;
    case Kind::Na: return "#N/A";
    case Kind::Parse: return "#PARSE!: " + error.message;
    case Kind::Circular: return "#CIRCULAR";
    case Kind::DataSource: return "#DATASOURCE!";
    case Kind::Spill: return "#SPILL!";
    case Kind::Null: return "#NULL!";
    case Kind::Other: return error.message;
    }
    // Reached only by a kind value outside the cases above, since each of them returns.
    return error.message;
}

}  // namespace functions
