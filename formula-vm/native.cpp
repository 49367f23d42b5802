#include "formula-vm/native.h"

#include "formula-vm/native_impl/natives.h"

#include <algorithm>
#include <cstring>

namespace vm {

void Stack::grow() {
    const std::size_t capacity = capacity_ * 2;
    auto bigger = std::make_unique<Slot[]>(capacity);
    std::copy(data_, data_ + size_, bigger.get());
    heap_ = std::move(bigger);
    data_ = heap_.get();
    capacity_ = capacity;
}

ArgList pop_args(Stack& stack, std::uint8_t argc) {
    ArgList args;
    const std::size_t k = stack.size();
    if (k < argc) return args;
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
    return CellError::Other;
}

void wrong_arg_count(Stack& stack, std::uint8_t argc) {
    (void)pop_args(stack, argc);
    stack.push_error(CellError::Value);
}

std::optional<std::string_view> slot_sheet(const Slot& slot, const Program& program) {
    if (slot.kind != SlotKind::SheetRange || slot.sheet >= program.sheets.size()) return std::nullopt;
    return std::string_view(program.sheets[slot.sheet]);
}

const std::array<NativeFn, kNativeCount>& native_table() {
    using namespace native_impl;
    static constexpr std::array<NativeFn, kNativeCount> kTable = {{
        {"ABS", abs},
        {"AVERAGE", average},
        {"AVERAGEIF", averageif},
        {"AVERAGEIFS", averageifs},
        {"CEILING", ceiling},
        {"CHOOSE", choose},
        {"CONCAT", not_available},
        {"CONCATENATE", not_available},
        {"COUNT", count},
        {"COUNTA", counta},
        {"COUNTIF", countif},
        {"COUNTIFS", countifs},
        {"DATE", not_available},
        {"DATEADD", not_available},
        {"DATEVALUE", not_available},
        {"DAY", not_available},
        {"DAYS", not_available},
        {"EDATE", not_available},
        {"EOMONTH", not_available},
        {"EXACT", not_available},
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
        {"LEFT", not_available},
        {"LEN", not_available},
        {"LN", ln},
        {"LOG10", log10},
        {"LOGSUMEXP", logsumexp},
        {"LOWER", not_available},
        {"MATCH", match},
        {"MAX", max},
        {"MAXIFS", maxifs},
        {"MID", not_available},
        {"MIN", min},
        {"MINIFS", minifs},
        {"MOD", mod},
        {"MONTH", not_available},
        {"NA", na},
        {"NOT", not_},
        {"NOW", not_available},
        {"POWER", power},
        {"PRODUCT", product},
        {"RAND", rand},
        {"RANDBETWEEN", randbetween},
        {"RIGHT", not_available},
        {"ROUND", round},
        {"SIGN", sign},
        {"SQRT", sqrt},
        {"STR.CONTAINS", not_available},
        {"STR.DETECT", not_available},
        {"STR.ENDS_WITH", not_available},
        {"STR.EXTRACT", not_available},
        {"STR.LEFT", not_available},
        {"STR.LENGTH", not_available},
        {"STR.LOWER", not_available},
        {"STR.PAD", not_available},
        {"STR.REPLACE", not_available},
        {"STR.REPLACE_ALL", not_available},
        {"STR.REPLACE_REGEX", not_available},
        {"STR.RIGHT", not_available},
        {"STR.SQUISH", not_available},
        {"STR.STARTS_WITH", not_available},
        {"STR.SUB", not_available},
        {"STR.TITLE", not_available},
        {"STR.TRIM", not_available},
        {"STR.UPPER", not_available},
        {"SUBSTITUTE", not_available},
        {"SUM", sum},
        {"SUMIF", sumif},
        {"SUMIFS", sumifs},
        {"TODAY", not_available},
        {"TRIM", not_available},
        {"TRUNC", trunc},
        {"UPPER", not_available},
        {"VLOOKUP", vlookup},
        {"WEEKDAY", not_available},
        {"XLOOKUP", xlookup},
        {"YEAR", not_available},
    }};
    return kTable;
}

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
