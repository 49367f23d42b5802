// A sheet for the tests: its background work (recalculation) runs at once
// and lands on it.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "datatable/data_table.h"

namespace projectdef::testing {

class InlineHost : public datatable::SheetHost {
public:
    datatable::DataTable* sheet = nullptr;
    void notify() override {}
    void spawn_background(std::function<UiStep()> work) override {
        UiStep step = work();
        if (sheet && step) step(*sheet);
    }
};

inline std::unique_ptr<datatable::DataTable> fresh_sheet() {
    auto host = std::make_unique<InlineHost>();
    InlineHost* raw = host.get();
    auto sheet = std::make_unique<datatable::DataTable>(std::move(host));
    raw->sheet = sheet.get();
    return sheet;
}

}  // namespace projectdef::testing
