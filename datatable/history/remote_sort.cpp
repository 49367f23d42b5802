// A sort made by a collaboration peer, applied as the row map it sent.
#include "datatable/data_table.h"
#include "datatable/history/sort.h"

namespace datatable {

bool DataTable::apply_row_permutation(uint64_t row0, const std::vector<uint32_t>& perm) {
    std::vector<bool> seen(perm.size(), false);
    for (uint32_t p : perm) {
        if (p >= perm.size() || seen[p]) return false;
        seen[p] = true;
    }
    SortRowMap map;
    map.to.resize(row0 + perm.size());
    for (uint64_t r = 0; r < map.to.size(); ++r) map.to[r] = r;
    for (size_t i = 0; i < perm.size(); ++i) map.to[row0 + perm[i]] = row0 + i;
    // The peer's rows: those its permutation covers, from row 0.
    move_rows(map, SortedRows{0, map.to.size() - 1, 0});
    std::unordered_set<uint64_t> hidden;
    for (uint64_t r : view.hidden_rows) hidden.insert(map(r));
    view.hidden_rows = std::move(hidden);
    rebuild_row_offsets();
    rebuild_visible_rows();
    return true;
}

}  // namespace datatable
