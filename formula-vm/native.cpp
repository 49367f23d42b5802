/*
 * Backs the calling convention between the machine and its natives. A native takes its arguments
 * off the stack with pop_args, which hands them over as a list that no longer depends on the
 * stack, and then pushes its result where they stood. Names are turned into table indices by
 * find_native, and those indices select the entry in native_table, so the two depend on one shared
 * order.
 */
#include "formula-vm/native.h"

#include "formula-vm/native_impl/natives.h"

#include <algorithm>
#include <cstring>

namespace vm {

// Doubles the capacity, 32 to 64 to 128. The slots are copied before heap_ is replaced, because
// that assignment frees the previous heap block, which data_ may still point into. Slot references
// taken earlier are invalid after growth from the heap.
void Stack::grow() {
    const std::size_t capacity = capacity_ * 2;
    auto bigger = std::make_unique<Slot[]>(capacity);
    std::copy(data_, data_ + size_, bigger.get());
    heap_ = std::move(bigger);
    data_ = heap_.get();
    capacity_ = capacity;
}

// With 5 slots and argc 2, slots 3 and 4 are copied, so argument 0 is the deeper one, pushed
// first. An empty list for a non-zero argc means the stack was too short and was left as it was.
ArgList pop_args(Stack& stack, std::uint8_t argc) {
    ArgList args;
    const std::size_t k = stack.size();
    if (k < argc) return args;
    // The heap block must be in place before the copy below, since the in-place buffer holds only
    // 16 slots.
    if (argc > ArgList::kInline) {
        args.heap_ = std::make_unique<Slot[]>(argc);
        args.data_ = args.heap_.get();
    }
    if (argc > 0) std::memcpy(static_cast<void*>(args.data_), &stack[k - argc], argc * sizeof(Slot));
    args.size_ = argc;
    stack.truncate(k - argc);
    return args;
}

CellError FormulaError::cell_error() const {
    switch (kind) {
    case Kind::Div0: return CellError::Div0;
    case Kind::Ref: return CellError::Ref;
    case Kind::Name: return CellError::Name;
    case Kind::Value: return CellError::Value;
    case Kind::Num: return CellError::Num;
    case Kind::Na: return CellError::Na;
    case Kind::Parse: return CellError::Parse;
    case Kind::Circular: return CellError::Circular;
    case Kind::DataSource: return CellError::DataSource;
    case Kind::Spill: return CellError::Spill;
    case Kind::Null: return CellError::Null;
    case Kind::Other: return CellError::Other;
    }
    // Reached only for a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new Kind lacks a case.
    return CellError::Other;
}

// The error is pushed even when the stack held fewer than argc slots and nothing was removed.
void wrong_arg_count(Stack& stack, std::uint8_t argc) {
    (void)pop_args(stack, argc);
    stack.push_error(CellError::Value);
}

// The returned view copies no text, so it must not outlive the program's sheet names.
std::optional<std::string_view> slot_sheet(const Slot& slot, const Program& program) {
    if (slot.kind != SlotKind::SheetRange || slot.sheet >= program.sheets.size()) return std::nullopt;
    return std::string_view(program.sheets[slot.sheet]);
}

// Keep byte order when adding a name: a dot sorts before letters, and a prefix before its longer
// form (CONCAT, CONCATENATE). An insertion shifts the later indices, so programs compiled against
// the old order would call the wrong native. Several names share one implementation, such as FLOOR
// and INT.
const std::array<NativeFn, kNativeCount>& native_table() {
    using namespace native_impl;
    static constexpr std::array<NativeFn, kNativeCount> kTable = {{
        {"ABS", abs},
        {"AVERAGE", average},
        {"AVERAGEIF", averageif},
        {"AVERAGEIFS", averageifs},
        {"CEILING", ceiling},
        {"CHOOSE", choose},
        {"CONCAT", concat},
        {"CONCATENATE", concat},
        {"COUNT", count},
        {"COUNTA", counta},
        {"COUNTIF", countif},
        {"COUNTIFS", countifs},
        {"DATE", date},
        {"DATEADD", dateadd},
        {"DATEVALUE", datevalue},
        {"DAY", day},
        {"DAYS", days},
        {"EDATE", edate},
        {"EOMONTH", eomonth},
        {"EXACT", exact},
        {"EXP", exp},
        {"FLOOR", round_down},
        {"HLOOKUP", hlookup},
        {"IFERROR", iferror},
        {"INDEX", index},
        {"INT", round_down},
        {"ISBLANK", isblank},
        {"ISERROR", iserror},
        {"ISLOGICAL", islogical},
        {"ISNUMBER", isnumber},
        {"ISTEXT", istext},
        {"LEFT", left},
        {"LEN", len},
        {"LN", ln},
        {"LOG10", log10},
        {"LOGSUMEXP", logsumexp},
        {"LOWER", lower},
        {"MATCH", match},
        {"MAX", max},
        {"MAXIFS", maxifs},
        {"MID", mid},
        {"MIN", min},
        {"MINIFS", minifs},
        {"MOD", mod},
        {"MONTH", month},
        {"NA", na},
        {"NOT", not_},
        {"NOW", now},
        {"POWER", power},
        {"PRODUCT", product},
        {"RAND", rand},
        {"RANDBETWEEN", randbetween},
        {"RIGHT", right},
        {"ROUND", round},
        {"SIGN", sign},
        {"SQRT", sqrt},
        {"STR.CONTAINS", str_contains},
        {"STR.DETECT", str_detect},
        {"STR.ENDS_WITH", str_ends_with},
        {"STR.EXTRACT", str_extract},
        {"STR.LEFT", left},
        {"STR.LENGTH", len},
        {"STR.LOWER", lower},
        {"STR.PAD", str_pad},
        {"STR.REPLACE", str_replace},
        {"STR.REPLACE_ALL", substitute},
        {"STR.REPLACE_REGEX", str_replace_regex},
        {"STR.RIGHT", right},
        {"STR.SQUISH", trim},
        {"STR.STARTS_WITH", str_starts_with},
        {"STR.SUB", str_sub},
        {"STR.TITLE", str_title},
        {"STR.TRIM", str_trim},
        {"STR.UPPER", upper},
        {"SUBSTITUTE", substitute},
        {"SUM", sum},
        {"SUMIF", sumif},
        {"SUMIFS", sumifs},
        {"TODAY", today},
        {"TRIM", trim},
        {"TRUNC", trunc},
        {"UPPER", upper},
        {"VLOOKUP", vlookup},
        {"WEEKDAY", weekday},
        {"XLOOKUP", xlookup},
        {"YEAR", year},
    }};
    return kTable;
}

// Searches the half-open range lo to hi. For "SUM" the first probe is index 43, "MOD", which sorts
// lower, so lo becomes 44. The match is exact, so a lower-case name yields none.
std::optional<std::uint16_t> find_native(std::string_view upper_name) {
    const auto& table = native_table();
    std::size_t lo = 0;
    std::size_t hi = table.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        const std::string_view name = table[mid].name;
        if (name == upper_name) return static_cast<std::uint16_t>(mid);
        if (name < upper_name) lo = mid + 1;
        else hi = mid;
    }
    return std::nullopt;
}

}  // namespace vm
