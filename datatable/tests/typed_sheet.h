// A sheet driven the way a user drives it, for the formula tests: texts typed
// into cells through the commit path, a formula typed into a free cell and
// recalculated, and its stored value read back (as a value, a number or the
// text the cell shows).
#pragma once

#include "datatable/editing/commit.h"
#include "datatable/tests/queue_host.h"
#include "datatable/tests/sheet_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace datatable::testing {

struct TypedSheet {
    std::shared_ptr<HostQueue> queue = std::make_shared<HostQueue>();
    DataTable table{std::make_unique<QueueHost>(queue)};

    void type(std::string_view a1, std::string text) {
        const Cell c = at(a1);
        ASSERT_FALSE(enter_cell_text(table, c.row, c.col, std::move(text)));
    }
    // Types the texts into the column from row 1 down, skipping empty ones.
    void column(char col, const std::vector<std::string>& texts) {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (!texts[i].empty()) type(std::string(1, col) + std::to_string(i + 1), texts[i]);
        }
    }
    // Types the formula into a free cell, recalculates, and gives its value.
    Value eval(std::string formula) {
        type("Z1", "=" + std::move(formula));
        drain(*queue, table);
        const auto it = table.content.cell_values->find(at("Z1"));
        return it == table.content.cell_values->end() ? Value() : it->second;
    }
    std::string shown(std::string formula) {
        const Value v = eval(std::move(formula));
        return v.display(*table.content.formula_result_strings);
    }
};

// The text stored at a cell, none without an entry.
inline std::optional<std::string> text_in(const DataTable& t, std::string_view a1) {
    auto it = t.content.cell_texts->find(at(a1));
    if (it == t.content.cell_texts->end()) return std::nullopt;
    return it->second;
}

// What the cell holds as a value, as text.
inline std::string value_in(DataTable& t, std::string_view a1) {
    const Cell c = at(a1);
    return t.stored_value_text(c.row, c.col);
}

// The cells of rows [0, rows) and columns [col0, col1) that hold a text or
// show a value, row by row, each as "A1 'its text' = what it shows".
inline std::vector<std::string> filled_cells(const DataTable& t, uint64_t rows, uint64_t col0, uint64_t col1) {
    std::vector<std::string> out;
    for (uint64_t r = 0; r < rows; ++r) {
        for (uint64_t c = col0; c < col1; ++c) {
            auto text = t.content.cell_texts->find(Cell{r, c});
            const std::string typed = text == t.content.cell_texts->end() ? std::string() : text->second;
            const std::string shown = t.stored_value_text(r, c);
            if (typed.empty() && shown.empty()) continue;
            out.push_back(name_of(Cell{r, c}) + " '" + typed + "' = " + shown);
        }
    }
    return out;
}

// The number a value holds; fails the test for any other kind.
inline double number(const Value& v) {
    EXPECT_TRUE(v.is_number()) << static_cast<int>(v.kind());
    return v.is_number() ? v.as_number() : std::nan("");
}

}  // namespace datatable::testing
