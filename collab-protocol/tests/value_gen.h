// Random protocol values with a fixed seed: every operation variant, focus,
// peer, server message and client message, with numbers at the edges of
// their CBOR widths and texts with multi-byte characters.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "collab-protocol/messages.h"

namespace collab::testing {

// All values come from one engine, so a value depends on the seed and on everything drawn before
// it. Adding or removing a draw in one method changes what later calls give for the same seed.
class ValueGen {
public:
    explicit ValueGen(std::uint32_t seed) : rng_(seed) {}

    // Chooses a width first and a number within it second. A plain 64-bit draw would almost never
    // give a small number, and the short CBOR forms would go untested.
    std::uint64_t u64() {
        switch (pick(6)) {
            // 0 to 23, which CBOR stores in the first byte itself.
            case 0: return pick(24);
            // 24 to 255, the numbers that need one more byte.
            case 1: return 24 + pick(232);
            // 256 to 65535: the largest draw is 65279, and 256 + 65279 = 65535. These need two
            // more bytes.
            case 2: return 256 + pick(65280);
            // The mask keeps 28 bits, so the sum stays far below 2^32 and takes four more bytes.
            case 3: return 65536 + (rng_() & 0xFFFFFFF);
            // The largest value and the two below it, where an overflow by one would show.
            case 4: return std::numeric_limits<std::uint64_t>::max() - pick(3);
            // The first half is widened before the shift, as shifting a 32-bit value by 32 would
            // be undefined.
            default: return (static_cast<std::uint64_t>(rng_()) << 32) | rng_();
        }
    }
    std::int64_t i64() {
        const std::uint64_t u = u64();
        // u >> 1 fits an i64, so neither branch overflows. With the largest u the results are 2^63
        // - 1 and -1 - (2^63 - 1) = -2^63, the two ends of the type.
        return pick(2) ? static_cast<std::int64_t>(u >> 1) : -1 - static_cast<std::int64_t>(u >> 1);
    }
    // Keeps the low 32 bits, so the largest u64 becomes 4294967295 and the edge values stay edge
    // values.
    std::uint32_t u32() { return static_cast<std::uint32_t>(u64()); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(u64()); }
    bool flag() { return pick(2) == 1; }
    // All sixteen bytes are random; no version or variant bits are set, so readers must not rely
    // on them.
    Uuid id() {
        Uuid u;
        for (auto& b : u.bytes) b = static_cast<std::uint8_t>(rng_());
        return u;
    }
    // Up to five pieces are joined. Some need escapes in JSON, some are several bytes long, and
    // the 24-character piece takes the length past the 23 that fits CBOR's first byte.
    std::string text() {
        static const char* pieces[] = {"a", "Sheet1", "é", "\xE2\x82\xAC", "\"", "\\", "\n", "0123456789abcdefghijklmn"};
        std::string s;
        const int n = static_cast<int>(pick(6));
        // Pieces are added whole, so a multi-byte character is not cut and the text stays valid
        // UTF-8.
        for (int i = 0; i < n; ++i) s += pieces[pick(std::size(pieces))];
        return s;
    }
    std::vector<std::uint8_t> bytes() {
        // Half of the draws give 0 to 7 bytes and half 0 to 299, which reaches lengths on both
        // sides of 24 and 256.
        std::vector<std::uint8_t> b(pick(pick(2) ? 8 : 300));
        for (auto& c : b) c = static_cast<std::uint8_t>(rng_());
        return b;
    }
    // The value is built by the caller before the call, so its draws are used up even when the
    // result is empty.
    template <class T>
    std::optional<T> maybe(T v) {
        // Two draws of three keep the value.
        return pick(3) ? std::optional<T>(std::move(v)) : std::nullopt;
    }
    template <class F>
    auto list(F make, std::size_t max = 5) {
        // Gives 0 to max elements. They are default-constructed first and then assigned, so the
        // element type needs a default constructor.
        std::vector<decltype(make())> out(pick(max + 1));
        for (auto& e : out) e = make();
        return out;
    }

    Focus focus() {
        switch (pick(3)) {
            case 0:
                return focus::Sheet{id(), maybe(CellPair{u32(), u32()}), maybe(CellPair{u32(), u32()}), flag()};
            case 1: return focus::Paper{id(), bytes(), maybe(bytes())};
            default: return focus::None{};
        }
    }
    PeerInfo peer() { return {id(), text(), static_cast<std::uint8_t>(rng_()), focus(), flag()}; }
    // Every operation variant, in turn over the run.
    DocOp op() {
        using namespace doc_op;
        // Drawn for each operation, also for those without a range. The corners are independent,
        // so row1 may be less than row0; code fed with these values must not count on ordered
        // corners.
        const CellRange r{u32(), u32(), u32(), u32()};
        // The bound must equal the number of variants, with the last one under default. A new
        // operation needs both a case and a larger bound, or it is not generated.
        switch (pick(28)) {
            case 0: return CellSet{id(), u32(), u32(), maybe(text())};
            case 1: return RangeClear{id(), r};
            case 2: return StyleApply{id(), r, "{\"bold\":true}"};
            case 3: return NumberFormat{id(), r, text()};
            case 4: return CondFormat{id(), id(), maybe(std::string("{\"kind\":\"Blank\"}"))};
            case 5: return MergeCells{id(), r, flag()};
            case 6: return ColResize{id(), u32(), static_cast<float>(rng_() % 1000) / 8.0f};
            // Eighths from 0 to 124.875 are exact in a float, while the next case divides by 3 and
            // mostly gives rounded numbers.
            case 7: return RowResize{id(), u32(), static_cast<float>(rng_()) / 3.0f};
            case 8: return RowInsert{id(), u32(), u32()};
            case 9: return RowDelete{id(), u32(), u32()};
            case 10: return ColInsert{id(), u32(), u32()};
            case 11: return ColDelete{id(), u32(), u32()};
            case 12: return SortRange{id(), r, list([&] { return u32(); })};
            // The numbers are arbitrary and may repeat, so this is not a permutation of the rows.
            case 13: return FreezePanes{id(), u32(), u32()};
            case 14: return FilterSet{id(), maybe(std::string("{}"))};
            case 15: return SheetInsert{id(), text(), maybe(id()), flag() ? SheetKind::Grid : SheetKind::DataView};
            case 16: return SheetRemove{id()};
            case 17: return SheetRename{id(), text()};
            case 18: return SheetReorder{id(), maybe(id())};
            case 19: return SheetColor{id(), maybe(u32())};
            case 20: return PlotSet{id(), id(), maybe(text())};
            case 21: return PivotSet{id(), id(), maybe(text())};
            case 22: return PaperInsert{id(), text(), maybe(text())};
            case 23: return PaperRemove{id()};
            case 24: return PaperRename{id(), text()};
            case 25: return ResourceSet{text(), text(), text()};
            case 26: return ResourceRemove{text()};
            default: return ResourceRename{text(), text()};
        }
    }
    VersionEntry version() { return {u64(), maybe(u64()), text(), maybe(text()), text()}; }
    ServerMsg msg() {
        namespace s = server_msg;
        // As with the operations, the bound follows the number of kinds: eleven cases and the
        // default make twelve.
        switch (pick(12)) {
            case 0:
                return s::Snapshot{u64(), text(), i64(), list([&] { return std::pair(id(), bytes()); }),
                                   list([&] { return peer(); })};
            // Up to 20 operations instead of the usual 5, so longer lists occur.
            case 1: return s::ApplyCells{u64(), id(), list([&] { return op(); }, 20)};
            case 2: return s::ApplyText{id(), id(), bytes()};
            case 3: return s::Presence{list([&] { return PresenceUpdate{id(), focus()}; })};
            case 4: return s::PeerJoin{peer()};
            case 5: return s::PeerLeave{id()};
            // The drawn number is cast straight to the enum, so the bound must be kept in step
            // with the number of reasons.
            case 6: return s::Resync{static_cast<ResyncReason>(pick(3))};
            case 7: return s::Error{static_cast<ErrorCode>(pick(8)), text()};
            case 8: return s::VersionList{list([&] { return version(); })};
            case 9:
                return s::VersionDiff{u64(), VersionDiffDto{u32(), u32(), u32(), u32(), u32(), u32(), u32(), text(),
                                                            list([&] {
                                                                return CellChangeDto{text(), text(), text(), text()};
                                                            })}};
            case 10: return s::HistoryChanged{};
            default: return s::Pong{};
        }
    }

    ClientMsg client_msg() {
        namespace c = collab::client_msg;
        // Ten cases and the default make the eleven client messages.
        switch (pick(11)) {
            case 0: return c::Hello{u16(), id(), maybe(u64()), list([&] { return std::pair(id(), bytes()); })};
            case 1: return c::CellEdit{list([&] { return op(); }, 20)};
            case 2: return c::TextEdit{id(), bytes()};
            case 3: return c::Presence{focus()};
            case 4: return c::Active{flag()};
            case 5: return c::Ack{u64()};
            case 6: return c::Checkpoint{maybe(text())};
            case 7: return c::ListVersions{};
            case 8: return c::GetVersionDiff{u64()};
            case 9: return c::RestoreVersion{u64()};
            default: return c::Ping{};
        }
    }
    // Gives callers a position below n from the same engine, so their choices repeat with the seed
    // as well. n must not be 0.
    std::size_t pick_index(std::size_t n) { return pick(n); }

private:
    // The remainder lies in 0 to n - 1. An n of 0 would divide by zero, which is why list adds 1
    // to its maximum.
    std::size_t pick(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }
    std::mt19937 rng_;
};

}  // namespace collab::testing
