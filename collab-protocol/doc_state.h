// The collaboration server's in-memory state of one open document: its
// sheets (cell texts, styles, formats, rules, merges, extents, panes, filter,
// colour and metadata text), its Papers, its resources and the floating
// plots and pivots of every sheet as JSON texts. The session loader
// builds it from the stored project and writes it back into a freshly
// opened copy of that project when the session saves (`from_project` and
// `apply_to_project`, defined with the server in collab-server/); between
// the two only the operation engine changes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "collab-protocol/message_fields.h"
#include "collab-protocol/message_set.h"
#include "collab-protocol/version_records.h"

namespace projectdef {
struct Project;
}

namespace collab {

struct UuidHash {
    size_t operator()(const Uuid& id) const noexcept {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        std::memcpy(&a, id.bytes.data(), 8);
        std::memcpy(&b, id.bytes.data() + 8, 8);
        return static_cast<size_t>(a ^ (b * 0x9e3779b97f4a7c15ULL));
    }
};

// A cell position: row, column.
using CellKey = std::pair<std::uint32_t, std::uint32_t>;

struct CellKeyHash {
    size_t operator()(const CellKey& k) const noexcept {
        const std::uint64_t v = (static_cast<std::uint64_t>(k.first) << 32) | k.second;
        return static_cast<size_t>(v * 0x9e3779b97f4a7c15ULL ^ (v >> 29));
    }
};

// A value shared between copies of a document until one of them writes it:
// copying shares, `write` copies first unless this copy is the only holder.
// A document copy therefore costs a few reference counts per sheet, and an
// operation copies only the maps it changes.
template <class T>
class Shared {
public:
    Shared() = default;
    Shared(T value) : p_(std::make_shared<T>(std::move(value))) {}  // NOLINT: implicit by design

    const T& operator*() const { return p_ ? *p_ : empty(); }
    const T* operator->() const { return &**this; }

    // The value for writing, held by this copy alone.
    T& write() {
        if (!p_) {
            p_ = std::make_shared<T>();
        } else if (p_.use_count() > 1) {
            p_ = std::make_shared<T>(*p_);
        } else {
            // The last other holder may have let go on another thread just
            // now; its reads happen before our writes.
            std::atomic_thread_fence(std::memory_order_acquire);
        }
        return *p_;
    }
    // A copy of the value that shares nothing with this one.
    Shared deep_copy() const {
        if (!p_) return Shared();
        if constexpr (requires { p_->deep_copy(); })
            return Shared(p_->deep_copy());
        else
            return Shared(T(*p_));
    }

    friend bool operator==(const Shared& a, const Shared& b) { return a.p_ == b.p_ || *a == *b; }

private:
    static const T& empty() {
        static const T value{};
        return value;
    }
    std::shared_ptr<T> p_;
};

using CellMap = std::unordered_map<CellKey, std::string, CellKeyHash>;

// Texts by cell position, held in blocks of 64 x 64 cells that copies of a
// store share until one of them writes a block: a write into a copy copies
// one block, never the whole sheet. Iteration order is unspecified.
class CellStore {
public:
    static constexpr std::uint32_t kBlockShift = 6;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // The text at `key`, or null.
    const std::string* get(const CellKey& key) const;
    bool contains(const CellKey& key) const { return get(key) != nullptr; }
    std::size_t count(const CellKey& key) const { return contains(key) ? 1 : 0; }
    // Throws std::out_of_range for an absent key.
    const std::string& at(const CellKey& key) const;

    void insert_or_assign(const CellKey& key, std::string text);
    // Inserts when the key is absent; a present text stays.
    void emplace(const CellKey& key, std::string text);
    std::string& operator[](const CellKey& key);
    std::size_t erase(const CellKey& key);
    void clear() {
        blocks_.clear();
        size_ = 0;
    }
    // A store that shares no block with this one.
    CellStore deep_copy() const;

    class const_iterator {
    public:
        using value_type = CellMap::value_type;
        using reference = const value_type&;
        using pointer = const value_type*;
        using difference_type = std::ptrdiff_t;
        using iterator_category = std::forward_iterator_tag;

        const_iterator() = default;
        reference operator*() const { return *inner_; }
        pointer operator->() const { return &*inner_; }
        const_iterator& operator++() {
            ++inner_;
            settle();
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.outer_ == b.outer_ && (a.outer_ == a.end_ || a.inner_ == b.inner_);
        }

    private:
        friend class CellStore;
        using Outer = std::unordered_map<std::uint64_t, Shared<CellMap>>::const_iterator;
        const_iterator(Outer outer, Outer end) : outer_(outer), end_(end) {
            if (outer_ != end_) inner_ = (*outer_->second).begin();
            settle();
        }
        // Past empty blocks and the end of the current one.
        void settle() {
            while (outer_ != end_ && inner_ == (*outer_->second).end()) {
                ++outer_;
                if (outer_ != end_) inner_ = (*outer_->second).begin();
            }
        }
        Outer outer_, end_;
        CellMap::const_iterator inner_;
    };
    const_iterator begin() const { return const_iterator(blocks_.begin(), blocks_.end()); }
    const_iterator end() const { return const_iterator(blocks_.end(), blocks_.end()); }

    friend bool operator==(const CellStore& a, const CellStore& b);

private:
    static std::uint64_t block_of(const CellKey& key) {
        return (std::uint64_t{key.first >> kBlockShift} << 32) | (key.second >> kBlockShift);
    }
    CellMap& block_for_write(const CellKey& key) { return blocks_[block_of(key)].write(); }

    std::unordered_map<std::uint64_t, Shared<CellMap>> blocks_;
    std::size_t size_ = 0;
};
using RuleMap = std::unordered_map<Uuid, std::string, UuidHash>;
using ExtentMap = std::unordered_map<std::uint32_t, float>;

struct SheetState {
    // Fixed when the state is built; the loader derives it from the name
    // (version 5, OID namespace), and a renamed sheet keeps it.
    Uuid id;
    std::string name;
    // DataView: the rows come from a data source (a query, a source sheet or
    // embedded Parquet); every operation on the sheet is refused and saving
    // keeps it as stored.
    SheetKind kind = SheetKind::Grid;
    std::uint32_t rows = 0;
    std::uint32_t cols = 0;
    // Cell texts, last style patches and number-format codes by position.
    Shared<CellStore> cells;
    Shared<CellStore> styles;
    Shared<CellStore> formats;
    Shared<RuleMap> cond_rules;
    // Each merged range exactly as it was sent.
    Shared<std::vector<CellRange>> merges;
    Shared<ExtentMap> col_widths;
    Shared<ExtentMap> row_heights;
    std::uint32_t frozen_rows = 0;
    std::uint32_t frozen_cols = 0;
    std::optional<std::string> filter;
    std::optional<std::uint32_t> color;
    // The sheet's metadata record as one compact JSON text; none for a
    // DataView sheet.
    std::optional<std::string> meta;

    // A sheet a SheetInsert makes: 100000 x 256 for a grid, 1000 x 26 for a
    // DataView, everything else empty.
    static SheetState create(const Uuid& id, std::string name, SheetKind kind);

    bool data_view() const { return kind == SheetKind::DataView; }
    SheetState deep_copy() const;

    friend bool operator==(const SheetState&, const SheetState&) = default;
};

struct PaperEntry {
    std::string name;
    std::optional<std::string> folder;  // none at the top level
    // The name's version 5 UUID in the URL namespace.
    Uuid id;

    friend bool operator==(const PaperEntry&, const PaperEntry&) = default;
};

struct ResourceEntry {
    std::string name;
    std::string mime;
    // Never changed in place: ResourceSet replaces the whole content, so
    // copies of a document share it.
    std::shared_ptr<const std::string> bytes = std::make_shared<const std::string>();

    std::string_view content() const { return bytes ? std::string_view(*bytes) : std::string_view(); }
    friend bool operator==(const ResourceEntry& a, const ResourceEntry& b) {
        return a.name == b.name && a.mime == b.mime && a.content() == b.content();
    }
};

// An object lying on a sheet: the sheet's id and the object's JSON text.
struct SheetObjectEntry {
    Uuid sheet;
    std::string spec;

    friend bool operator==(const SheetObjectEntry&, const SheetObjectEntry&) = default;
};

using ObjectMap = std::unordered_map<Uuid, SheetObjectEntry, UuidHash>;

// The ids a session gave the sheets and Papers of the stored file when it
// last wrote it, by the names it wrote them under. A name of the file is
// otherwise taken for its own name-based id; a sheet or Paper renamed and
// saved keeps its first id in the session, and only this finds it again.
struct WrittenIds {
    std::vector<std::pair<std::string, Uuid>> sheets;
    std::vector<std::pair<std::string, Uuid>> papers;
};

struct DocState {
    std::vector<SheetState> sheets;
    std::vector<PaperEntry> papers;
    std::vector<ResourceEntry> resources;
    // Floating plots by `floating_plot_id`.
    Shared<ObjectMap> plots;
    // Pivot tables by id; empty when the state is built.
    Shared<ObjectMap> pivots;

    // The state of an opened project: its sheets, Papers, resources and
    // plots (collab-server/doc_state.cpp). Cannot fail.
    static DocState from_project(projectdef::Project project);
    // Brings `project`, just opened from the stored file, in line with
    // `state` (collab-server/rebuild.cpp): sheet names, contents, metadata,
    // plots, Papers (without their sources), resources and tab order. With
    // `written`, the ids the session gave the file's names when it wrote it.
    static void apply_to_project(DocState state, projectdef::Project& project,
                                 const WrittenIds* written = nullptr);
    // The ids and names of the sheets and Papers as a save writes them.
    WrittenIds written_ids() const;

    const SheetState* find_sheet(const Uuid& id) const;
    // A copy that shares no map and no resource content with this one.
    DocState deep_copy() const;

    friend bool operator==(const DocState&, const DocState&) = default;
};

}  // namespace collab
