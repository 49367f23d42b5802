// Compound files: the version-4 writer and the version-3/4 reader.
#include "platform/ole2/cfb.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

namespace platform::ole2 {
namespace {

// Ids above kMaxRegSect are marks rather than positions in the file. kNoStream has the same value
// as kFreeSect but belongs to the directory, where it ends a sibling or child link.
constexpr std::uint32_t kFreeSect = 0xFFFFFFFFu;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr std::uint32_t kFatSect = 0xFFFFFFFDu;
constexpr std::uint32_t kDifSect = 0xFFFFFFFCu;
constexpr std::uint32_t kNoStream = 0xFFFFFFFFu;
constexpr std::uint32_t kMaxRegSect = 0xFFFFFFFAu;
// Only the writer uses this size; the reader takes its own from the header, 512 or 4096 bytes.
constexpr std::uint32_t kSector = 4096;
constexpr std::uint32_t kMiniSector = 64;
constexpr std::uint32_t kMiniCutoff = 4096;
constexpr std::uint32_t kEntrySize = 128;
constexpr std::uint8_t kTypeStream = 2;
constexpr std::uint8_t kTypeRoot = 5;

// The put helpers store the low byte first on any host and overwrite in place, so the string must
// already be long enough.
void put16(std::string& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put64(std::string& out, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
std::uint16_t get16(std::string_view in, std::size_t at) {
    // The casts stop bytes from 0x80 up being sign-extended into the other half. The bytes FE FF
    // read as 0xFFFE.
    return static_cast<std::uint16_t>(static_cast<unsigned char>(in[at]) |
                                      (static_cast<unsigned char>(in[at + 1]) << 8));
}
std::uint32_t get32(std::string_view in, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(in[at + i]);
    return v;
}
std::uint64_t get64(std::string_view in, std::size_t at) {
    return get32(in, at) | (static_cast<std::uint64_t>(get32(in, at + 4)) << 32);
}

// Changes ASCII letters only and ignores the locale, so a file's name order is the same on every
// machine.
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    }
    return true;
}

// MS-CFB's order of sibling names: shorter first, then by upper case.
bool name_less(std::string_view a, std::string_view b) {
    // Length decides before any letter does, so "B" sorts before "AA". Two names of which neither
    // is less are equal but for case, which write_cfb uses to find duplicates.
    if (a.size() != b.size()) return a.size() < b.size();
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = ascii_upper(a[i]), y = ascii_upper(b[i]);
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    return false;
}

void write_entry(std::string& out, std::size_t at, std::string_view name, std::uint8_t type, std::uint32_t left,
                 std::uint32_t right, std::uint32_t child, std::uint32_t start, std::uint64_t size) {
    // Each byte becomes one 16-bit unit, which is right for ASCII only; write_cfb refuses other
    // names before it gets here. Bytes of the entry that are not set here keep the zeros of the
    // fresh buffer.
    for (std::size_t i = 0; i < name.size(); ++i) put16(out, at + 2 * i, static_cast<unsigned char>(name[i]));
    // The length is in bytes and counts the closing zero unit: "Root Entry" has 10 letters and
    // gives 22.
    put16(out, at + 64, static_cast<std::uint16_t>(name.empty() ? 0 : 2 * (name.size() + 1)));
    out[at + 66] = static_cast<char>(type);
    out[at + 67] = 1;  // black
    put32(out, at + 68, left);
    put32(out, at + 72, right);
    put32(out, at + 76, child);
    put32(out, at + 116, start);
    put64(out, at + 120, size);
}

// Sibling links of a balanced tree over sorted[lo, hi); returns the
// subtree's root id.
std::uint32_t link_tree(const std::vector<std::uint32_t>& sorted, std::size_t lo, std::size_t hi,
                        std::vector<std::uint32_t>& left, std::vector<std::uint32_t>& right) {
    if (lo >= hi) return kNoStream;
    // Taking the middle name keeps both halves within one of each other, so the recursion is only
    // about log2(n) deep. Ten names put position 5 at the top, with five to the left and four to
    // the right.
    const std::size_t mid = lo + (hi - lo) / 2;
    const std::uint32_t id = sorted[mid];
    left[id] = link_tree(sorted, lo, mid, left, right);
    right[id] = link_tree(sorted, mid + 1, hi, left, right);
    return id;
}

// Rounds up: 65 bytes need two 64-byte mini sectors, and 0 bytes need none.
std::uint64_t sectors_for(std::uint64_t bytes, std::uint64_t size) { return (bytes + size - 1) / size; }

}  // namespace

bool has_cfb_signature(std::string_view bytes) { return bytes.size() >= 8 && bytes.substr(0, 8) == kSignature; }

// Plans every position first, then fills one zeroed buffer. After the header come the large
// streams, the mini stream, the mini FAT, the directory and the FAT, each as one unbroken run of
// sectors. The starts computed in the first pass are reused when the data is copied, so both
// passes must size streams alike.
Result<std::string> write_cfb(const std::vector<StreamSpec>& streams) {
    for (const StreamSpec& s : streams) {
        // 31 units and the closing zero fill the 64-byte name field exactly.
        if (s.name.empty() || s.name.size() > 31) return Err(fmt::format("write_cfb: bad stream name '{}'", s.name));
        for (char c : s.name) {
            if (static_cast<unsigned char>(c) >= 0x80 || c == '/' || c == '\\' || c == ':' || c == '!' || c == 0)
                return Err(fmt::format("write_cfb: bad stream name '{}'", s.name));
        }
    }
    const std::size_t count = streams.size();
    // Where each stream starts: a mini sector or a regular sector.
    std::vector<std::uint32_t> start(count, kEndOfChain);
    std::uint64_t mini_sectors = 0;
    std::uint64_t big_sectors = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t size = streams[i].bytes.size();
        // An empty stream takes no sector and keeps kEndOfChain as its start.
        if (size == 0) continue;
        // 4095 bytes take 64 mini sectors, while 4096 bytes take one regular sector. Large streams
        // are placed from sector 0, so their start is already the final id; a small stream's start
        // counts within the mini stream.
        if (size < kMiniCutoff) {
            start[i] = static_cast<std::uint32_t>(mini_sectors);
            mini_sectors += sectors_for(size, kMiniSector);
        } else {
            start[i] = static_cast<std::uint32_t>(big_sectors);
            big_sectors += sectors_for(size, kSector);
        }
    }
    // The mini stream is itself stored in regular sectors: 65 mini sectors are 4160 bytes and need
    // two. Its table costs four bytes for each mini sector.
    const std::uint64_t mini_stream_sectors = sectors_for(mini_sectors * kMiniSector, kSector);
    const std::uint64_t mini_fat_sectors = sectors_for(mini_sectors * 4, kSector);
    // The extra entry is the root. One sector holds 32 entries, so 31 streams still fit in a
    // single directory sector.
    const std::uint64_t dir_sectors = sectors_for((count + 1) * kEntrySize, kSector);
    const std::uint64_t body = big_sectors + mini_stream_sectors + mini_fat_sectors + dir_sectors;
    // The FAT needs entries for its own sectors too, so its size is found by growing it until it
    // covers both. A body of 1023 sectors fits with one FAT sector (1024 entries); a body of 1024
    // needs two.
    std::uint64_t fat_sectors = 1;
    while (fat_sectors * (kSector / 4) < body + fat_sectors) ++fat_sectors;
    // The header has room for 109 FAT sector ids, and this writer makes no DIFAT sectors to hold
    // more.
    if (fat_sectors > 109 || body + fat_sectors > kMaxRegSect)
        return Err("write_cfb: the streams are too large for one compound file");

    const std::uint32_t mini_stream_first = static_cast<std::uint32_t>(big_sectors);
    const std::uint32_t mini_fat_first = static_cast<std::uint32_t>(mini_stream_first + mini_stream_sectors);
    const std::uint32_t dir_first = static_cast<std::uint32_t>(mini_fat_first + mini_fat_sectors);
    const std::uint32_t fat_first = static_cast<std::uint32_t>(dir_first + dir_sectors);
    const std::uint64_t total = body + fat_sectors;

    std::string out((total + 1) * kSector, '\0');
    // Sector 0 follows the header, which fills a whole sector, so id 0 is at byte 4096.
    auto sector_at = [](std::uint64_t id) { return static_cast<std::size_t>((id + 1) * kSector); };

    // Header.
    std::memcpy(out.data(), kSignature.data(), kSignature.size());
    put16(out, 24, 0x003E);
    put16(out, 26, 0x0004);
    put16(out, 28, 0xFFFE);
    // Sector sizes are stored as powers of two: 2^12 is 4096 and 2^6 is 64. CfbReader::open
    // accepts 12 only together with major version 4.
    put16(out, 30, 12);
    put16(out, 32, 6);
    put32(out, 40, static_cast<std::uint32_t>(dir_sectors));
    put32(out, 44, static_cast<std::uint32_t>(fat_sectors));
    put32(out, 48, dir_first);
    put32(out, 56, kMiniCutoff);
    // Without small streams mini_fat_first equals dir_first, so the header must say that there is
    // no chain rather than point at the directory.
    put32(out, 60, mini_fat_sectors ? mini_fat_first : kEndOfChain);
    put32(out, 64, static_cast<std::uint32_t>(mini_fat_sectors));
    put32(out, 68, kEndOfChain);
    for (std::uint32_t i = 0; i < 109; ++i) put32(out, 76 + 4 * i, i < fat_sectors ? fat_first + i : kFreeSect);

    // The allocation table.
    std::vector<std::uint32_t> fat(fat_sectors * (kSector / 4), kFreeSect);
    // Links n neighbouring sectors into a chain: run(5, 3) sets entry 5 to 6, entry 6 to 7 and
    // entry 7 to kEndOfChain. With n of 0 it writes nothing, so absent parts need no test.
    auto run = [&](std::uint32_t first, std::uint64_t n) {
        for (std::uint64_t k = 0; k < n; ++k) fat[first + k] = k + 1 < n ? first + k + 1 : kEndOfChain;
    };
    std::vector<std::uint32_t> mini_fat(mini_fat_sectors * (kSector / 4), kFreeSect);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t size = streams[i].bytes.size();
        if (size == 0) continue;
        if (size < kMiniCutoff) {
            const std::uint64_t n = sectors_for(size, kMiniSector);
            for (std::uint64_t k = 0; k < n; ++k)
                mini_fat[start[i] + k] = k + 1 < n ? static_cast<std::uint32_t>(start[i] + k + 1) : kEndOfChain;
            // The mini stream's sectors are contiguous, so plain byte offsets work across their
            // borders. Mini sector 70 is 4480 bytes in, inside the second regular sector. The rest
            // of a stream's last mini sector stays zero.
            std::memcpy(out.data() + sector_at(mini_stream_first) + start[i] * kMiniSector, streams[i].bytes.data(),
                        size);
        } else {
            run(start[i], sectors_for(size, kSector));
            std::memcpy(out.data() + sector_at(start[i]), streams[i].bytes.data(), size);
        }
    }
    run(mini_stream_first, mini_stream_sectors);
    run(mini_fat_first, mini_fat_sectors);
    run(dir_first, dir_sectors);
    // FAT sectors are found through the header and form no chain, but they are marked so that they
    // do not count as free.
    for (std::uint64_t k = 0; k < fat_sectors; ++k) fat[fat_first + k] = kFatSect;
    // Free entries are written as well, because a zero left in the table would read as a link to
    // sector 0.
    for (std::size_t k = 0; k < fat.size(); ++k) put32(out, sector_at(fat_first) + 4 * k, fat[k]);
    for (std::size_t k = 0; k < mini_fat.size(); ++k) put32(out, sector_at(mini_fat_first) + 4 * k, mini_fat[k]);

    // The directory: the root, then the streams as one balanced tree.
    std::vector<std::uint32_t> sorted;
    // Directory ids are one above the stream's index, since entry 0 is the root.
    for (std::size_t i = 0; i < count; ++i) sorted.push_back(static_cast<std::uint32_t>(i + 1));
    std::sort(sorted.begin(), sorted.end(),
              [&](std::uint32_t a, std::uint32_t b) { return name_less(streams[a - 1].name, streams[b - 1].name); });
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        // Sorting puts equal names side by side, so comparing neighbours is enough. "Data" and
        // "DATA" clash here, as a lookup could not tell them apart.
        if (!name_less(streams[sorted[i - 1] - 1].name, streams[sorted[i] - 1].name))
            return Err(fmt::format("write_cfb: stream name '{}' given twice", streams[sorted[i] - 1].name));
    }
    std::vector<std::uint32_t> left(count + 1, kNoStream), right(count + 1, kNoStream);
    // With no streams this is kNoStream, and the root gets no child.
    const std::uint32_t top = link_tree(sorted, 0, sorted.size(), left, right);
    const std::size_t dir = sector_at(dir_first);
    // The root's start and size describe the mini stream. The size counts whole mini sectors, so a
    // single 10-byte stream gives 64.
    write_entry(out, dir, "Root Entry", kTypeRoot, kNoStream, kNoStream, top,
                mini_sectors ? mini_stream_first : kEndOfChain, mini_sectors * kMiniSector);
    // Entries stay in the caller's order; only the left and right links follow the sorted names.
    for (std::size_t i = 0; i < count; ++i) {
        write_entry(out, dir + (i + 1) * kEntrySize, streams[i].name, kTypeStream, left[i + 1], right[i + 1],
                    kNoStream, start[i], streams[i].bytes.size());
    }
    // Unused entries in the last directory sector need explicit empty links, since zero is the id
    // of the root.
    for (std::size_t e = count + 1; e < dir_sectors * (kSector / kEntrySize); ++e) {
        const std::size_t at = dir + e * kEntrySize;
        put32(out, at + 68, kNoStream);
        put32(out, at + 72, kNoStream);
        put32(out, at + 76, kNoStream);
    }
    return out;
}

// Loads the tables in the order they depend on each other: FAT, directory, mini FAT, mini stream.
// The reader keeps a view of `bytes` and does not copy it, so the caller's buffer must outlive the
// reader.
Result<CfbReader> CfbReader::open(std::string_view bytes) {
    // The fixed header fields end at byte 512 with the last of the 109 FAT ids, so the reads below
    // need no further length check.
    if (bytes.size() < 512) return Err("file is too short for a compound file");
    if (!has_cfb_signature(bytes)) return Err("invalid compound file signature");
    if (get16(bytes, 28) != 0xFFFE) return Err("invalid byte order mark");
    const std::uint16_t major = get16(bytes, 26);
    const std::uint16_t shift = get16(bytes, 30);
    if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)))
        return Err(fmt::format("unsupported version {} with sector shift {}", major, shift));
    if (get16(bytes, 32) != 6) return Err("unsupported mini sector size");

    CfbReader r;
    r.bytes_ = bytes;
    r.sector_size_ = 1u << shift;
    r.mini_cutoff_ = get32(bytes, 56);
    const std::uint64_t sector_count = bytes.size() / r.sector_size_;  // the header sector included
    auto sector = [&](std::uint32_t id) -> std::optional<std::string_view> {
        // Computed in 64 bits, so an id near the top of the range cannot wrap round to a small
        // offset.
        const std::uint64_t at = (static_cast<std::uint64_t>(id) + 1) * r.sector_size_;
        if (id > kMaxRegSect || at + r.sector_size_ > bytes.size()) return std::nullopt;
        return bytes.substr(at, r.sector_size_);
    };

    // The FAT sectors: 109 in the header, the rest along the DIFAT chain.
    std::vector<std::uint32_t> fat_ids;
    const std::uint32_t fat_count = get32(bytes, 44);
    // The count comes from the file, so it is held against the file's real length before it
    // controls how much is read.
    if (fat_count > sector_count) return Err("broken allocation table: too many FAT sectors");
    for (std::uint32_t i = 0; i < 109 && fat_ids.size() < fat_count; ++i) fat_ids.push_back(get32(bytes, 76 + 4 * i));
    std::uint32_t difat = get32(bytes, 68);
    // Runs only when the header's 109 ids are not enough. The hop limit bounds the walk by the
    // number of sectors in the file.
    for (std::uint64_t hops = 0; fat_ids.size() < fat_count; ++hops) {
        if (difat == kEndOfChain || difat == kFreeSect || hops > sector_count)
            return Err("broken allocation table: DIFAT chain ends early");
        auto s = sector(difat);
        if (!s) return Err("broken allocation table: DIFAT sector out of range");
        // The last slot of a DIFAT sector names the next one, which leaves 127 FAT ids in a
        // 512-byte sector and 1023 in a 4096-byte one.
        const std::uint32_t per = r.sector_size_ / 4 - 1;
        for (std::uint32_t i = 0; i < per && fat_ids.size() < fat_count; ++i) fat_ids.push_back(get32(*s, 4 * i));
        difat = get32(*s, 4 * per);
    }
    for (std::uint32_t id : fat_ids) {
        auto s = sector(id);
        if (!s) return Err("broken allocation table: FAT sector out of range");
        // The tables are joined in the order listed, so that fat_[id] is the link of sector id.
        for (std::uint32_t i = 0; i < r.sector_size_ / 4; ++i) r.fat_.push_back(get32(*s, 4 * i));
    }

    // The directory.
    auto dir = r.chain(get32(bytes, 48), UINT64_MAX, false);
    if (!dir) return Err("broken directory chain: " + dir.message());
    // Unused entries are kept too, because an entry's position in the list is the id that links
    // refer to.
    for (std::size_t at = 0; at + kEntrySize <= dir->size(); at += kEntrySize) {
        std::string_view raw = std::string_view(*dir).substr(at, kEntrySize);
        Entry e;
        // The length is capped at the 64-byte field, so a damaged value cannot pull the type and
        // link bytes into the name.
        const std::uint16_t name_bytes = std::min<std::uint16_t>(get16(raw, 64), 64);
        for (std::size_t i = 0; i + 1 < name_bytes; i += 2) {
            const std::uint16_t unit = get16(raw, i);
            if (unit == 0) break;
            if (unit < 0x80) {
                e.name.push_back(static_cast<char>(unit));
            } else {
                e.name += fmt::format("\\u{:04x}", unit);  // only compared, never shown
            }
        }
        e.type = static_cast<std::uint8_t>(raw[66]);
        e.left = get32(raw, 68);
        e.right = get32(raw, 72);
        e.child = get32(raw, 76);
        e.start = get32(raw, 116);
        // For version 3 only the low 32 bits of the size are used, and the upper half is ignored.
        e.size = major == 3 ? get32(raw, 120) : get64(raw, 120);
        r.entries_.push_back(std::move(e));
    }
    // walk_root and the mini stream both start from entry 0, so it has to exist and be the root.
    if (r.entries_.empty() || r.entries_[0].type != kTypeRoot) return Err("broken directory: no root entry");

    // The mini FAT and the mini stream.
    const std::uint32_t mini_fat_first = get32(bytes, 60);
    if (mini_fat_first != kEndOfChain && mini_fat_first != kFreeSect) {
        auto mini_fat = r.chain(mini_fat_first, UINT64_MAX, false);
        if (!mini_fat) return Err("broken mini FAT chain: " + mini_fat.message());
        for (std::size_t i = 0; i + 4 <= mini_fat->size(); i += 4) r.mini_fat_.push_back(get32(*mini_fat, i));
    }
    // The mini stream is an ordinary FAT chain described by the root entry. It must be loaded
    // here, since chain() cuts small streams out of it later.
    if (r.entries_[0].size > 0) {
        auto mini = r.chain(r.entries_[0].start, r.entries_[0].size, false);
        if (!mini) return Err("broken mini stream: " + mini.message());
        r.mini_stream_ = std::move(*mini);
    }
    return r;
}

// Follows a table from `start` and joins the sectors it passes. UINT64_MAX as the size means that
// the length is unknown and the chain runs to its end mark; any other size must be reached, and
// the surplus is cut off.
Result<std::string> CfbReader::chain(std::uint32_t start, std::uint64_t size, bool mini) const {
    const std::vector<std::uint32_t>& table = mini ? mini_fat_ : fat_;
    const std::uint32_t unit = mini ? kMiniSector : sector_size_;
    const std::string_view source = mini ? std::string_view(mini_stream_) : bytes_;
    std::string out;
    if (size != UINT64_MAX) {
        // Checked before the reserve, so a false size in the directory cannot ask for a huge
        // allocation.
        if (size > bytes_.size()) return Err("stream size larger than the file");
        out.reserve(size);
    }
    std::uint32_t id = start;
    // A chain that comes back to a sector loops, whatever size the stream
    // claims: its sectors would otherwise be read again as new content.
    std::vector<bool> visited(table.size(), false);
    for (std::uint64_t hops = 0;; ++hops) {
        // Comes before the look at `id`, so nothing past the last needed sector is followed. For
        // 4097 bytes in 4096-byte sectors, two sectors are read and 8192 bytes are cut to 4097.
        if (size != UINT64_MAX && out.size() >= size) break;
        if (id == kEndOfChain) {
            if (size == UINT64_MAX) break;
            return Err("chain ends before the stream does");
        }
        // Marks such as kFreeSect in the middle of a chain are also caught here, since they are
        // larger than the index of any table of ordinary size.
        if (id >= table.size() || hops > table.size()) return Err("chain leaves the allocation table");
        if (visited[id]) return Err("chain loops");
        visited[id] = true;
        // Mini sectors count from the start of the mini stream, while regular ones come after the
        // header: with 4096-byte sectors id 2 is at 12288, and as a mini sector at 128.
        const std::uint64_t at = mini ? static_cast<std::uint64_t>(id) * unit : (static_cast<std::uint64_t>(id) + 1) * unit;
        if (at + unit > source.size()) {
            // The last sector of a file may be cut short.
            if (at >= source.size()) return Err("sector out of range");
            out.append(source.substr(at));
        } else {
            out.append(source.substr(at, unit));
        }
        id = table[id];
    }
    if (size != UINT64_MAX) {
        if (out.size() < size) return Err("chain ends before the stream does");
        out.resize(size);
    }
    return out;
}

template <class Visit>
void CfbReader::walk_root(Visit&& visit) const {
    // Each entry is visited at most once however the sibling links point.
    std::vector<std::uint32_t> stack{entries_[0].child};
    // An explicit stack instead of recursion keeps a long one-sided sibling chain from deepening
    // the call stack.
    std::vector<bool> seen(entries_.size(), false);
    while (!stack.empty()) {
        const std::uint32_t id = stack.back();
        stack.pop_back();
        // This also drops kNoStream, so links are pushed below without a test.
        if (id >= entries_.size() || seen[id]) continue;
        seen[id] = true;
        if (visit(id)) return;
        // The entry's own child link is not followed, so the contents of nested storages are never
        // reported as children of the root.
        stack.push_back(entries_[id].left);
        stack.push_back(entries_[id].right);
    }
}

std::optional<std::uint32_t> CfbReader::find_root_child(std::string_view name) const {
    std::optional<std::uint32_t> found;
    walk_root([&](std::uint32_t id) {
        // Looks at siblings without relying on their sort order, so a file with a differently
        // ordered tree still works. Storages match as well, so callers check the type.
        if (same_name(entries_[id].name, name)) found = id;
        return found.has_value();
    });
    return found;
}

std::vector<std::string> CfbReader::root_streams() const {
    std::vector<std::string> out;
    walk_root([&](std::uint32_t id) {
        if (entries_[id].type == kTypeStream) out.push_back(entries_[id].name);
        return false;
    });
    // The walk's order depends on the shape of the tree; sorting gives callers a stable one.
    std::sort(out.begin(), out.end());
    return out;
}

bool CfbReader::has_stream(std::string_view name) const {
    auto id = find_root_child(name);
    return id && entries_[*id].type == kTypeStream;
}

Result<std::string> CfbReader::read_stream(std::string_view name) const {
    auto id = find_root_child(name);
    if (!id || entries_[*id].type != kTypeStream) return Err(fmt::format("no stream '{}' in the root storage", name));
    const Entry& e = entries_[*id];
    // An empty stream has no chain to follow, and write_cfb gives it kEndOfChain as its start.
    if (e.size == 0) return std::string();
    // The cut-off comes from the header. A size equal to it is read from regular sectors, matching
    // the writer.
    return chain(e.start, e.size, e.size < mini_cutoff_);
}

}  // namespace platform::ole2
