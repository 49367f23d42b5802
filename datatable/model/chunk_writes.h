// Many cells written into a ChunkedCellMap side by side: each chunk's cells
// by one task, in the order group_by_chunk gave them, chunks side by side,
// and the map's count raised by the entries the writes added. Kept apart
// from cells.h so that only the writers include the pool.
#pragma once

#include "datatable/model/cells.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <atomic>
#include <cstddef>

namespace datatable {

// write(chunk, i) for each position i of `groups`; it returns whether it
// added an entry to the chunk.
template <class T, class Write>
void write_by_chunk(ChunkedCellMap<T>& map, const typename ChunkedCellMap<T>::ChunkGroups& groups, Write&& write) {
    using Map = ChunkedCellMap<T>;
    map.prepare_chunk_writes();
    std::atomic<std::ptrdiff_t> added{0};
    tbb::parallel_for(tbb::blocked_range<size_t>(0, Map::kChunks, 8), [&](const tbb::blocked_range<size_t>& r) {
        std::ptrdiff_t n = 0;
        for (size_t b = r.begin(); b != r.end(); ++b) {
            if (groups.starts[b] == groups.starts[b + 1]) continue;
            typename Map::Chunk& chunk = map.chunk_for_write(b);
            for (size_t k = groups.starts[b]; k != groups.starts[b + 1]; ++k) n += write(chunk, groups.order[k]) ? 1 : 0;
        }
        added.fetch_add(n, std::memory_order_relaxed);
    });
    map.add_to_size(added.load());
}

}  // namespace datatable
