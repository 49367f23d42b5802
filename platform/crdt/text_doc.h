// A shared text that several writers change at once and that always
// converges: one document holding one root text named "t", with local
// inserts and deletes, remote updates applied in any order, and the
// version-1 binary encodings of updates and state vectors that the
// collaboration clients exchange with the server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/result.h"

namespace crdt {

using Bytes = std::vector<std::uint8_t>;

// One struct's identity: the writer's client id and its clock, which counts
// UTF-16 code units of everything that writer ever inserted.
struct Id {
    std::uint64_t client = 0;
    std::uint64_t clock = 0;
    bool operator==(const Id&) const = default;
};

// Client id -> the number of clock units seen from it.
using StateVector = std::map<std::uint64_t, std::uint64_t>;

// The state vector's bytes: an unsigned LEB128 count, then each client id
// and its clock, both unsigned LEB128, the highest client first.
Bytes encode_state_vector(const StateVector& sv);
// None for bytes that are not exactly one state vector.
std::optional<StateVector> decode_state_vector(std::span<const std::uint8_t> bytes);

// The update that changes nothing: no structs, no deletions.
inline Bytes empty_update() { return Bytes{0, 0}; }

// A random 32-bit client id from the system's random source.
std::uint64_t random_client_id();

// UTF-8 and UTF-16 at the editor's boundary. Ill-formed UTF-8 becomes
// U+FFFD; a lone surrogate is written as U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::u16string_view text);
// The UTF-16 offset of the byte offset `byte` of `text`. An offset inside a
// UTF-8 sequence moves to that sequence's start, or (with `up`) past its
// end; an offset past the end is the end.
std::size_t utf16_offset_of(std::string_view text, std::size_t byte, bool up = false);

class TextDoc {
public:
    static constexpr std::string_view kRootName = "t";

    explicit TextDoc(std::uint64_t client_id = random_client_id());
    TextDoc(const TextDoc&) = delete;
    TextDoc& operator=(const TextDoc&) = delete;

    std::uint64_t client_id() const { return client_; }

    // Local edits of the root text, each one transaction whose encoded
    // update is returned (the empty update when nothing changed). Offsets
    // and lengths count UTF-16 units and are clamped to the text; an offset
    // inside a surrogate pair moves before it, a deletion's end inside one
    // moves past it.
    Bytes insert(std::size_t at, std::u16string_view text);
    Bytes remove(std::size_t at, std::size_t count);
    // Deletes `count` units at `at`, then inserts `text` there, in one
    // transaction.
    Bytes replace(std::size_t at, std::size_t count, std::u16string_view text);
    // The same with byte offsets into the text's UTF-8 form, never splitting
    // a UTF-8 sequence.
    Bytes replace_utf8(std::size_t byte_at, std::size_t byte_count, std::string_view text);

    // Decodes and applies a remote update in one transaction. Structs whose
    // dependencies are missing wait and are applied once these arrive; an
    // update applied twice changes nothing. "apply_update: …" for bytes
    // that are not an update this document can hold; nothing is applied
    // from such bytes.
    platform::Result<void> apply_update(std::span<const std::uint8_t> update);

    StateVector state_vector() const;
    Bytes encode_state_vector() const { return crdt::encode_state_vector(state_vector()); }
    // Everything this document holds that a holder of `sv` lacks, with the
    // whole delete set; bytes that are not a state vector count as the
    // empty one, so the answer is then the whole document.
    Bytes encode_state_as_update(std::span<const std::uint8_t> sv = {}) const;
    Bytes encode_state_as_update(const StateVector& sv) const;

    std::u16string text16() const;
    std::string text() const { return utf16_to_utf8(text16()); }
    std::size_t size16() const;
    // Structs or deletions received before what they depend on.
    bool has_pending() const { return !pending_.empty() || !pending_ds_.empty(); }

private:
    enum class Kind : std::uint8_t { Gc, String, Deleted };
    struct Item {
        Id id;
        std::uint64_t length = 0;
        std::optional<Id> origin;
        std::optional<Id> right_origin;
        Item* left = nullptr;
        Item* right = nullptr;
        int root = -1;
        Kind kind = Kind::Gc;
        bool deleted = false;
        std::u16string str;
        Id last_id() const { return Id{id.client, id.clock + length - 1}; }
    };
    struct Root {
        std::string name;
        Item* start = nullptr;
        std::size_t length = 0;
    };
    // A struct as read from an update, before it is integrated.
    struct Ref {
        Id id;
        std::uint64_t length = 0;
        Kind kind = Kind::Gc;
        std::optional<Id> origin;
        std::optional<Id> right_origin;
        std::optional<std::string> parent_name;
        std::optional<Id> parent_id;
        std::u16string str;
        // Found by `missing`.
        Item* left = nullptr;
        Item* right = nullptr;
        int root = -1;
    };
    struct RefRun {
        std::vector<Ref> refs;
        std::size_t i = 0;
    };
    using DeleteSet = std::map<std::uint64_t, std::vector<std::pair<std::uint64_t, std::uint64_t>>>;
    struct Marker {
        Item* item = nullptr;
        std::size_t index = 0;
    };

    std::uint64_t state_of(std::uint64_t client) const;
    std::size_t find_index(const std::vector<Item*>& structs, std::uint64_t clock) const;
    Item* find(const Id& id) const;
    Item* split(Item* left, std::uint64_t diff);
    Item* clean_start(const Id& id);
    Item* clean_end(const Id& id);
    Item* new_item();
    void add_struct(Item* item);
    int root_index(const std::string& name);

    std::optional<std::uint64_t> missing(Ref& ref);
    void integrate(Ref& ref, std::uint64_t offset);
    void integrate_item(Item* item);
    void integrate_structs(std::map<std::uint64_t, RefRun>& runs);
    void apply_delete_set(const DeleteSet& ds, DeleteSet& unapplied);
    void delete_item(Item* item, DeleteSet* record);

    std::size_t find_position(std::size_t index, Item*& left, Item*& right);
    void local_remove(std::size_t at, std::size_t count, DeleteSet& record);
    void local_insert(std::size_t at, std::u16string_view text);
    Bytes transaction_update(const StateVector& before, DeleteSet& deleted) const;

    void write_structs(Bytes& out, std::uint64_t client, std::uint64_t clock) const;
    template <class Struct, class Parent>
    static void write_struct(Bytes& out, const Struct& s, std::uint64_t offset, Parent parent);
    void write_item(Bytes& out, const Item& item, std::uint64_t offset) const;
    void write_ref(Bytes& out, const Ref& ref, std::uint64_t offset) const;
    void check_against_document(const std::map<std::uint64_t, RefRun>& runs, const DeleteSet& ds) const;

    std::uint64_t client_;
    std::deque<Item> pool_;
    std::unordered_map<std::uint64_t, std::vector<Item*>> clients_;
    std::vector<Root> roots_;
    std::map<std::uint64_t, std::vector<Ref>> pending_;
    DeleteSet pending_ds_;
    Marker marker_;
};

}  // namespace crdt
