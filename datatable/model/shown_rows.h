// The rows of a stretch of the sheet that the grid shows, for the commands
// over a selection that must pass over the rows hidden or filtered out.
#pragma once

#include "datatable/model/view_state.h"

#include <cstdint>
#include <unordered_set>

namespace datatable {

class ShownRows {
public:
    // The rows of [row0, row1] the view shows; asked about a row outside
    // that stretch, it answers by the view's list alone.
    ShownRows(const SheetView& view, uint64_t row0, uint64_t row1) {
        const std::vector<uint64_t>& listed = view.visible_rows;
        all_ = listed.empty();
        if (all_) return;
        // Past its last entry the list goes on row by row.
        past_ = listed.back();
        for (uint64_t r : listed)
            if (r >= row0 && r <= row1) shown_.insert(r);
    }

    bool operator()(uint64_t row) const { return all_ || row > past_ || shown_.count(row) != 0; }

private:
    bool all_ = true;
    uint64_t past_ = 0;
    std::unordered_set<uint64_t> shown_;
};

}  // namespace datatable
