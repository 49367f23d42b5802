// Steps for filling the hashed indexes of the string table and the row map
// with many entries at once on the pool, leaving them as adding the entries
// one after another would: items grouped by bucket in their order, each
// item's first equal found and the kinds numbered in first-seen order, and
// entries placed into a linear-probing table a region at a time.
#pragma once

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sheetcore/first_touch.h"

namespace sheetcore::detail {

// Items 0..n-1 grouped by bucket: bucket b holds order[starts[b]] up to
// order[starts[b + 1]], in increasing item order.
struct Buckets {
    std::vector<std::uint32_t> order;
    std::vector<std::size_t> starts;  // one per bucket, and the end
};

// The items whose take(i) holds, grouped by bucket_of(i) (below `buckets`).
// Blocks of items are counted and then scattered side by side, so each
// bucket keeps its items in order without a sort.
template <class BucketOf, class Take>
Buckets bucket_order(std::size_t n, std::size_t buckets, BucketOf&& bucket_of, Take&& take) {
    constexpr std::size_t kBlock = std::size_t{1} << 15;
    const std::size_t blocks = (n + kBlock - 1) / kBlock;
    // at[block * buckets + b]: first the block's count in bucket b, then
    // where its items of bucket b go.
    std::vector<std::size_t> at(blocks * buckets, 0);
    tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t block) {
        std::size_t* count = &at[block * buckets];
        for (std::size_t i = block * kBlock, end = std::min(n, i + kBlock); i != end; ++i)
            if (take(i)) ++count[bucket_of(i)];
    });
    Buckets out;
    out.starts.resize(buckets + 1);
    std::size_t total = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
        out.starts[b] = total;
        for (std::size_t block = 0; block < blocks; ++block) {
            const std::size_t count = at[block * buckets + b];
            at[block * buckets + b] = total;
            total += count;
        }
    }
    out.starts[buckets] = total;
    out.order = touched_vector<std::uint32_t>(total);
    tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t block) {
        std::size_t* next = &at[block * buckets];
        for (std::size_t i = block * kBlock, end = std::min(n, i + kBlock); i != end; ++i)
            if (take(i)) out.order[next[bucket_of(i)]++] = static_cast<std::uint32_t>(i);
    });
    return out;
}

// Which kind each taken item is: kinds are numbered from 0 in the order of
// their first items, and firsts[k] is the first item of kind k.
struct FirstSeen {
    static constexpr std::uint32_t kNotTaken = UINT32_MAX;
    std::vector<std::uint32_t> kind;  // one per item; kNotTaken for the others
    std::vector<std::uint32_t> firsts;
};

// The kinds of the items whose take(i) holds, items i and j being of one kind
// when equal(i, j); equal items must have equal hash[i]. The items are split
// into shards by their hash's high bits and each shard finds its items'
// first equals on its own; the first items are then numbered by position.
template <class Take, class Equal>
FirstSeen first_seen(const std::vector<std::uint32_t>& hash, Take&& take, Equal&& equal) {
    const std::size_t n = hash.size();
    constexpr unsigned kShardBits = 8;
    const Buckets shards = bucket_order(
        n, std::size_t{1} << kShardBits, [&](std::size_t i) { return hash[i] >> (32 - kShardBits); }, take);
    FirstSeen out;
    out.kind = touched_vector<std::uint32_t>(n, FirstSeen::kNotTaken);
    // kind[i] holds, for now, the first item equal to i.
    tbb::parallel_for(std::size_t{0}, shards.starts.size() - 1, [&](std::size_t shard) {
        const std::size_t begin = shards.starts[shard], end = shards.starts[shard + 1];
        if (begin == end) return;
        // A local open-addressing set of first items (item + 1; 0 is free),
        // at most half full, probed by the hash's low bits.
        std::vector<std::uint32_t> set(std::bit_ceil(2 * (end - begin)), 0);
        const std::size_t mask = set.size() - 1;
        for (std::size_t k = begin; k != end; ++k) {
            const std::uint32_t i = shards.order[k];
            std::size_t s = hash[i] & mask;
            while (set[s] != 0) {
                const std::uint32_t j = set[s] - 1;
                if (hash[j] == hash[i] && equal(j, i)) break;
                s = (s + 1) & mask;
            }
            if (set[s] == 0) set[s] = i + 1;
            out.kind[i] = set[s] - 1;
        }
    });
    // The first items, numbered by position: blocks count theirs side by
    // side, then number them from their block's start.
    constexpr std::size_t kBlock = std::size_t{1} << 16;
    const std::size_t blocks = (n + kBlock - 1) / kBlock;
    std::vector<std::size_t> block_start(blocks + 1, 0);
    const auto is_first = [&](std::size_t i) { return out.kind[i] == i; };
    tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t block) {
        std::size_t count = 0;
        for (std::size_t i = block * kBlock, end = std::min(n, i + kBlock); i != end; ++i) count += is_first(i);
        block_start[block + 1] = count;
    });
    for (std::size_t block = 0; block < blocks; ++block) block_start[block + 1] += block_start[block];
    out.firsts = touched_vector<std::uint32_t>(block_start[blocks]);
    std::vector<std::uint32_t> number = touched_vector<std::uint32_t>(n);
    tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t block) {
        std::size_t next = block_start[block];
        for (std::size_t i = block * kBlock, end = std::min(n, i + kBlock); i != end; ++i) {
            if (!is_first(i)) continue;
            number[i] = static_cast<std::uint32_t>(next);
            out.firsts[next++] = static_cast<std::uint32_t>(i);
        }
    });
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i)
            if (out.kind[i] != FirstSeen::kNotTaken) out.kind[i] = number[out.kind[i]];
    });
    return out;
}

// Places entries 0..n-1 into a linear-probing table of `slot_count` slots, a
// power of two with room for them all, every slot free: entry e probes from
// slot home(e) on, is_free(s) reads a slot and place(s, e) fills it. The
// table is cut into regions filled side by side, an entry probing only
// within the region of its home; the entries whose probe runs past their
// region's end are placed after all regions, one after another, probing on
// across the ends. Each entry thus ends its home's run of filled slots, as
// lookups expect, though not always in the slot that adding the entries in
// turn would give it.
template <class Home, class IsFree, class Place>
void fill_probe_index(std::size_t n, std::size_t slot_count, Home&& home, IsFree&& is_free, Place&& place) {
    const std::size_t mask = slot_count - 1;
    // Regions of at least 4096 slots, so a region's pages are its own.
    const std::size_t regions = std::clamp<std::size_t>(slot_count >> 12, 1, 1024);
    const unsigned shift = static_cast<unsigned>(std::countr_zero(slot_count) - std::countr_zero(regions));
    const Buckets by_region = bucket_order(
        n, regions, [&](std::size_t e) { return home(e) >> shift; }, [](std::size_t) { return true; });
    std::vector<std::vector<std::uint32_t>> spilled(regions);
    tbb::parallel_for(std::size_t{0}, regions, [&](std::size_t region) {
        const std::size_t region_end = (region + 1) << shift;
        for (std::size_t k = by_region.starts[region]; k != by_region.starts[region + 1]; ++k) {
            const std::uint32_t e = by_region.order[k];
            std::size_t s = home(e);
            while (s < region_end && !is_free(s)) ++s;
            if (s < region_end) place(s, e);
            else spilled[region].push_back(e);
        }
    });
    for (const std::vector<std::uint32_t>& entries : spilled) {
        for (const std::uint32_t e : entries) {
            std::size_t s = home(e);
            while (!is_free(s)) s = (s + 1) & mask;
            place(s, e);
        }
    }
}

}  // namespace sheetcore::detail
