#include "sheetcore/cell_store.h"

#include <cmath>
#include <limits>

#include <optional>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "sheetcore/text_number.h"

namespace sheetcore {
namespace {

const CellRow::Dense& dense_of(const CellStore& store, std::uint32_t row) {
    const CellRow* r = store.row(row);
    EXPECT_NE(r, nullptr);
    EXPECT_TRUE(r->is_dense());
    return std::get<CellRow::Dense>(r->form);
}

void write_cols(CellStore& store, std::uint32_t row, std::initializer_list<std::size_t> cols) {
    for (std::size_t c : cols) store.set_text(row, c, "c" + std::to_string(c));
}

TEST(CellStore, PromotionNeedsFourCellsAtQuarterFill) {
    struct Case {
        std::initializer_list<std::size_t> cols;
        bool dense;
        std::size_t cells;
    } cases[] = {
        {{0, 10, 20}, false, 0},      // three cells always stay sparse
        {{0, 1, 2}, false, 0},
        {{0, 10, 20, 30}, false, 0},  // 4/31 < 0.25
        {{0, 1, 2, 3}, true, 4},
        {{0, 1, 2, 12}, true, 13},    // 4/13
        {{5, 6, 7, 20}, true, 16},    // 4/16 is exactly a quarter
        {{5, 6, 7, 21}, false, 0},    // 4/17
    };
    for (const Case& c : cases) {
        CellStore store;
        write_cols(store, 3, c.cols);
        const CellRow* row = store.row(3);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->is_dense(), c.dense) << *c.cols.begin() << ".." << *(c.cols.end() - 1);
        if (c.dense) {
            EXPECT_EQ(dense_of(store, 3).cells.size(), c.cells);
        }
        for (std::size_t col : c.cols) EXPECT_EQ(store.text_at(3, col), "c" + std::to_string(col));
    }
    CellStore store;
    write_cols(store, 0, {0, 1, 2, 12});
    const auto& d = dense_of(store, 0);
    EXPECT_EQ(d.first_col, 0u);
    int blanks = 0;
    for (const Value& v : d.cells) blanks += v.is_blank();
    EXPECT_EQ(blanks, 9);
}

TEST(CellStore, OverwriteRerunsPromotionCheck) {
    CellStore store;
    write_cols(store, 0, {0, 1, 2});
    store.set_text(0, 30, "far");
    EXPECT_FALSE(store.row(0)->is_dense());  // 4/31
    store.clear_cell(0, 30);
    store.set_text(0, 3, "x");               // 4 entries over 0..3: dense
    EXPECT_TRUE(store.row(0)->is_dense());

    // Overwriting an entry of a 4-entry sparse row is a write like any other.
    CellStore other;
    write_cols(other, 0, {0, 10, 20, 30});
    other.set_text(0, 10, "again");
    EXPECT_FALSE(other.row(0)->is_dense());
    EXPECT_EQ(other.text_at(0, 10), "again");
}

TEST(CellStore, DenseRowGrowsAtFrontAndEnd) {
    CellStore front;
    write_cols(front, 1, {5, 6, 7, 8});
    front.clear_cell(1, 8);  // a dense row keeps its length: cells 5..8
    ASSERT_EQ(dense_of(front, 1).cells.size(), 4u);
    front.set_text(1, 2, "new");
    const auto& f = dense_of(front, 1);
    EXPECT_EQ(f.first_col, 2u);
    ASSERT_EQ(f.cells.size(), 7u);
    EXPECT_EQ(front.text_at(1, 2), "new");
    EXPECT_TRUE(f.cells[1].is_blank());
    EXPECT_TRUE(f.cells[2].is_blank());
    EXPECT_EQ(front.text_at(1, 5), "c5");
    EXPECT_EQ(front.text_at(1, 7), "c7");

    CellStore end;
    write_cols(end, 1, {5, 6, 7, 8});
    end.set_text(1, 12, "tail");
    const auto& e = dense_of(end, 1);
    EXPECT_EQ(e.first_col, 5u);
    ASSERT_EQ(e.cells.size(), 8u);
    EXPECT_EQ(end.text_at(1, 12), "tail");
    EXPECT_TRUE(e.cells[4].is_blank());
    // Far writes never make a dense row sparse again.
    end.set_text(1, 1000, "far");
    EXPECT_EQ(dense_of(end, 1).cells.size(), 996u);
}

TEST(CellStore, ClearingRemovesEmptyRows) {
    CellStore store;
    store.set_text(4, 9, "only");
    store.clear_cell(4, 8);  // never written: nothing changes
    ASSERT_NE(store.row(4), nullptr);
    store.clear_cell(7, 0);  // absent row
    EXPECT_EQ(store.row_count(), 1u);
    store.clear_cell(4, 9);
    EXPECT_EQ(store.row(4), nullptr);
    EXPECT_EQ(store.row_count(), 0u);

    write_cols(store, 2, {0, 1, 2, 3});
    ASSERT_TRUE(store.row(2)->is_dense());
    for (std::size_t c : {3, 1, 0}) {
        store.clear_cell(2, c);
        ASSERT_NE(store.row(2), nullptr) << c;
        EXPECT_EQ(dense_of(store, 2).cells.size(), 4u);
    }
    store.clear_cell(2, 1);  // already blank
    ASSERT_NE(store.row(2), nullptr);
    store.clear_cell(2, 2);
    EXPECT_EQ(store.row(2), nullptr);
}

TEST(CellStore, TextAtIsEmptyWhereNothingIsStored) {
    CellStore store;
    write_cols(store, 0, {4, 5, 7, 8});
    ASSERT_TRUE(store.row(0)->is_dense());
    EXPECT_EQ(store.text_at(0, 6), "");   // blank dense slot
    EXPECT_EQ(store.text_at(0, 3), "");   // left of first_col
    EXPECT_EQ(store.text_at(0, 9), "");   // right of the run
    EXPECT_EQ(store.text_at(1, 4), "");   // missing row
    EXPECT_EQ(store.value_at(0, 6), Value());
    EXPECT_TRUE(store.value_at(0, 4).is_text());
    // Columns beyond 32 bits are clamped to the last column, never wrapped.
    EXPECT_EQ(store.text_at(0, (std::size_t{1} << 32) + 4), "");
    // An empty text is stored like any other.
    store.set_text(9, 0, "");
    ASSERT_NE(store.row(9), nullptr);
    EXPECT_TRUE(store.value_at(9, 0).is_text());
}

TEST(CellStore, TextsStayInternedAndShared) {
    CellStore store;
    store.set_text(0, 0, "same");
    store.set_text(5, 3, "same");
    store.clear_cell(0, 0);
    EXPECT_EQ(store.strings().size(), 1u);
    EXPECT_EQ(store.value_at(5, 3), Value::text(0));
}

// A cleared cell gives back what it held; writing a text again with an id
// is the same as interning it, whatever the id, and adds no text when the
// id is the text's own.
TEST(CellStore, ATextWrittenWithAKnownIdIsTheInternedOne) {
    CellStore store;
    store.set_text(0, 0, "alpha");
    store.set_text(0, 1, "beta");
    EXPECT_EQ(store.clear_cell(0, 0), Value::text(0));
    EXPECT_EQ(store.clear_cell(0, 0), Value());
    EXPECT_EQ(store.clear_cell(9, 9), Value());
    struct Case {
        const char* text;
        std::uint32_t id;
        Value stored;
        std::size_t texts_after;
    };
    const Case cases[] = {
        {"alpha", 0, Value::text(0), 2},           // its own id
        {"alpha", 1, Value::text(0), 2},           // another text's id
        {"alpha", 7, Value::text(0), 2},           // an id never issued
        {"alpha", UINT32_MAX, Value::text(0), 2},  // none
        {"gamma", 0, Value::text(2), 3},           // a text not yet held
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " with id " + std::to_string(c.id));
        CellStore copy = store;
        copy.set_text(3, 2, c.text, c.id);
        EXPECT_EQ(copy.value_at(3, 2), c.stored);
        EXPECT_EQ(copy.text_at(3, 2), c.text);
        EXPECT_EQ(copy.strings().size(), c.texts_after);
        EXPECT_EQ(copy.text_at(0, 1), "beta");
    }
}

// Random writes and clears against a plain map: every read agrees and the
// row layout invariants hold throughout.
TEST(CellStore, AgreesWithReferenceMap) {
    std::mt19937 rng(12345);
    CellStore store;
    std::map<std::pair<std::uint32_t, std::size_t>, std::string> expected;
    for (int step = 0; step < 20000; ++step) {
        std::uint32_t row = rng() % 8;
        std::size_t col = rng() % 2 == 0 ? rng() % 24 : rng() % 200;
        if (rng() % 3 == 0) {
            store.clear_cell(row, col);
            expected.erase({row, col});
        } else {
            std::string text = "t" + std::to_string(rng() % 50);
            store.set_text(row, col, text);
            expected[{row, col}] = text;
        }
        if (step % 97 != 0) continue;
        for (std::uint32_t r = 0; r < 8; ++r) {
            bool any = false;
            for (std::size_t c = 0; c < 210; ++c) {
                auto it = expected.find({r, c});
                ASSERT_EQ(store.text_at(r, c), it == expected.end() ? "" : it->second);
                any = any || it != expected.end();
            }
            const CellRow* cr = store.row(r);
            ASSERT_EQ(cr != nullptr, any);
            if (cr != nullptr && !cr->is_dense()) {
                const auto& entries = std::get<CellRow::Sparse>(cr->form).entries;
                for (std::size_t i = 1; i < entries.size(); ++i) {
                    ASSERT_LT(entries[i - 1].first, entries[i].first);
                }
            }
        }
    }
}

// Many rows written and cleared in random order: rows are found exactly
// while they hold a cell, whatever was removed around them.
TEST(CellStore, ManyRowsComeAndGo) {
    std::mt19937 rng(99);
    CellStore store;
    std::map<std::uint32_t, std::string> expected;
    for (int step = 0; step < 200000; ++step) {
        // Clustered and scattered row numbers, so probe runs collide.
        std::uint32_t row = rng() % 2 ? rng() % 3000 : rng();
        if (rng() % 2 == 0 && !expected.empty()) {
            auto it = expected.lower_bound(row);
            if (it == expected.end()) it = expected.begin();
            store.clear_cell(it->first, 0);
            expected.erase(it);
        } else {
            std::string text = std::to_string(row);
            store.set_text(row, 0, text);
            expected[row] = text;
        }
    }
    EXPECT_EQ(store.row_count(), expected.size());
    for (const auto& [row, text] : expected) ASSERT_EQ(store.text_at(row, 0), text) << row;
    for (std::uint32_t row = 0; row < 3000; ++row) {
        ASSERT_EQ(store.row(row) != nullptr, expected.count(row) == 1) << row;
    }
    for (const auto& [row, text] : std::map<std::uint32_t, std::string>(expected)) {
        store.clear_cell(row, 0);
    }
    EXPECT_EQ(store.row_count(), 0u);
    EXPECT_EQ(store.text_at(expected.begin()->first, 0), "");
}

TEST(CellStore, RowsMovedKeepTheirCellsAndTheOriginalStays) {
    CellStore store;
    for (std::uint32_t r = 0; r < 40; ++r) {
        store.set_text(r, 0, "a" + std::to_string(r));
        // Rows 0..9 dense, the rest sparse.
        if (r < 10)
            for (std::size_t c = 1; c < 8; ++c) store.set_text(r, c, "d" + std::to_string(c));
    }
    // Rows 3 and 5 go; the rest move up by the rows gone before them.
    CellStore moved = store.with_rows_moved([](std::uint32_t r) -> std::optional<std::uint32_t> {
        if (r == 3 || r == 5) return std::nullopt;
        return r - (r > 5 ? 2 : r > 3 ? 1 : 0);
    });
    EXPECT_EQ(moved.row_count(), 38u);
    EXPECT_EQ(moved.text_at(3, 0), "a4");
    EXPECT_EQ(moved.text_at(4, 0), "a6");
    EXPECT_EQ(moved.text_at(37, 0), "a39");
    EXPECT_EQ(moved.text_at(4, 7), "d7");
    EXPECT_TRUE(moved.row(4)->is_dense());
    EXPECT_EQ(moved.text_at(38, 0), "");
    EXPECT_EQ(store.text_at(3, 0), "a3");
    // The copy takes writes of its own.
    moved.set_text(0, 0, "new");
    EXPECT_EQ(moved.text_at(0, 0), "new");
    EXPECT_EQ(store.text_at(0, 0), "a0");
}

// Copies and moved copies share their rows and strings, and a write on one
// side, before or after further moves, never shows on the other: checked
// against plain maps over many pages of rows, with scattered drops, a
// reversal and writes into both sides.
TEST(CellStore, SharedCopiesStayApartUnderWritesAndMoves) {
    using Texts = std::map<std::pair<std::uint32_t, std::size_t>, std::string>;
    constexpr std::uint32_t kRows = 3000;
    CellStore store;
    Texts expected;
    auto write = [](CellStore& s, Texts& e, std::uint32_t r, std::size_t c, const std::string& t) {
        s.set_text(r, c, t);
        e[{r, c}] = t;
    };
    for (std::uint32_t r = 0; r < kRows; ++r) {
        write(store, expected, r, 0, "k" + std::to_string(r % 500));
        // Every third row dense, the others sparse.
        if (r % 3 == 0)
            for (std::size_t c = 1; c < 6; ++c) write(store, expected, r, c, "v" + std::to_string(r * 7 + c));
    }
    auto agrees = [](const CellStore& s, const Texts& e, std::uint32_t rows) {
        std::size_t row_count = 0;
        for (std::uint32_t r = 0; r < rows; ++r) {
            bool any = false;
            for (std::size_t c = 0; c < 7; ++c) {
                auto it = e.find({r, c});
                if (s.text_at(r, c) != (it == e.end() ? "" : it->second)) return false;
                any = any || it != e.end();
            }
            if ((s.row(r) != nullptr) != any) return false;
            row_count += any ? 1 : 0;
        }
        return s.row_count() == row_count;
    };
    auto moved_map = [](const Texts& e, auto to) {
        Texts out;
        for (const auto& [cell, text] : e)
            if (auto r = to(cell.first)) out[{*r, cell.second}] = text;
        return out;
    };

    // Every seventh row goes, the rest close up.
    auto drop = [](std::uint32_t r) -> std::optional<std::uint32_t> {
        if (r % 7 == 3) return std::nullopt;
        return r - (r + 3) / 7;
    };
    CellStore dropped = store.with_rows_moved(drop);
    Texts dropped_expected = moved_map(expected, drop);
    // The rows reversed, as a sort would.
    auto reverse = [](std::uint32_t r) -> std::optional<std::uint32_t> { return kRows - 1 - r; };
    CellStore reversed = dropped.with_rows_moved(reverse);
    Texts reversed_expected = moved_map(dropped_expected, reverse);

    CellStore copy = store;
    Texts copy_expected = expected;
    for (std::uint32_t r = 0; r < kRows; r += 37) {
        write(store, expected, r, 2, "store" + std::to_string(r));
        write(copy, copy_expected, r, 4, "copy" + std::to_string(r));
        write(reversed, reversed_expected, r, 1, "reversed" + std::to_string(r));
        store.clear_cell(r + 1, 0);
        expected.erase({r + 1, 0});
        reversed.clear_cell(r + 2, 0);
        reversed_expected.erase({r + 2, 0});
    }
    EXPECT_TRUE(agrees(store, expected, kRows));
    EXPECT_TRUE(agrees(copy, copy_expected, kRows));
    EXPECT_TRUE(agrees(dropped, dropped_expected, kRows));
    EXPECT_TRUE(agrees(reversed, reversed_expected, kRows));
    // Texts interned on one side are not in the others' tables.
    EXPECT_TRUE(store.strings().find("store0").has_value());
    EXPECT_FALSE(copy.strings().find("store0").has_value());
    EXPECT_FALSE(dropped.strings().find("reversed0").has_value());
    EXPECT_EQ(copy.strings().get(*copy.strings().find("k7")), "k7");
}

// Whether two rows hold the same cells in the same form.
bool same_row(const CellRow* a, const CellRow* b) {
    if (!a || !b) return a == b;
    if (a->is_dense() != b->is_dense()) return false;
    if (a->is_dense()) {
        const auto& x = std::get<CellRow::Dense>(a->form);
        const auto& y = std::get<CellRow::Dense>(b->form);
        return x.first_col == y.first_col && x.filled == y.filled && x.cells == y.cells;
    }
    return std::get<CellRow::Sparse>(a->form).entries == std::get<CellRow::Sparse>(b->form).entries;
}

// Many texts put at once leave the store as the same writes one by one do:
// the same ids for the same texts (a right known id, a wrong one, none, a
// text new to the table), rows new and held, rows that turn dense only
// after several of their cells; the store the writes' copy shares its rows
// with keeps its own.
TEST(CellStore, ManyTextsPutAtOnceLeaveTheStoreAsOneByOne) {
    constexpr std::uint32_t kRows = 4000;
    CellStore store;
    for (std::uint32_t r = 0; r < kRows; ++r) {
        store.set_text(r, 0, "k" + std::to_string(r % 300));
        if (r % 4 == 0)
            for (std::size_t c = 1; c < 6; ++c) store.set_text(r, c, "v" + std::to_string(r + c));
    }
    const CellStore moved = store.with_rows_moved([](std::uint32_t r) -> std::optional<std::uint32_t> { return kRows - 1 - r; });
    std::mt19937 rng(5);
    std::vector<std::string> texts;
    std::vector<CellStore::PlacedText> cells;
    for (int i = 0; i < 30'000; ++i) {
        // Held rows and rows beyond them; up to 9 columns, so some sparse
        // rows turn dense on the way.
        const std::uint32_t row = rng() % 3 == 0 ? kRows + rng() % 2000 : rng() % kRows;
        const std::size_t col = rng() % 9;
        const std::uint32_t n = rng() % 400;
        texts.push_back(rng() % 5 == 0 ? "new" + std::to_string(n) : "k" + std::to_string(n % 300));
        std::uint32_t id = CellStore::kNoText;
        if (auto held = moved.strings().find(texts.back()); held && rng() % 2 == 0) id = *held;
        else if (rng() % 3 == 0) id = rng() % 50;  // another text's, or none held
        cells.push_back({row, col, {}, id});
    }
    for (size_t i = 0; i < cells.size(); ++i) cells[i].text = texts[i];

    CellStore at_once = moved;
    at_once.put_texts(cells);
    CellStore one_by_one = moved;
    for (const CellStore::PlacedText& c : cells) one_by_one.set_text(c.row, c.col, c.text, c.known_id);

    ASSERT_EQ(at_once.strings().size(), one_by_one.strings().size());
    for (std::uint32_t id = 0; id < one_by_one.strings().size(); ++id)
        ASSERT_EQ(at_once.strings().get(id), one_by_one.strings().get(id)) << id;
    EXPECT_EQ(at_once.row_count(), one_by_one.row_count());
    std::size_t dense = 0;
    for (std::uint32_t r = 0; r < kRows + 2000; ++r) {
        ASSERT_TRUE(same_row(at_once.row(r), one_by_one.row(r))) << "row " << r;
        dense += at_once.row(r) && at_once.row(r)->is_dense() ? 1 : 0;
    }
    EXPECT_GT(dense, kRows / 4);
    // The store before the move, and the moved one, kept theirs.
    for (std::uint32_t r = 0; r < kRows; ++r) {
        ASSERT_EQ(store.text_at(r, 0), "k" + std::to_string(r % 300));
        ASSERT_EQ(moved.text_at(kRows - 1 - r, 0), "k" + std::to_string(r % 300));
        ASSERT_EQ(moved.text_at(kRows - 1 - r, 7), "");
    }
}

// Whether two stores hold the same: every id's text and reading in id
// order, an index that finds each text under its id, and the same rows in
// the same order, each in the same form with the same cells.
void expect_same_store(const CellStore& got, const CellStore& want) {
    ASSERT_EQ(got.strings().size(), want.strings().size());
    ASSERT_EQ(got.text_readings().size(), want.text_readings().size());
    for (std::uint32_t id = 0; id < want.strings().size(); ++id) {
        ASSERT_EQ(got.strings().get(id), want.strings().get(id)) << "id " << id;
        ASSERT_EQ(got.strings().find(want.strings().get(id)), id) << "id " << id;
        const double a = got.text_reading(id), b = want.text_reading(id);
        ASSERT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << "id " << id;
    }
    std::vector<std::pair<std::uint32_t, const CellRow*>> got_rows, want_rows;
    got.for_each_row([&](std::uint32_t r, const CellRow& row) { got_rows.emplace_back(r, &row); });
    want.for_each_row([&](std::uint32_t r, const CellRow& row) { want_rows.emplace_back(r, &row); });
    ASSERT_EQ(got_rows.size(), want_rows.size());
    for (std::size_t i = 0; i < want_rows.size(); ++i) {
        ASSERT_EQ(got_rows[i].first, want_rows[i].first) << "position " << i;
        ASSERT_TRUE(same_row(got_rows[i].second, want_rows[i].second)) << "row " << want_rows[i].first;
        ASSERT_EQ(got.row(want_rows[i].first), got_rows[i].second);
    }
}

// Cells put at once build the store that writing them one by one builds,
// on the plain path and on the parallel one, into an empty store and into
// one that already holds rows and texts and shares them with a copy. The
// texts repeat or not, include the empty text and numbers; rows come back
// in any order, some turning dense (growing at the front as well as at the
// end) and some staying sparse; rows and columns reach the limits, where
// columns past 2^32 - 1 fall onto it. 300,000 distinct texts make some
// hash collisions certain.
TEST(CellStore, TextsPutAtOnceBuildTheStoreOneByOneWould) {
    struct Case {
        const char* name;
        std::size_t cells;
        std::uint32_t first_row;
        std::uint32_t row_span;
        std::size_t first_col;
        std::size_t col_span;
        std::uint32_t kinds;  // distinct texts the cells draw from
        bool held;            // written into a store holding rows and texts
    } cases[] = {
        {"small", 3000, 0, 800, 0, 8, 300, false},
        {"small held", 3000, 0, 800, 0, 8, 300, true},
        {"few texts", 60'000, 0, 20'000, 0, 6, 200, false},
        {"few texts held", 60'000, 0, 20'000, 0, 6, 200, true},
        {"distinct texts", 60'000, 0, 50'000, 0, 4, 1'000'000, false},
        {"distinct texts held", 60'000, 0, 50'000, 0, 4, 1'000'000, true},
        {"wide sparse rows", 40'000, 0, 5'000, 0, 100'000, 30'000, false},
        {"last rows and columns", 60'000, UINT32_MAX - 30'000, 30'001, std::size_t{UINT32_MAX} - 6, 12, 40'000, false},
        {"many distinct texts", 400'000, 0, 150'000, 0, 3, 300'000, false},
    };
    const auto text_of = [](std::uint32_t k) -> std::string {
        if (k == 0) return "";
        if (k % 2 == 0) return std::to_string(k);
        return "=A" + std::to_string(k) + std::string(k % 23, 'x');
    };
    std::size_t dense = 0, sparse = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(11);
        CellStore held;
        CellStore held_twin;
        if (c.held) {
            for (std::uint32_t r = 0; r < c.row_span; r += 3) {
                const std::string text = text_of(rng() % c.kinds);
                held.set_text(c.first_row + r, c.first_col + r % c.col_span, text);
                held_twin.set_text(c.first_row + r, c.first_col + r % c.col_span, text);
            }
        }
        std::vector<std::string> texts;
        std::vector<CellStore::PlacedText> cells;
        for (std::size_t i = 0; i < c.cells; ++i) {
            const std::uint32_t row = c.first_row + rng() % c.row_span;
            // One cell in four lands far out, so its row stays sparse or
            // grows at the front when it turns dense.
            const std::size_t col = c.first_col + (rng() % 4 == 0 ? rng() % (c.col_span * 64) : rng() % c.col_span);
            // The empty text now and then; more often one text again.
            const std::uint32_t k = rng() % 16 == 0 ? 0 : rng() % c.kinds;
            texts.push_back(text_of(k));
            std::uint32_t known = CellStore::kNoText;
            if (auto id = held.strings().find(texts.back()); id && rng() % 2 == 0) known = *id;
            else if (rng() % 8 == 0) known = rng() % 100;  // another text's id, or none
            cells.push_back({row, col, {}, known});
        }
        for (std::size_t i = 0; i < cells.size(); ++i) cells[i].text = texts[i];

        CellStore at_once = held;
        at_once.put_texts(cells);
        CellStore one_by_one = held;
        for (const CellStore::PlacedText& p : cells) one_by_one.set_text(p.row, p.col, p.text, p.known_id);
        expect_same_store(at_once, one_by_one);
        one_by_one.for_each_row([&](std::uint32_t, const CellRow& row) { ++(row.is_dense() ? dense : sparse); });
        // The store it was put into shares its pages, and kept its own.
        expect_same_store(held, held_twin);
    }
    EXPECT_GT(dense, 2'000u);
    EXPECT_GT(sparse, 10'000u);
}

// A move that sends two rows to one row number keeps the row that comes
// later in the store's order, as writing the rows one by one would.
TEST(CellStore, RowsMovedOntoOneRowKeepOne) {
    CellStore store;
    store.set_text(0, 0, "first");
    store.set_text(1, 0, "second");
    store.set_text(2, 0, "third");
    CellStore moved = store.with_rows_moved([](std::uint32_t r) -> std::optional<std::uint32_t> {
        return r == 2 ? 2u : 5u;
    });
    EXPECT_EQ(moved.row_count(), 2u);
    EXPECT_EQ(moved.text_at(5, 0), "second");
    EXPECT_EQ(moved.text_at(2, 0), "third");
}

// Each text's number reading is kept beside it from its first write and
// stays right in copies and moved stores that go on writing apart: the
// reading of every stored cell is the reading of its text. Texts where the
// short path and the full parse meet, and the marks for "" and formulas.
TEST(CellStore, EveryTextKeepsItsNumberReading) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* text;
        double reading;
    } cases[] = {
        {"42", 42}, {"-7.25", -7.25}, {" 12 ", 12}, {"+5", 5}, {"5.", 5}, {".5", 0.5}, {"1e3", 1000},
        {"0.1", 0.1}, {"123456789012345.6", 123456789012345.6}, {"999999999999999", 999999999999999},
        {"9007199254740993", 9007199254740992.0}, {"12345678901234567", 12345678901234567.0},
        {"1.7976931348623157e308", 1.7976931348623157e308}, {"4.9e-324", 4.9e-324}, {"007", 7},
        {"1e309", nan}, {"1,000", nan}, {"north", nan}, {"'42", nan}, {"-", nan}, {"inf", nan}, {"TRUE", nan},
        {"#N/A", nan}, {"=1+2", kFormulaTextReading}, {"", kEmptyTextReading},
    };
    const auto same = [](double a, double b) {
        return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
    };
    CellStore store;
    for (std::uint32_t i = 0; i < std::size(cases); ++i) {
        store.set_text(i, 0, cases[i].text);
        const Value v = store.value_at(i, 0);
        ASSERT_TRUE(v.is_text());
        EXPECT_TRUE(same(store.text_reading(v.text_id()), cases[i].reading)) << cases[i].text;
        EXPECT_TRUE(same(text_number_reading(cases[i].text), cases[i].reading)) << cases[i].text;
    }
    store.set_text(40, 0, "-0");
    EXPECT_TRUE(same(store.text_reading(store.value_at(40, 0).text_id()), -0.0));
    EXPECT_TRUE(std::isnan(store.text_reading(100000))) << "an id never given";

    // Many texts (more than one page of readings), written to a copy and a
    // moved store while the original goes on: every cell reads as its text.
    for (std::uint32_t i = 0; i < 3000; ++i) store.set_text(100 + i / 50, i % 50, std::to_string(i) + ".5");
    CellStore copy = store;
    CellStore moved = store.with_rows_moved([](std::uint32_t r) -> std::optional<std::uint32_t> { return r + 1000; });
    for (std::uint32_t i = 0; i < 2000; ++i) {
        store.set_text(300, i, "s" + std::to_string(i));
        copy.set_text(300, i, std::to_string(i) + "e2");
        moved.set_text(300, i, "-" + std::to_string(i));
    }
    for (const CellStore* s : {&store, &copy, &moved})
        for (std::uint32_t row = 0; row < 1400; ++row)
            for (std::uint32_t col = 0; col < (row == 300 ? 2000u : 50u); ++col) {
                const Value v = s->value_at(row, col);
                if (!v.is_text()) continue;
                ASSERT_TRUE(same(s->text_reading(v.text_id()), text_number_reading(s->text_at(row, col))))
                    << row << "," << col << " " << s->text_at(row, col);
            }
    EXPECT_EQ(copy.text_reading(copy.value_at(300, 7).text_id()), 700);
    EXPECT_EQ(moved.text_reading(moved.value_at(1100, 3).text_id()), 3.5);
    // A text written again with the id an undo step kept reads as before.
    const std::uint32_t id = store.value_at(100, 1).text_id();
    store.clear_cell(100, 1);
    store.set_text(100, 1, "1.5", id);
    EXPECT_EQ(store.text_reading(store.value_at(100, 1).text_id()), 1.5);
}

}  // namespace
}  // namespace sheetcore
