/*
 * Holds a replicated text as items in a doubly linked list for reading order and, per client, in a
 * clock-ordered array for lookup by id. Both point at the same items, so a split or an insertion
 * has to update the two together. A remote update is parsed into temporary runs and checked before
 * the document changes; then its structs are integrated, then its deletions, and whatever lacks a
 * dependency waits for a later update. A local edit finds its place by text offset, changes the
 * list directly and returns the difference from the earlier state vector as an update in the same
 * byte format.
 */
#include "platform/crdt/text_doc.h"

#include <algorithm>
#include <random>
#include <unordered_set>

namespace crdt {

namespace {

// Clocks and lengths beyond 2^53 cannot come from a JavaScript writer and
// would overflow our sums.
constexpr std::uint64_t kMaxClock = std::uint64_t{1} << 53;

// The content kinds of the struct info byte's low five bits.
constexpr std::uint8_t kRefGc = 0;
constexpr std::uint8_t kRefDeleted = 1;
constexpr std::uint8_t kRefString = 4;
// A skip covers a range of clocks without saying what is in it: the reader moves its clock on and
// keeps no struct.
constexpr std::uint8_t kRefSkip = 10;
// The top three bits are flags over the kind, so a string that has an origin but no right origin
// starts with 0x84.
constexpr std::uint8_t kHasOrigin = 0x80;
constexpr std::uint8_t kHasRightOrigin = 0x40;
constexpr std::uint8_t kHasParentSub = 0x20;

// Thrown by the reader and by id lookups; decode_state_vector turns it into nullopt and
// apply_update into an error result.
struct Malformed {
    std::string what;
};

// Seven bits per byte, lowest first, with the high bit set while more follow. 300 is written as
// 0xAC 0x02, and zero as a single 0 byte.
void write_uint(Bytes& out, std::uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(v));
}

// The length prefix counts UTF-8 bytes, whereas clocks and item lengths count UTF-16 units: "é"
// has prefix 2 but length 1.
void write_string(Bytes& out, std::u16string_view s) {
    const std::string utf8 = utf16_to_utf8(s);
    write_uint(out, utf8.size());
    out.insert(out.end(), utf8.begin(), utf8.end());
}

void write_id(Bytes& out, const Id& id) {
    write_uint(out, id.client);
    write_uint(out, id.clock);
}

// A cursor over bytes it does not own; the views handed out by utf8() point into that input and
// live only as long as it does. Each read checks the remaining bytes first, so pos_ stays within
// the input.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool done() const { return pos_ == bytes_.size(); }
    std::uint8_t byte() {
        if (pos_ >= bytes_.size()) throw Malformed{"unexpected end of the update"};
        return bytes_[pos_++];
    }
    std::uint64_t uint() {
        std::uint64_t v = 0;
        for (int shift = 0;; shift += 7) {
            const std::uint8_t b = byte();
            // The tenth byte sits at shift 63 and has room for one bit, so a larger value there is
            // refused. An eleventh byte is refused before its shift of 70 could be carried out,
            // which would be undefined.
            if (shift > 63 || (shift == 63 && (b & 0x7f) > 1)) throw Malformed{"a number longer than 64 bits"};
            v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) return v;
        }
    }
    std::uint64_t clock() {
        const std::uint64_t v = uint();
        // Exactly 2^53 still passes. With both operands bounded like this, the sum of a clock and
        // a length stays far below 64 bits, so callers can add first and compare afterwards.
        if (v > kMaxClock) throw Malformed{"a clock beyond 2^53"};
        return v;
    }
    std::string_view utf8() {
        const std::uint64_t n = uint();
        // Compared with what is left instead of adding n to pos_, because that sum could wrap for
        // a huge n.
        if (n > bytes_.size() - pos_) throw Malformed{"unexpected end of the update"};
        std::string_view s(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
        pos_ += n;
        return s;
    }
    Id id() {
        Id out;
        // Client ids may use all 64 bits; only the clock is held to the 2^53 limit.
        out.client = uint();
        out.clock = clock();
        return out;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

// Strict check made before a name or string is accepted, so that utf8_to_utf16 has nothing to
// replace by U+FFFD and the unit count matches the text that was sent.
bool utf8_well_formed(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t n;
        char32_t cp;
        // n counts the continuation bytes. 0xc0 and 0xc1 could only begin overlong forms, and 0xf5
        // upwards would lie past U+10FFFF, so none of them is accepted as a lead byte.
        if (c >= 0xc2 && c <= 0xdf) n = 1, cp = c & 0x1f;
        else if (c >= 0xe0 && c <= 0xef) n = 2, cp = c & 0x0f;
        else if (c >= 0xf0 && c <= 0xf4) n = 3, cp = c & 0x07;
        else return false;
        if (s.size() - i <= n) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3f);
        }
        // Catches what the lead byte alone does not show: overlong three- and four-byte forms,
        // values past U+10FFFF and encoded surrogates.
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10ffff)) || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += n + 1;
    }
    return true;
}

bool is_high(char16_t c) { return c >= 0xd800 && c <= 0xdbff; }
bool is_low(char16_t c) { return c >= 0xdc00 && c <= 0xdfff; }

// Ranges are (start, length) pairs, and those that touch or overlap become one. {5,2}, {0,3},
// {3,1} sort to 0, 3, 5; the first two join as {0,4}, and since 4 < 5 the last stays {5,2}. The
// max keeps a long range whole when a shorter one lies inside it.
void sort_and_merge(std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges) {
    std::sort(ranges.begin(), ranges.end());
    // j is the last finished range. It stays below i until the moment a range is stored, so no
    // unread range is overwritten.
    std::size_t j = 0;
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        auto& left = ranges[j];
        const auto& right = ranges[i];
        if (left.first + left.second >= right.first)
            left.second = std::max(left.second, right.first + right.second - left.first);
        else
            ranges[++j] = right;
    }
    // Without the guard an empty list would grow to one range of zeros.
    if (!ranges.empty()) ranges.resize(j + 1);
}

}  // namespace

// ---- encodings and text helpers ---------------------------------------------

Bytes encode_state_vector(const StateVector& sv) {
    Bytes out;
    write_uint(out, sv.size());
    // Clients go out in reverse map order, as in the updates written below, so equal state vectors
    // give equal bytes.
    for (auto it = sv.rbegin(); it != sv.rend(); ++it) {
        write_uint(out, it->first);
        write_uint(out, it->second);
    }
    return out;
}

std::optional<StateVector> decode_state_vector(std::span<const std::uint8_t> bytes) {
    try {
        Reader r(bytes);
        StateVector sv;
        // A huge count cannot keep the loop running: each entry takes at least two bytes, and the
        // reader throws once the input ends. If a client is listed twice, the later clock wins.
        const std::uint64_t n = r.uint();
        for (std::uint64_t i = 0; i < n; ++i) {
            // Read in a statement of its own because an assignment evaluates its right side first;
            // with both reads in one line the clock would be taken before the client.
            const std::uint64_t client = r.uint();
            sv[client] = r.clock();
        }
        // Leftover bytes make the whole vector invalid instead of being ignored.
        if (!r.done()) return std::nullopt;
        return sv;
    } catch (const Malformed&) {
        return std::nullopt;
    }
}

std::uint64_t random_client_id() {
    std::random_device rd;
    // Ids are kept to 32 bits. Client and clock together identify a unit of text, so two live
    // documents must not share an id, and here that rests on chance alone.
    return static_cast<std::uint32_t>(rd());
}

// Does not fail: a byte that starts no well-formed sequence becomes one U+FFFD and the scan moves
// on by that single byte. A three-byte character cut after two bytes therefore gives two
// replacements. utf16_offset_of has to step in the same way.
std::u16string utf8_to_utf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        char32_t cp = 0xfffd;
        std::size_t n = 1;
        if (c < 0x80) {
            cp = c;
        } else {
            std::size_t extra = 0;
            char32_t v = 0;
            if (c >= 0xc2 && c <= 0xdf) extra = 1, v = c & 0x1f;
            else if (c >= 0xe0 && c <= 0xef) extra = 2, v = c & 0x0f;
            else if (c >= 0xf0 && c <= 0xf4) extra = 3, v = c & 0x07;
            // extra is still 0 for an invalid lead byte, and the size test makes sure the
            // continuation bytes exist before the loop reads them.
            bool ok = extra > 0 && s.size() - i > extra;
            for (std::size_t k = 1; ok && k <= extra; ++k) {
                const auto d = static_cast<unsigned char>(s[i + k]);
                if ((d & 0xc0) != 0x80) ok = false;
                else v = (v << 6) | (d & 0x3f);
            }
            if (ok && !((extra == 2 && v < 0x800) || (extra == 3 && (v < 0x10000 || v > 0x10ffff)) ||
                        (v >= 0xd800 && v <= 0xdfff))) {
                cp = v;
                n = extra + 1;
            }
        }
        // Beyond the 16-bit range a character takes two units: U+1F600 minus 0x10000 is 0xF600,
        // whose upper part 0x3D gives 0xD83D and whose lower ten bits 0x200 give 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xd800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xdc00 + (cp & 0x3ff)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += n;
    }
    return out;
}

// Surrogates without their partner become U+FFFD, so the output is well-formed UTF-8 whatever the
// input holds.
std::string utf16_to_utf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (is_high(s[i]) && i + 1 < s.size() && is_low(s[i + 1])) {
            // 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of i skips
            // the low half, which is used up here.
            cp = 0x10000 + ((cp - 0xd800) << 10) + (s[i + 1] - 0xdc00);
            ++i;
        } else if (is_high(s[i]) || is_low(s[i])) {
            cp = 0xfffd;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
        } else {
            out.push_back(static_cast<char>(0xf0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
        }
    }
    return out;
}

// Walks whole characters and adds up their UTF-16 units until the byte is reached. A byte inside a
// character gives the character's start, or its end when `up` is set: in "aé😀z" byte 5 lies in the
// emoji and gives 2 or 4. A byte past the end gives the total length.
std::size_t utf16_offset_of(std::string_view s, std::size_t byte, bool up) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 1;
        std::size_t u = 1;
        if (c >= 0xc2 && c <= 0xdf) n = 2;
        else if (c >= 0xe0 && c <= 0xef) n = 3;
        else if (c >= 0xf0 && c <= 0xf4) n = 4, u = 2;
        // A sequence that is cut short or ill-formed reads as one byte, as
        // its U+FFFD does.
        if (n > 1) {
            bool ok = s.size() - i >= n;
            for (std::size_t k = 1; ok && k < n; ++k)
                if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) ok = false;
            // Converting the slice also detects overlong forms and encoded surrogates: those turn
            // into one U+FFFD per byte, so the unit count differs from u and the scan falls back
            // to a single byte.
            if (!ok || utf8_to_utf16(s.substr(i, n)).size() != u) n = 1, u = 1;
        }
        if (byte <= i) return units;
        if (byte < i + n) return up ? units + u : units;
        units += u;
        i += n;
    }
    return units;
}

// ---- the struct store -----------------------------------------------------

TextDoc::TextDoc(std::uint64_t client_id) : client_(client_id) { roots_.push_back(Root{std::string(kRootName)}); }

// The next clock expected from this client, 0 if nothing of it is held. The last struct is enough
// because the array is in clock order without gaps.
std::uint64_t TextDoc::state_of(std::uint64_t client) const {
    auto it = clients_.find(client);
    if (it == clients_.end() || it->second.empty()) return 0;
    const Item* last = it->second.back();
    return last->id.clock + last->length;
}

StateVector TextDoc::state_vector() const {
    StateVector sv;
    // A client can have an empty array, since add_struct creates the entry before it checks the
    // clock; back() must not be called on such a one.
    for (const auto& [client, structs] : clients_)
        if (!structs.empty()) sv[client] = structs.back()->id.clock + structs.back()->length;
    return sv;
}

// Binary search for the struct whose range [clock, clock + length) contains the given clock, which
// need not be its first one. It depends on the array being sorted and free of overlaps.
std::size_t TextDoc::find_index(const std::vector<Item*>& structs, std::uint64_t clock) const {
    std::size_t lo = 0;
    std::size_t hi = structs.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        const Item* s = structs[mid];
        if (clock < s->id.clock) hi = mid;
        else if (clock >= s->id.clock + s->length) lo = mid + 1;
        else return mid;
    }
    throw Malformed{"a reference to a struct this document does not hold"};
}

// Returns the item that contains the id, perhaps in its middle. Callers that need a boundary there
// go through clean_start or clean_end.
TextDoc::Item* TextDoc::find(const Id& id) const {
    auto it = clients_.find(id.client);
    if (it == clients_.end()) throw Malformed{"a reference to a client this document does not know"};
    return it->second[find_index(it->second, id.clock)];
}

// The pool owns all items, deleted ones included, and nothing here takes one out. Links, client
// arrays and the marker are raw pointers, so the pool must be a container that does not move its
// elements when it grows.
TextDoc::Item* TextDoc::new_item() { return &pool_.emplace_back(); }

// Appends only at the client's exact state, which keeps each array free of gaps. split is the
// other place that adds to an array, and it only divides a range already covered.
void TextDoc::add_struct(Item* item) {
    auto& structs = clients_[item->id.client];
    if (state_of(item->id.client) != item->id.clock) throw Malformed{"a struct out of order"};
    structs.push_back(item);
}

// A name seen for the first time gets its own list, so text under another root is kept and can be
// encoded again. The caller gets an index, which stays valid when roots_ grows; a Root reference
// held across this call might not.
int TextDoc::root_index(const std::string& name) {
    for (std::size_t i = 0; i < roots_.size(); ++i)
        if (roots_[i].name == name) return static_cast<int>(i);
    roots_.push_back(Root{name});
    return static_cast<int>(roots_.size() - 1);
}

// Splits `left` after `diff` units; the right part takes the rest, with the
// left part's last unit as its origin. Splitting between the halves of a
// surrogate pair turns both halves into U+FFFD, as every writer of this
// encoding does, so no document ever holds half a character.
TextDoc::Item* TextDoc::split(Item* left, std::uint64_t diff) {
    // diff must lie strictly between 0 and the length. An item at clock 10 with 5 units split at 2
    // leaves 10..11 in `left` and makes 12..14 with origin 11. `left` stays the same object, so
    // pointers to it now mean the first part.
    Item* right = new_item();
    right->id = Id{left->id.client, left->id.clock + diff};
    right->length = left->length - diff;
    right->origin = Id{left->id.client, left->id.clock + diff - 1};
    right->right_origin = left->right_origin;
    right->root = left->root;
    right->kind = left->kind;
    right->deleted = left->deleted;
    if (left->kind == Kind::String) {
        right->str = left->str.substr(diff);
        left->str.resize(diff);
        // Each half is replaced by one unit, so lengths and clocks stay as they were.
        if (!left->str.empty() && is_high(left->str.back())) {
            left->str.back() = u'\xfffd';
            right->str.front() = u'\xfffd';
        }
    }
    left->length = diff;
    right->left = left;
    right->right = left->right;
    left->right = right;
    if (right->right) right->right->left = right;
    auto& structs = clients_[left->id.client];
    const std::size_t at = find_index(structs, left->id.clock);
    // Entries after `at` move up by one. apply_delete_set holds an index into this same array
    // while it splits and counts on exactly this shift.
    structs.insert(structs.begin() + static_cast<std::ptrdiff_t>(at + 1), right);
    return right;
}

TextDoc::Item* TextDoc::clean_start(const Id& id) {
    Item* s = find(id);
    if (s->id.clock < id.clock && s->kind != Kind::Gc) return split(s, id.clock - s->id.clock);
    return s;
}

// The mirror case, an item that ends exactly at id: for 10..14 and clock 12 the split comes after
// three units and `s`, now 10..12, is returned.
TextDoc::Item* TextDoc::clean_end(const Id& id) {
    Item* s = find(id);
    if (id.clock != s->id.clock + s->length - 1 && s->kind != Kind::Gc) split(s, id.clock - s->id.clock + 1);
    return s;
}

// ---- integration ------------------------------------------------------------

// The client whose struct `ref` still waits for, or none once its
// neighbours are found (and split out) and its parent is known.
std::optional<std::uint64_t> TextDoc::missing(Ref& ref) {
    // References to the struct's own client are left out: the parser has made sure they point to
    // earlier clocks, and integrate_structs calls this only when everything before the struct is
    // held.
    if (ref.origin && ref.origin->client != ref.id.client && ref.origin->clock >= state_of(ref.origin->client))
        return ref.origin->client;
    if (ref.right_origin && ref.right_origin->client != ref.id.client &&
        ref.right_origin->clock >= state_of(ref.right_origin->client))
        return ref.right_origin->client;
    if (ref.parent_id && ref.parent_id->client != ref.id.client &&
        ref.parent_id->clock >= state_of(ref.parent_id->client))
        return ref.parent_id->client;
    // A Gc struct takes no place in the text, so there are no neighbours to look up.
    if (ref.kind == Kind::Gc) return std::nullopt;
    ref.left = nullptr;
    ref.right = nullptr;
    // From here on the document may change, because finding a neighbour can split it. That is why
    // all three dependencies are tested first.
    if (ref.origin) {
        ref.left = clean_end(*ref.origin);
        ref.origin = ref.left->last_id();
    }
    if (ref.right_origin) {
        ref.right = clean_start(*ref.right_origin);
        ref.right_origin = ref.right->id;
    }
    ref.root = -1;
    // Next to a collected struct there is no list to join. Root -1 tells integrate to turn this
    // one into a Gc struct too.
    if ((ref.left && ref.left->kind == Kind::Gc) || (ref.right && ref.right->kind == Kind::Gc)) {
        ref.root = -1;
    } else if (ref.parent_name) {
        ref.root = root_index(*ref.parent_name);
    } else if (ref.parent_id) {
        // Only types can be parents, and this document holds no nested
        // types: such an item is collected at once.
        ref.root = -1;
    } else if (ref.left) {
        // A struct with an origin carries no parent in the encoding, so it inherits the root of
        // the neighbour it names.
        ref.root = ref.left->root;
    } else if (ref.right) {
        ref.root = ref.right->root;
    }
    return std::nullopt;
}

// `offset` is the number of leading units already held. For a struct at clock 10 with 5 units and
// a state of 12 it is 2: the item starts at 12 with 3 units, and its origin becomes clock 11.
// Clock, origin, text and length all have to move together.
void TextDoc::integrate(Ref& ref, std::uint64_t offset) {
    Item* item = new_item();
    item->id = ref.id;
    item->length = ref.length;
    item->kind = ref.kind;
    item->str = std::move(ref.str);
    if (ref.kind == Kind::Gc) {
        item->id.clock += offset;
        item->length -= offset;
        item->deleted = true;
        add_struct(item);
        return;
    }
    item->origin = ref.origin;
    item->right_origin = ref.right_origin;
    item->left = ref.left;
    item->right = ref.right;
    item->root = ref.root;
    if (offset > 0) {
        item->id.clock += offset;
        item->left = clean_end(Id{item->id.client, item->id.clock - 1});
        item->origin = item->left->last_id();
        if (item->kind == Kind::String) item->str.erase(0, offset);
        item->length -= offset;
    }
    // The clocks are still recorded though the content is dropped; otherwise the client's state
    // would stop here and its later structs would wait for good.
    if (item->root < 0) {
        item->kind = Kind::Gc;
        item->deleted = true;
        item->str.clear();
        item->left = item->right = nullptr;
        item->origin = item->right_origin = std::nullopt;
        add_struct(item);
        return;
    }
    // Deleted content is linked into the list like text, because other items may name it as
    // origin, but it adds nothing to the root's length.
    if (item->kind == Kind::Deleted) item->deleted = true;
    integrate_item(item);
}

// Places `item` between its neighbours: among the items that were inserted
// concurrently at the same place, the order follows their origins and then
// their client ids, so every replica ends with the same sequence.
void TextDoc::integrate_item(Item* item) {
    Root& root = roots_[static_cast<std::size_t>(item->root)];
    if ((!item->left && (!item->right || item->right->left != nullptr)) ||
        (item->left && item->left->right != item->right)) {
        // The scan is needed only if something already stands between the two neighbours. It runs
        // from just after the left one to the right one, and `left` moves on past the items that
        // must come first.
        Item* left = item->left;
        Item* o = left ? left->right : root.start;
        // before_origin collects all items passed so far; conflicting holds only those passed
        // since `left` last moved, whose order against the new item is still open.
        std::unordered_set<Item*> conflicting;
        std::unordered_set<Item*> before_origin;
        while (o && o != item->right) {
            before_origin.insert(o);
            conflicting.insert(o);
            if (item->origin == o->origin) {
                // Same origin, so the smaller client id goes first. If clients 1 and 2 both type
                // into an empty text, item 2 arriving second passes item 1, and item 1 arriving
                // second stops before item 2: both replicas get 1, 2.
                if (o->id.client < item->id.client) {
                    left = o;
                    conflicting.clear();
                } else if (item->right_origin == o->right_origin) {
                    break;
                }
            } else if (o->origin && before_origin.count(find(*o->origin))) {
                // `o` was typed after an item already passed. If that item is settled to the left,
                // `o` belongs with it and is passed too; if it is still open, `o` stays open as
                // well. find is used because the origin may by now lie in a split-off part.
                if (!conflicting.count(find(*o->origin))) {
                    left = o;
                    conflicting.clear();
                }
            } else {
                // The origin of `o` lies before the scanned stretch, so the group of concurrent
                // insertions ends here.
                break;
            }
            o = o->right;
        }
        item->left = left;
    }
    if (item->left) {
        // Read again from the list: `left` may have moved, and the right neighbour named by the
        // struct was only the limit of the scan.
        item->right = item->left->right;
        item->left->right = item;
    } else {
        item->right = root.start;
        root.start = item;
    }
    if (item->right) item->right->left = item;
    // The length counts visible units only, which is what size16 returns and text offsets refer
    // to.
    if (!item->deleted && item->kind == Kind::String) root.length += item->length;
    add_struct(item);
}

// Integrates every run of structs, each client's in clock order, following
// a struct's missing dependency into the run that holds it. What cannot be
// applied yet stays in `pending_` with the rest of its client's run.
void TextDoc::integrate_structs(std::map<std::uint64_t, RefRun>& runs) {
    std::vector<std::uint64_t> ids;
    for (const auto& [client, run] : runs) ids.push_back(client);  // ascending
    if (ids.empty()) return;
    // Picks the highest client id that still has unread structs and drops exhausted clients from
    // the end of ids.
    auto next_target = [&]() -> RefRun* {
        while (!ids.empty()) {
            auto it = runs.find(ids.back());
            if (it != runs.end() && it->second.i < it->second.refs.size()) return &it->second;
            ids.pop_back();
        }
        return nullptr;
    };
    RefRun* current = next_target();
    if (!current) return;
    // The stack holds structs set aside while the struct they depend on is fetched from another
    // run.
    std::vector<Ref*> stack;
    std::map<std::uint64_t, std::uint64_t> state;
    std::map<std::uint64_t, std::vector<Ref>> rest;
    auto add_stack_to_rest = [&] {
        // Each client on the stack waits from its earliest struct there on.
        std::map<std::uint64_t, std::size_t> from;
        for (Ref* ref : stack) {
            const std::uint64_t client = ref->id.client;
            const RefRun& run = runs.at(client);
            // Pointer arithmetic gives the index, so the refs vectors must not grow or be
            // reallocated while the stack or `head` points into them.
            const auto index = static_cast<std::size_t>(ref - run.refs.data());
            auto [f, fresh] = from.emplace(client, index);
            if (!fresh) f->second = std::min(f->second, index);
        }
        for (const auto& [client, index] : from) {
            auto it = runs.find(client);
            auto& r = rest[client];
            // Later structs of the client go along, since none of them can be added before the
            // earlier clocks are there.
            for (std::size_t k = index; k < it->second.refs.size(); ++k) r.push_back(std::move(it->second.refs[k]));
            runs.erase(it);
            ids.erase(std::remove(ids.begin(), ids.end(), client), ids.end());
        }
        stack.clear();
    };
    Ref* head = &current->refs[current->i++];
    // `runs` entries are erased only through add_stack_to_rest, after which
    // `current` may be gone: it is looked up again.
    while (true) {
        const std::uint64_t client = head->id.client;
        auto st = state.find(client);
        if (st == state.end()) st = state.emplace(client, state_of(client)).first;
        const std::uint64_t local = st->second;
        bool erased = false;
        // Clocks are missing between what is held and this struct, and its own run, sorted by
        // clock, cannot supply them.
        if (local < head->id.clock) {
            stack.push_back(head);
            add_stack_to_rest();
            erased = true;
        } else if (auto m = missing(*head)) {
            stack.push_back(head);
            auto it = runs.find(*m);
            // The client waited for has nothing more to offer in this update. Since i only moves
            // forward, structs that wait for each other end up here as well instead of looping.
            if (it == runs.end() || it->second.i == it->second.refs.size()) {
                add_stack_to_rest();
                erased = true;
            } else {
                // Follow the dependency first; the waiting struct is popped from the stack later
                // and examined again, as one step may not be enough.
                head = &it->second.refs[it->second.i++];
                continue;
            }
        } else {
            // Units that were held before are cut off by the offset; a struct held in full is
            // passed over.
            const std::uint64_t offset = local - head->id.clock;
            if (offset < head->length) {
                integrate(*head, offset);
                st->second = head->id.clock + head->length;
            }
        }
        // The run behind `current` may just have been erased. The stack is empty at this point, so
        // the next struct comes from next_target.
        if (erased) current = nullptr;
        if (!stack.empty()) {
            head = stack.back();
            stack.pop_back();
        } else if (current && current->i < current->refs.size()) {
            head = &current->refs[current->i++];
        } else {
            current = next_target();
            if (!current) break;
            head = &current->refs[current->i++];
        }
    }
    for (auto& [client, refs] : rest) {
        auto& p = pending_[client];
        for (auto& r : refs) p.push_back(std::move(r));
    }
}

// The item stays in the list with its ids, so later insertions can still name it as their origin.
// Deleting twice has no further effect. `record` collects the range for an outgoing update and is
// null for deletions that came from outside.
void TextDoc::delete_item(Item* item, DeleteSet* record) {
    if (item->deleted) return;
    item->deleted = true;
    // Has to run before the kind changes below, as only visible text was counted in the length.
    if (item->kind == Kind::String && item->root >= 0) roots_[static_cast<std::size_t>(item->root)].length -= item->length;
    // The content of a deleted item is dropped; its length stays.
    item->kind = Kind::Deleted;
    item->str.clear();
    item->str.shrink_to_fit();
    if (record) (*record)[item->id.client].emplace_back(item->id.clock, item->length);
}

// Applies the part of each range that lies below the client's state and passes the rest on in
// `unapplied`. With state 10, a range of 5 from clock 8 deletes 8..9 now and leaves {10, 3}
// waiting.
void TextDoc::apply_delete_set(const DeleteSet& ds, DeleteSet& unapplied) {
    for (const auto& [client, ranges] : ds) {
        const std::uint64_t state = state_of(client);
        for (const auto& [clock, len] : ranges) {
            const std::uint64_t end = clock + len;
            if (clock >= state) {
                unapplied[client].emplace_back(clock, len);
                continue;
            }
            if (state < end) unapplied[client].emplace_back(state, end - state);
            auto& structs = clients_[client];
            std::size_t index = find_index(structs, clock);
            Item* s = structs[index];
            // Units before the range must survive, so the item is split and the index moves on to
            // its right part. A deleted item needs no split, as nothing in it would change.
            if (!s->deleted && s->id.clock < clock) {
                split(s, clock - s->id.clock);
                index++;
            }
            while (index < structs.size()) {
                s = structs[index++];
                if (s->id.clock >= end) break;
                if (!s->deleted) {
                    // `s` keeps the part inside the range. The part split off lands at index,
                    // starts at `end` and so stops the loop in the next round.
                    if (end < s->id.clock + s->length) split(s, end - s->id.clock);
                    delete_item(s, nullptr);
                }
            }
        }
    }
}

// Everything the integration will look up, checked before anything
// changes: a reference to a clock below its client's state, and each
// deletion below it, must name a struct this document holds. Each client's
// structs run without a gap from clock 0 (add_struct keeps them so), so
// that holds once the client's first struct is at clock 0; a reference at
// or past the state waits instead. An update refused here leaves the
// document, its pending structs and deletions as they were, and the
// integration that follows cannot fail half way.
void TextDoc::check_against_document(const std::map<std::uint64_t, RefRun>& runs, const DeleteSet& ds) const {
    // A client not held at all passes, because its state is 0 and a reference to it simply waits.
    auto held = [this](std::uint64_t client) {
        auto it = clients_.find(client);
        if (it != clients_.end() && !it->second.empty() && it->second.front()->id.clock != 0)
            throw Malformed{"a reference into a gap of client " + std::to_string(client)};
    };
    auto check_refs = [&](const std::vector<Ref>& refs) {
        for (const Ref& ref : refs)
            for (const auto* dep : {&ref.origin, &ref.right_origin, &ref.parent_id})
                if (*dep) held((*dep)->client);
    };
    for (const auto& [client, run] : runs) check_refs(run.refs);
    // What waits from earlier updates is tried again together with this one, so it could make the
    // integration fail just as well.
    for (const auto& [client, refs] : pending_) check_refs(refs);
    for (const DeleteSet* set : {&ds, &pending_ds_})
        for (const auto& [client, ranges] : *set) held(client);
}

// Reads and checks everything into local variables first and touches the document only in the
// second half. Success does not mean that all of it is visible: structs and deletions may have
// gone into the waiting sets.
platform::Result<void> TextDoc::apply_update(std::span<const std::uint8_t> update) {
    std::map<std::uint64_t, RefRun> runs;
    DeleteSet ds;
    try {
        Reader r(update);
        const std::uint64_t clients = r.uint();
        for (std::uint64_t c = 0; c < clients; ++c) {
            const std::uint64_t count = r.uint();
            const std::uint64_t client = r.uint();
            std::uint64_t clock = r.clock();
            // A client may appear in several sections, and their structs are collected in one run.
            // Only a section's first clock is sent; the others follow from adding up the lengths.
            auto& refs = runs[client].refs;
            for (std::uint64_t k = 0; k < count; ++k) {
                const std::uint8_t info = r.byte();
                const std::uint8_t ref = info & 0x1f;
                Ref s;
                s.id = Id{client, clock};
                if (ref == kRefGc || ref == kRefSkip) {
                    s.kind = Kind::Gc;
                    s.length = r.clock();
                    if (s.length == 0) throw Malformed{"a struct of length 0"};
                    clock += s.length;
                    if (clock > kMaxClock) throw Malformed{"a clock beyond 2^53"};
                    // Both kinds carry a length alone and advance the clock, but a skip leaves a
                    // gap in the run. After a string of 3 units at clock 0 and a skip of 4, the
                    // next struct is at clock 7.
                    if (ref == kRefGc) refs.push_back(std::move(s));
                    continue;
                }
                if (info & kHasOrigin) s.origin = r.id();
                if (info & kHasRightOrigin) s.right_origin = r.id();
                // The parent is present only if neither origin is, since otherwise it follows from
                // the neighbours. Reading it in the wrong case would shift all bytes after it.
                if (!(info & (kHasOrigin | kHasRightOrigin))) {
                    if (r.uint() == 1) {
                        const std::string_view name = r.utf8();
                        if (!utf8_well_formed(name)) throw Malformed{"a root name that is not UTF-8"};
                        s.parent_name = std::string(name);
                    } else {
                        s.parent_id = r.id();
                    }
                    if (info & kHasParentSub) throw Malformed{"a map entry, which a text does not hold"};
                }
                if (ref == kRefDeleted) {
                    s.kind = Kind::Deleted;
                    s.length = r.clock();
                } else if (ref == kRefString) {
                    const std::string_view text = r.utf8();
                    if (!utf8_well_formed(text)) throw Malformed{"a string that is not UTF-8"};
                    s.kind = Kind::String;
                    s.str = utf8_to_utf16(text);
                    // Clocks advance by UTF-16 units, so one emoji uses up two.
                    s.length = s.str.size();
                } else {
                    throw Malformed{"content of kind " + std::to_string(ref) + ", which a text does not hold"};
                }
                if (s.length == 0) throw Malformed{"a struct of length 0"};
                // A writer's own earlier structs are the only ones it can
                // name without them being missing.
                for (const auto* dep : {&s.origin, &s.right_origin, &s.parent_id})
                    if (*dep && (*dep)->client == client && (*dep)->clock >= clock)
                        throw Malformed{"a struct that depends on a later one of its own client"};
                clock += s.length;
                if (clock > kMaxClock) throw Malformed{"a clock beyond 2^53"};
                refs.push_back(std::move(s));
            }
        }
        const std::uint64_t ds_clients = r.uint();
        for (std::uint64_t c = 0; c < ds_clients; ++c) {
            const std::uint64_t client = r.uint();
            const std::uint64_t n = r.uint();
            for (std::uint64_t k = 0; k < n; ++k) {
                const std::uint64_t clock = r.clock();
                const std::uint64_t len = r.clock();
                if (len == 0) continue;
                if (clock + len > kMaxClock) throw Malformed{"a deletion beyond 2^53"};
                ds[client].emplace_back(clock, len);
            }
        }
        // Extra bytes mean the update was misread or damaged, so it is refused as a whole.
        if (!r.done()) throw Malformed{"bytes after the delete set"};
        check_against_document(runs, ds);
    } catch (const Malformed& m) {
        return platform::Err("apply_update: " + m.what);
    }
    try {
        // The marker stores an item with its text offset, and changes further left would make that
        // offset wrong.
        marker_ = Marker{};
        // The structs that waited join this update's, in clock order; those
        // already covered by an earlier one are dropped.
        for (auto& [client, refs] : pending_) {
            // This also creates runs for clients the update does not mention, so waiting structs
            // get another try with each update, even an empty one.
            auto& into = runs[client].refs;
            for (auto& ref : refs) into.push_back(std::move(ref));
        }
        pending_.clear();
        for (auto it = runs.begin(); it != runs.end();) {
            auto& refs = it->second.refs;
            // Needed because sections and waiting structs are simply appended, while integration
            // expects each run in clock order.
            std::stable_sort(refs.begin(), refs.end(), [](const Ref& a, const Ref& b) { return a.id.clock < b.id.clock; });
            std::vector<Ref> kept;
            std::uint64_t end = state_of(it->first);
            for (auto& ref : refs) {
                // With state 5, a struct covering 3..6 is kept and moves `end` to 7, and a second
                // one covering 5..6 is then dropped. A partial overlap like the first is trimmed
                // later by integrate.
                if (ref.id.clock + ref.length <= end) continue;
                end = ref.id.clock + ref.length;
                kept.push_back(std::move(ref));
            }
            refs = std::move(kept);
            if (refs.empty()) it = runs.erase(it);
            else ++it;
        }
        // Structs go before deletions, so that a deletion finds text that came in the same update.
        integrate_structs(runs);
        DeleteSet unapplied;
        apply_delete_set(ds, unapplied);
        // Taken out first, because older deletions may now have their structs; those that still do
        // not are gathered in `unapplied` and become the new waiting set.
        DeleteSet waiting = std::move(pending_ds_);
        pending_ds_.clear();
        apply_delete_set(waiting, unapplied);
        for (auto& [client, ranges] : unapplied) sort_and_merge(ranges);
        pending_ds_ = std::move(unapplied);
    } catch (const Malformed& m) {
        return platform::Err("apply_update: " + m.what);
    }
    return {};
}

// ---- local edits --------------------------------------------------------------

// The neighbours of text offset `index`: `left` is the item holding the unit
// before it (split so that it ends there), `right` the item after `left`.
// The offset itself, moved before a surrogate pair it would split.
std::size_t TextDoc::find_position(std::size_t index, Item*& left, Item*& right) {
    const Root& root = roots_[0];
    std::size_t count = index;
    left = nullptr;
    right = root.start;
    // Start from the marker when it lies before the offset or is nearer to it than the start of
    // the text. With a marker at 100, offset 70 is 30 steps back and uses it, while offset 40 is
    // scanned from the start.
    if (marker_.item && (marker_.index <= index || marker_.index - index < index)) {
        Item* p = marker_.item;
        std::size_t at = marker_.index;
        while (at > index && p->left) {
            p = p->left;
            // Deleted items have no width, so only visible text lowers the offset on the way back.
            if (!p->deleted && p->kind == Kind::String) at -= std::min<std::size_t>(at, p->length);
        }
        if (at <= index) {
            left = p->left;
            right = p;
            count = index - at;
        }
    }
    // Stops as soon as count is 0, so deleted items right after the place stay on its right side.
    while (right && count > 0) {
        if (!right->deleted && right->kind == Kind::String) {
            if (count < right->length) {
                // Never between the halves of a pair: the place moves
                // before it.
                if (is_high(right->str[count - 1]) && is_low(right->str[count])) {
                    // In "a😀b" offset 2 falls inside the emoji: count and index drop to 1 and the
                    // split comes after "a".
                    --count;
                    --index;
                    // The pair opens the item, so the place is the item's start; going on would
                    // split off an empty part.
                    if (count == 0) break;
                }
                // After the split `right` is the part before the place, so the lines below consume
                // it whole and it becomes `left`.
                split(right, count);
            }
            count -= std::min<std::size_t>(count, right->length);
        }
        left = right;
        right = right->right;
    }
    return index;
}

// Works on list items, so the range is cut to item borders at both ends. Stops early if the list
// ends first. `at` must not lie inside a surrogate pair; replace sees to that.
void TextDoc::local_remove(std::size_t at, std::size_t count, DeleteSet& record) {
    if (count == 0) return;
    Item* left;
    Item* right;
    find_position(at, left, right);
    Item* first = right;
    while (count > 0 && right) {
        if (!right->deleted && right->kind == Kind::String) {
            if (count < right->length && is_high(right->str[count - 1]) && is_low(right->str[count])) ++count;
            // `right` keeps the units to delete and the remainder becomes the next item, so
            // subtracting its full length brings count to 0.
            if (count < right->length) split(right, count);
            count -= right->length;
            // A deletion that would end between the halves of a pair takes
            // the low half too.
            if (count == 0 && is_high(right->str.back())) count = 1;
            delete_item(right, &record);
        }
        right = right->right;
    }
    // The first removed item now has no width but still stands at offset `at`, so it remains a
    // valid starting point for the insertion that may follow.
    if (first) marker_ = Marker{first, at};
}

void TextDoc::local_insert(std::size_t at, std::u16string_view text) {
    if (text.empty()) return;
    Item* left;
    Item* right;
    find_position(at, left, right);
    const std::uint64_t clock = state_of(client_);
    // Typing on at the end of one's own last item extends it, exactly as
    // merging the new item into it would.
    if (left && left->id.client == client_ && left->kind == Kind::String && !left->deleted &&
        left->id.clock + left->length == clock && left->right == right &&
        left->right_origin == (right ? std::optional<Id>(right->id) : std::nullopt)) {
        // Allowed only at the very end of the client's clocks: the added units take the next
        // clocks, and the item must cover one unbroken range.
        left->str.append(text);
        left->length += text.size();
        roots_[0].length += text.size();
        // The marker wants the item's start, which is `at` minus its old length. For 5 units at
        // offset 0 extended by 3 at offset 5 that is 5 - (8 - 3) = 0.
        marker_ = Marker{left, at - (left->length - text.size())};
        return;
    }
    Item* item = new_item();
    item->id = Id{client_, clock};
    item->length = text.size();
    item->kind = Kind::String;
    item->str = std::u16string(text);
    item->root = 0;
    item->left = left;
    item->right = right;
    // The origins name the direct neighbours at the time of typing, deleted ones included. Other
    // replicas use them to find the same place.
    if (left) item->origin = left->last_id();
    if (right) item->right_origin = right->id;
    // Both neighbours are adjacent here, so the item is linked without any conflict to settle.
    integrate_item(item);
    marker_ = Marker{item, at};
}

Bytes TextDoc::replace(std::size_t at, std::size_t count, std::u16string_view text) {
    at = std::min(at, size16());
    // Taken against the rest of the text, so even the largest count is cut down without overflow.
    count = std::min(count, size16() - at);
    // Never half a surrogate pair: a start between the halves moves before
    // the pair (the deletion's end is moved past one by local_remove).
    Item* left;
    Item* right;
    if (const std::size_t moved = find_position(at, left, right); moved < at) {
        at = moved;
        // The start moved back by one, so one unit more keeps the end where it was: offset 2,
        // count 1 in "a😀b" becomes offset 1, count 2. A plain insertion keeps count 0 and removes
        // nothing.
        if (count > 0) ++count;
    }
    // Must be taken before the edit, because the returned update is whatever lies beyond it.
    const StateVector before = state_vector();
    DeleteSet deleted;
    // Removing first leaves `at` valid for the insertion, and the new text then stands in front of
    // the removed items.
    local_remove(at, count, deleted);
    local_insert(at, text);
    return transaction_update(before, deleted);
}

Bytes TextDoc::insert(std::size_t at, std::u16string_view text) { return replace(at, 0, text); }
Bytes TextDoc::remove(std::size_t at, std::size_t count) { return replace(at, count, {}); }

Bytes TextDoc::replace_utf8(std::size_t byte_at, std::size_t byte_count, std::string_view text) {
    const std::string whole = this->text();
    const std::size_t from = utf16_offset_of(whole, byte_at);
    // The end is rounded up only if something is deleted, so a half-covered character goes
    // entirely. In "a😀é" byte 2 with count 1 gives 1 to 3, the whole emoji. With count 0 both ends
    // round down and coincide.
    const std::size_t to = utf16_offset_of(whole, byte_at + std::min(byte_count, whole.size()), byte_count > 0);
    return replace(from, to - from, utf8_to_utf16(text));
}

// Writes what each client gained since `before`, followed by the recorded deletions. An edit that
// did nothing yields two zero counts.
Bytes TextDoc::transaction_update(const StateVector& before, DeleteSet& deleted) const {
    Bytes out;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> changed;
    for (const auto& [client, clock] : state_vector()) {
        auto b = before.find(client);
        // A client absent from `before` is written from clock 0. If typing extended an item from 5
        // to 11 units, `from` is 5 and only its last 6 units are sent.
        const std::uint64_t from = b == before.end() ? 0 : b->second;
        if (clock > from) changed.emplace_back(client, from);
    }
    write_uint(out, changed.size());
    for (auto it = changed.rbegin(); it != changed.rend(); ++it) write_structs(out, it->first, it->second);
    write_uint(out, deleted.size());
    for (auto it = deleted.rbegin(); it != deleted.rend(); ++it) {
        sort_and_merge(it->second);
        write_uint(out, it->first);
        write_uint(out, it->second.size());
        for (const auto& [clock, len] : it->second) {
            write_uint(out, clock);
            write_uint(out, len);
        }
    }
    return out;
}

// ---- encoding the state ---------------------------------------------------------

// One struct, held or still waiting, from `offset` units into it on: its
// info byte, origins, parent (written by `parent`, only without origins)
// and content.
template <class Struct, class Parent>
void TextDoc::write_struct(Bytes& out, const Struct& s, std::uint64_t offset, Parent parent) {
    // A Gc struct is a length and nothing more, so the origins and parent below do not apply to
    // it.
    if (s.kind == Kind::Gc) {
        out.push_back(kRefGc);
        write_uint(out, s.length - offset);
        return;
    }
    // A struct written from its middle names the unit just before as its origin, as split and
    // integrate do, so the receiver attaches it at the right place.
    const std::optional<Id> origin =
        offset > 0 ? std::optional<Id>(Id{s.id.client, s.id.clock + offset - 1}) : s.origin;
    const std::uint8_t ref = s.kind == Kind::String ? kRefString : kRefDeleted;
    out.push_back(static_cast<std::uint8_t>(ref | (origin ? kHasOrigin : 0) | (s.right_origin ? kHasRightOrigin : 0)));
    if (origin) write_id(out, *origin);
    if (s.right_origin) write_id(out, *s.right_origin);
    if (!origin && !s.right_origin) parent(out);
    if (s.kind == Kind::String) write_string(out, std::u16string_view(s.str).substr(offset));
    else write_uint(out, s.length - offset);
}

void TextDoc::write_item(Bytes& out, const Item& item, std::uint64_t offset) const {
    write_struct(out, item, offset, [&](Bytes& o) {
        write_uint(o, 1);
        // Items turned into Gc have root -1, but write_struct returns before it calls this for
        // them, so the index is valid.
        const std::string& name = roots_[static_cast<std::size_t>(item.root)].name;
        write_uint(o, name.size());
        o.insert(o.end(), name.begin(), name.end());
    });
}

// The clock must be below the client's state, or find_index throws. Only the first struct can
// start in its middle; the receiver works out the later clocks from the lengths.
void TextDoc::write_structs(Bytes& out, std::uint64_t client, std::uint64_t clock) const {
    const auto& structs = clients_.at(client);
    clock = std::max(clock, structs.front()->id.clock);
    const std::size_t start = find_index(structs, clock);
    write_uint(out, structs.size() - start);
    write_uint(out, client);
    write_uint(out, clock);
    write_item(out, *structs[start], clock - structs[start]->id.clock);
    for (std::size_t i = start + 1; i < structs.size(); ++i) write_item(out, *structs[i], 0);
}

Bytes TextDoc::encode_state_as_update(std::span<const std::uint8_t> sv) const {
    // A state vector that cannot be read counts as empty, so the caller gets the whole document.
    return encode_state_as_update(decode_state_vector(sv).value_or(StateVector{}));
}

// A struct that still waits, from `offset` units into it on.
void TextDoc::write_ref(Bytes& out, const Ref& ref, std::uint64_t offset) const {
    write_struct(out, ref, offset, [&](Bytes& o) {
        if (ref.parent_name) {
            write_uint(o, 1);
            write_uint(o, ref.parent_name->size());
            o.insert(o.end(), ref.parent_name->begin(), ref.parent_name->end());
        } else {
            // The parser sets either the name or the id whenever a struct has no origins, so this
            // branch normally has a parent id.
            write_uint(o, 0);
            write_id(o, ref.parent_id.value_or(Id{}));
        }
    });
}

Bytes TextDoc::encode_state_as_update(const StateVector& target) const {
    // Each client's structs from what `target` has on, then the structs of
    // that client still waiting for a dependency, with skip structs over the
    // gaps between them: a holder of this document's state passes on what
    // arrived early too.
    std::vector<std::uint64_t> clients;
    for (const auto& [client, structs] : clients_)
        if (!structs.empty()) clients.push_back(client);
    // A client may have nothing but waiting structs; one held as well is already in the list.
    for (const auto& [client, refs] : pending_)
        if (!refs.empty() && !clients_.contains(client)) clients.push_back(client);
    std::sort(clients.begin(), clients.end(), std::greater<>());
    Bytes body;
    std::uint64_t sections = 0;
    for (const std::uint64_t client : clients) {
        auto t = target.find(client);
        const std::uint64_t have = t == target.end() ? 0 : t->second;
        const std::uint64_t state = state_of(client);
        Bytes section;
        std::uint64_t count = 0;
        std::optional<std::uint64_t> start;
        // The clock up to which this section is written. With 0..4 held, a target at 3 and a
        // struct of 2 units waiting at 8, the section starts at 3, the cursor goes to 5, a skip of
        // 3 takes it to 8 and the struct to 10.
        std::uint64_t cursor = 0;
        if (state > have) {
            const auto& structs = clients_.at(client);
            const std::uint64_t from = std::max(have, structs.front()->id.clock);
            const std::size_t first = find_index(structs, from);
            write_item(section, *structs[first], from - structs[first]->id.clock);
            for (std::size_t i = first + 1; i < structs.size(); ++i) write_item(section, *structs[i], 0);
            count = structs.size() - first;
            start = from;
            cursor = state;
        }
        if (auto p = pending_.find(client); p != pending_.end()) {
            // Relies on the waiting structs being in clock order, as integrate_structs leaves
            // them.
            for (const Ref& ref : p->second) {
                const std::uint64_t end = ref.id.clock + ref.length;
                if (!start) {
                    if (end <= have) continue;
                    // Nothing held is sent for this client, so its first useful waiting struct
                    // sets the start. If the target has 4 and the struct covers 2..5, it is
                    // written from 4 on, with an offset of 2.
                    start = cursor = std::max(have, ref.id.clock);
                }
                if (end <= cursor) continue;
                if (ref.id.clock > cursor) {
                    section.push_back(kRefSkip);
                    write_uint(section, ref.id.clock - cursor);
                    ++count;
                    cursor = ref.id.clock;
                }
                write_ref(section, ref, cursor - ref.id.clock);
                ++count;
                cursor = end;
            }
        }
        // A client without news gets no section, which is why sections are counted first and the
        // body is written after the count.
        if (count == 0) continue;
        write_uint(body, count);
        write_uint(body, client);
        write_uint(body, *start);
        body.insert(body.end(), section.begin(), section.end());
        ++sections;
    }
    Bytes out;
    write_uint(out, sections);
    out.insert(out.end(), body.begin(), body.end());
    // The whole delete set: runs of deleted structs per client, and the
    // deletions that wait for their structs.
    DeleteSet ds = pending_ds_;
    // Deletions are sent in full whatever the target has, since a state vector tells nothing about
    // them.
    for (const auto& [client, structs] : clients_) {
        auto& ranges = ds[client];
        for (std::size_t i = 0; i < structs.size(); ++i) {
            if (!structs[i]->deleted) continue;
            const std::uint64_t clock = structs[i]->id.clock;
            std::uint64_t len = structs[i]->length;
            while (i + 1 < structs.size() && structs[i + 1]->deleted) len += structs[++i]->length;
            ranges.emplace_back(clock, len);
        }
        // The lookup above created an entry for each client held; empty ones are removed so that
        // they are not counted.
        if (ranges.empty()) ds.erase(client);
    }
    write_uint(out, ds.size());
    for (auto it = ds.rbegin(); it != ds.rend(); ++it) {
        // Waiting ranges were put in ahead of those collected here, so the list has to be sorted
        // and joined before it is written.
        sort_and_merge(it->second);
        write_uint(out, it->first);
        write_uint(out, it->second.size());
        for (const auto& [clock, len] : it->second) {
            write_uint(out, clock);
            write_uint(out, len);
        }
    }
    return out;
}

std::u16string TextDoc::text16() const {
    std::u16string out;
    out.reserve(roots_[0].length);
    for (const Item* p = roots_[0].start; p; p = p->right)
        if (!p->deleted && p->kind == Kind::String) out += p->str;
    return out;
}

// Constant time: the length is kept up to date by integrate_item, delete_item and the extending
// branch of local_insert, and a split leaves it unchanged.
std::size_t TextDoc::size16() const { return roots_[0].length; }

}  // namespace crdt
