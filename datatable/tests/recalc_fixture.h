// A small sheet for evaluation tests: typed texts (formulas compiled as the
// formula store would), stored values with their own string table, and the
// snapshot built over them; plus a compact description of a value.
#pragma once

#include "datatable/recalc/eval_snapshot.h"
#include "formula-vm/compiler.h"
#include "formula-vm/vm.h"

#include <cctype>
#include <memory>
#include <string>
#include <string_view>

namespace datatable::testing {

// "B3" -> row 2, col 1.
inline Cell a1(std::string_view ref) {
    uint64_t col = 0;
    size_t i = 0;
    while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i]))) {
        col = col * 26 + static_cast<uint64_t>(std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
        ++i;
    }
    return Cell{std::stoull(std::string(ref.substr(i))) - 1, col - 1};
}

struct TestSheet {
    std::shared_ptr<CellTextMap> texts = std::make_shared<CellTextMap>();
    std::shared_ptr<ProgramMap> programs = std::make_shared<ProgramMap>();
    std::shared_ptr<CellValueMap> values = std::make_shared<CellValueMap>();
    std::shared_ptr<StringTable> strings = std::make_shared<StringTable>();

    void set(Cell cell, std::string text) {
        if (text.size() > 1 && text[0] == '=') {
            auto program = formula::compile(std::string_view(text).substr(1));
            if (program) (*programs)[cell] = std::move(program).value();
        }
        (*texts)[cell] = std::move(text);
    }
    void set(std::string_view ref, std::string text) { set(a1(ref), std::move(text)); }
    void value(std::string_view ref, Value v) { (*values)[a1(ref)] = v; }
    Value text_value(std::string_view text) { return Value::text(strings->intern(text)); }

    Snapshot snapshot() const {
        Snapshot s;
        s.texts = texts;
        s.programs = programs;
        s.values = values;
        s.strings = strings;
        return s;
    }
};

// "13", "#DIV/0!", "'abc" (Text), "TRUE", "date:2024-02-01", "dur:86400",
// "blank"; Text ids read from `table`, or from the thread's VM table.
inline std::string describe(const Value& v, const StringTable* table = nullptr) {
    switch (v.kind()) {
    case Value::Blank: return "blank";
    case Value::Text: return "'" + (table ? table->get(v.text_id()) : vm::string_of(v.text_id()));
    case Value::Date: return "date:" + vm::value_to_text(v);
    case Value::Duration: return "dur:" + std::to_string(v.duration_seconds());
    case Value::Number: return vm::number_to_text(v.as_number());
    default: return vm::value_to_text(v);
    }
}

}  // namespace datatable::testing
