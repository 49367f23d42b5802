// A sheet whose typed texts settle one by one: each goes through the commit
// path and its queued work runs to the end before the next is typed; what a
// cell then shows is read back as text.
#pragma once

#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/tests/queue_host.h"
#include "datatable/tests/sheet_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

namespace datatable::testing {

struct SettledSheet {
    std::shared_ptr<HostQueue> queue = std::make_shared<HostQueue>();
    DataTable table{std::make_unique<QueueHost>(queue)};

    SettledSheet& type(std::string_view a1, std::string text) {
        const Cell c = at(a1);
        EXPECT_FALSE(enter_cell_text(table, c.row, c.col, std::move(text))) << a1;
        drain(*queue, table);
        return *this;
    }
    std::string shown(std::string_view a1) const { return table.stored_value_text(at(a1).row, at(a1).col); }
};

}  // namespace datatable::testing
