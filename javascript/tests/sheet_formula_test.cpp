// JavaScript formula functions on a sheet: a formula typed into a cell
// calls the loaded script's function through the sheet's host, on the
// thread that evaluates it, one cell at a time or in the pool's chunks.
#include "datatable/editing/commit.h"
#include "datatable/recalc/eval_snapshot.h"
#include "datatable/data_table.h"
#include "javascript/worker.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace javascript {
namespace {

using datatable::DataTable;
using datatable::SheetHost;

// Background work waits until the test drains it on its own thread.
class QueueHost final : public SheetHost {
public:
    explicit QueueHost(std::deque<std::function<UiStep()>>& queue) : queue_(queue) {}
    void notify() override {}
    void spawn_background(std::function<UiStep()> work) override { queue_.push_back(std::move(work)); }

private:
    std::deque<std::function<UiStep()>>& queue_;
};

// Forwards to the worker's host and notes the threads that called.
class WatchingHost final : public duck::JsFormulaHost {
public:
    explicit WatchingHost(std::shared_ptr<duck::JsFormulaHost> inner) : inner_(std::move(inner)) {}
    std::string call(std::string_view name, const std::vector<std::string>& args) override {
        {
            std::lock_guard lock(mutex_);
            threads_.insert(std::this_thread::get_id());
        }
        return inner_->call(name, args);
    }
    std::set<std::thread::id> threads() {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    std::shared_ptr<duck::JsFormulaHost> inner_;
    std::mutex mutex_;
    std::set<std::thread::id> threads_;
};

struct Sheet {
    std::deque<std::function<SheetHost::UiStep()>> queue;
    DataTable table{std::make_unique<QueueHost>(queue)};

    void type(uint64_t row, uint64_t col, std::string text) {
        ASSERT_FALSE(datatable::enter_cell_text(table, row, col, std::move(text)).has_value());
        drain();
    }
    void drain() {
        while (!queue.empty()) {
            auto work = std::move(queue.front());
            queue.pop_front();
            if (auto step = work()) step(table);
        }
    }
    std::string shown(uint64_t row, uint64_t col) const { return table.stored_value_text(row, col); }
};

std::shared_ptr<worker::FormulaWorker> worker_with_double() {
    auto worker = worker::FormulaWorker::create();
    auto loaded = worker->load_source("function DOUBLE(x) { return x * 2 }\nfunction LABEL(s) { return '<' + s + '>' }");
    EXPECT_TRUE(loaded.ok());
    return worker;
}

TEST(SheetFormula, ATypedFormulaCallsTheScriptFunction) {
    auto worker = worker_with_double();
    Sheet sheet;
    sheet.table.recalc.js_formula_host = std::make_shared<worker::JsFormulaHost>(worker);
    sheet.type(0, 0, "21");
    sheet.type(0, 1, "=DOUBLE(A1)");
    EXPECT_EQ(sheet.shown(0, 1), "42");
    sheet.type(0, 0, "2.25");
    EXPECT_EQ(sheet.shown(0, 1), "4.5");
    sheet.type(1, 1, "=LABEL(\"x\")&DOUBLE(1)");
    EXPECT_EQ(sheet.shown(1, 1), "<x>2");
    // A name neither the formula engine nor the script knows.
    sheet.type(2, 1, "=NOSUCHFN(A1)");
    EXPECT_EQ(sheet.shown(2, 1), "#JS!");
    // The evaluating thread's slot is empty again afterwards.
    EXPECT_EQ(duck::formula_host(), nullptr);
    worker->shutdown();
}

TEST(SheetFormula, WithoutAHostTheNameIsUnknown) {
    Sheet sheet;
    sheet.type(0, 0, "21");
    sheet.type(0, 1, "=DOUBLE(A1)");
    EXPECT_EQ(sheet.shown(0, 1), "#NAME?");
}

TEST(SheetFormula, ThePoolThreadsOfALargeLevelCallTheHostToo) {
    if (tbb::this_task_arena::max_concurrency() < 2) GTEST_SKIP() << "a pool of one thread";
    auto worker = worker_with_double();
    auto watching = std::make_shared<WatchingHost>(std::make_shared<worker::JsFormulaHost>(worker));
    Sheet sheet;
    sheet.table.recalc.js_formula_host = watching;
    constexpr uint64_t kRows = 1000;  // one level of 1000 cells: chunks on the pool
    sheet.type(0, 3, "1");
    for (uint64_t r = 0; r < kRows; ++r) {
        sheet.type(r, 0, std::to_string(r));
        sheet.type(r, 1, "=DOUBLE(A" + std::to_string(r + 1) + "+$D$1)");
    }
    sheet.type(0, 3, "10");
    for (uint64_t r = 0; r < kRows; ++r) ASSERT_EQ(sheet.shown(r, 1), std::to_string(2 * (r + 10))) << "row " << r;
    const std::set<std::thread::id> threads = watching->threads();
    EXPECT_TRUE(threads.size() > 1 || !threads.contains(std::this_thread::get_id()));
    EXPECT_EQ(duck::formula_host(), nullptr);
    worker->shutdown();
}

TEST(SheetFormula, AFormulaTextEvaluatedOnceSeesTheHost) {
    auto worker = worker_with_double();
    datatable::SheetEvalInput input;
    input.js_host = std::make_shared<worker::JsFormulaHost>(worker);
    EXPECT_EQ(datatable::evaluate_formula_text(input, "=DOUBLE(4)"), "8");
    EXPECT_EQ(duck::formula_host(), nullptr);
    input.js_host = nullptr;
    EXPECT_EQ(datatable::evaluate_formula_text(input, "=DOUBLE(4)"), "#NAME?");
    worker->shutdown();
}

// What a loaded script or a call queues as promise callbacks runs before
// the next formula asks: a function reading a value they set sees it.
TEST(SheetFormula, PromiseCallbacksOfTheScriptRunBeforeTheNextCall) {
    auto worker = worker::FormulaWorker::create();
    ASSERT_TRUE(worker
                    ->load_source("var rate = 0;\n"
                                  "Promise.resolve(0.25).then((r) => { rate = r; });\n"
                                  "function TAXED(x) { return x * (1 + rate); }\n"
                                  "function SETRATE(r) { Promise.resolve(r).then((v) => { rate = v; }); return r; }")
                    .ok());
    Sheet sheet;
    sheet.table.recalc.js_formula_host = std::make_shared<worker::JsFormulaHost>(worker);
    sheet.type(0, 0, "=TAXED(80)");
    EXPECT_EQ(sheet.shown(0, 0), "100");
    sheet.type(1, 0, "=SETRATE(0.5)");
    sheet.type(2, 0, "=TAXED(80)");
    EXPECT_EQ(sheet.shown(2, 0), "120");
    worker->shutdown();
}

// A string the function returns is a text in the sheet whatever it spells:
// leading zeros, a word such as TRUE or a number in exponent form stay as
// the script wrote them, while numbers stay numbers, arithmetic still reads
// a numeric text and a string spelling an error is that error.
TEST(SheetFormula, AStringTheFunctionReturnsStaysAText) {
    auto worker = worker::FormulaWorker::create();
    ASSERT_TRUE(worker
                    ->load_source("function PAD(x) { return String(x).padStart(5, '0'); }\n"
                                  "function WORD() { return 'TRUE'; }\n"
                                  "function SCI() { return '1e3'; }\n"
                                  "function NUM() { return 42; }\n"
                                  "function NA() { return '#N/A'; }")
                    .ok());
    Sheet sheet;
    sheet.table.recalc.js_formula_host = std::make_shared<worker::JsFormulaHost>(worker);
    struct Case {
        const char* formula;
        const char* shown;
    };
    const Case cases[] = {
        {"=PAD(42)", "00042"},
        {"=LEN(PAD(42))", "5"},
        {"=IF(ISTEXT(PAD(42)),\"text\",\"number\")", "text"},
        {"=PAD(42)+1", "43"},
        {"=WORD()", "TRUE"},
        {"=IF(ISTEXT(WORD()),\"text\",\"other\")", "text"},
        {"=SCI()", "1e3"},
        {"=LEN(SCI())", "3"},
        {"=NUM()", "42"},
        {"=IF(ISNUMBER(NUM()),\"number\",\"other\")", "number"},
        {"=IFERROR(NA(),\"error\")", "error"},
        {"=IFERROR(NOSUCH(),\"error\")", "error"},
    };
    uint64_t row = 0;
    for (const Case& c : cases) {
        sheet.type(row, 0, c.formula);
        EXPECT_EQ(sheet.shown(row, 0), c.shown) << c.formula;
        ++row;
    }
    worker->shutdown();
}


// An argument that is an error is the call's answer, as for the sheet's own
// functions, and the script is not asked: a sum over a failed cell is that
// failure, never a string such as "#DIV/0!2" or a number the script made up.
// A string spelling an error (a quoted literal, a cell typed after "'")
// reaches the script as that string.
TEST(SheetFormula, AnErrorArgumentIsTheCallsAnswer) {
    auto worker = worker::FormulaWorker::create();
    ASSERT_TRUE(worker
                    ->load_source("var calls = 0;\n"
                                  "function ADD(a, b) { calls++; return a + b; }\n"
                                  "function KIND(x) { calls++; return typeof x + ':' + x; }\n"
                                  "function CALLS() { return calls; }")
                    .ok());
    Sheet sheet;
    sheet.table.recalc.js_formula_host = std::make_shared<worker::JsFormulaHost>(worker);
    sheet.type(0, 0, "=1/0");
    sheet.type(1, 0, "5");
    sheet.type(2, 0, "'#N/A");
    sheet.type(3, 0, "#VALUE!");
    struct Case {
        const char* formula;
        const char* shown;
    };
    const Case cases[] = {
        {"=ADD(A1,2)", "#DIV/0!"},
        {"=ADD(2,1/0)", "#DIV/0!"},
        {"=ADD(NA(),A1)", "#N/A"},
        {"=KIND(A1:A1)", "#DIV/0!"},
        {"=KIND(A4)", "#VALUE!"},
        {"=IFERROR(ADD(A1,1),\"caught\")", "caught"},
        {"=IF(ISERROR(KIND(A1)),\"error\",\"value\")", "error"},
        {"=KIND(A3)", "string:#N/A"},
        {"=KIND(\"#REF!\")", "string:#REF!"},
        {"=ADD(A2,2)", "7"},
    };
    uint64_t row = 0;
    for (const Case& c : cases) {
        sheet.type(row, 2, c.formula);
        EXPECT_EQ(sheet.shown(row, 2), c.shown) << c.formula;
        ++row;
    }
    // Only the three calls without an error argument ran the script.
    sheet.type(row, 2, "=CALLS()");
    EXPECT_EQ(sheet.shown(row, 2), "3");
    // The failed cell mended, the callers compute from it.
    sheet.type(0, 0, "=10/4");
    EXPECT_EQ(sheet.shown(0, 2), "4.5");
    EXPECT_EQ(sheet.shown(3, 2), "number:2.5");
    worker->shutdown();
}

// The script takes one value per argument. A range of more than one cell,
// or a whole column, is "#VALUE!" as it is where the sheet reads one value,
// never its first cell alone: a total over A1:A3 that added up A1 would be
// a wrong number without a sign. A range of one cell is that cell.
TEST(SheetFormula, ARangeOfSeveralCellsIsNoArgument) {
    auto worker = worker::FormulaWorker::create();
    ASSERT_TRUE(worker->load_source("function TOTAL(x) { return Number(x) + 0.5; }").ok());
    Sheet sheet;
    sheet.table.recalc.js_formula_host = std::make_shared<worker::JsFormulaHost>(worker);
    sheet.type(0, 0, "1");
    sheet.type(1, 0, "2");
    sheet.type(2, 0, "3");
    struct Case {
        const char* formula;
        const char* shown;
    };
    const Case cases[] = {
        {"=TOTAL(A1:A3)", "#VALUE!"},
        {"=TOTAL(A1:B1)", "#VALUE!"},
        {"=TOTAL(A:A)", "#VALUE!"},
        {"=TOTAL(A2:A2)", "2.5"},
        {"=TOTAL(A3)", "3.5"},
        {"=TOTAL(SUM(A1:A3))", "6.5"},
    };
    uint64_t row = 0;
    for (const Case& c : cases) {
        sheet.type(row, 3, c.formula);
        EXPECT_EQ(sheet.shown(row, 3), c.shown) << c.formula;
        ++row;
    }
    worker->shutdown();
}

// A text the sheet keeps as a text whatever it spells reaches the script as
// that string: product codes typed after "'" keep their leading zeros, a
// quoted TRUE is no boolean, and a script's own string handed to another
// call stays a string, and so does a text made in the formula itself ("007",
// LEFT(...), a join). Numbers stay numbers and blanks the empty string.
TEST(SheetFormula, ATextCellReachesTheScriptAsAString) {
    auto worker = worker::FormulaWorker::create();
    ASSERT_TRUE(worker
                    ->load_source("function KIND(x) { return typeof x + ':' + x; }\n"
                                  "function SKU(code) { return 'SKU-' + code; }\n"
                                  "function PAD(x) { return String(x).padStart(5, '0'); }")
                    .ok());
    Sheet sheet;
    sheet.table.recalc.js_formula_host = std::make_shared<worker::JsFormulaHost>(worker);
    sheet.type(0, 0, "'00042");
    sheet.type(1, 0, "'TRUE");
    sheet.type(2, 0, "''x");
    sheet.type(3, 0, "42");
    struct Case {
        const char* formula;
        const char* shown;
    };
    const Case cases[] = {
        {"=SKU(A1)", "SKU-00042"},
        {"=KIND(A1)", "string:00042"},
        {"=KIND(A1:A1)", "string:00042"},
        {"=KIND(A2)", "string:TRUE"},
        {"=KIND(A3)", "string:'x"},
        {"=KIND(\"'\"&\"y\")", "string:'y"},
        {"=KIND(PAD(7))", "string:00007"},
        {"=KIND(A4)", "number:42"},
        {"=KIND(A4+1)", "number:43"},
        {"=KIND(A5)", "string:"},
        // Texts made in the formula itself: a quoted literal, a text
        // function's result and a join keep their leading zeros.
        {"=KIND(\"007\")", "string:007"},
        {"=KIND(LEFT(\"0099\",3))", "string:009"},
        {"=KIND(\"00\"&A4)", "string:0042"},
        {"=KIND(TEXT(5,\"000\"))", "string:005"},
        {"=KIND(\"TRUE\")", "string:TRUE"},
        {"=KIND(TRUE)", "boolean:true"},
        {"=KIND(LEN(\"abc\"))", "number:3"},
    };
    uint64_t row = 0;
    for (const Case& c : cases) {
        sheet.type(row, 2, c.formula);
        EXPECT_EQ(sheet.shown(row, 2), c.shown) << c.formula;
        ++row;
    }
    worker->shutdown();
}

// A string the script returns is a text however it begins: a rank such as
// "#1 seller" or a colour code such as "#FF8800" is no error for IFERROR,
// ISERROR or ISERR to catch, in the formula that calls the script or in a
// cell reading the caller. Only a string spelling one of the sheet's error
// values ("#N/A") stands for that error.
TEST(SheetFormula, AStringBeginningWithAHashIsATextNotAnError) {
    auto worker = worker::FormulaWorker::create();
    ASSERT_TRUE(worker
                    ->load_source("function TOPSELLER() { return '#1 seller'; }\n"
                                  "function COLOUR() { return '#FF8800'; }\n"
                                  "function MISSING() { return '#N/A'; }\n"
                                  "function DOUBLE(x) { return x * 2 }")
                    .ok());
    Sheet sheet;
    sheet.table.recalc.js_formula_host = std::make_shared<worker::JsFormulaHost>(worker);
    sheet.type(0, 0, "=TOPSELLER()");
    struct Case {
        const char* formula;
        const char* shown;
    };
    const Case cases[] = {
        {"=TOPSELLER()", "#1 seller"},
        {"=IFERROR(TOPSELLER(),\"none\")", "#1 seller"},
        {"=IFERROR(COLOUR(),\"none\")", "#FF8800"},
        {"=IF(ISERROR(TOPSELLER()),\"error\",\"text\")", "text"},
        {"=IF(ISERR(COLOUR()),\"error\",\"text\")", "text"},
        {"=IF(ISNA(TOPSELLER()),\"error\",\"text\")", "text"},
        {"=IFERROR(A1,\"none\")", "#1 seller"},
        {"=IF(ISERROR(A1),\"error\",\"text\")", "text"},
        // The error values themselves are still caught.
        {"=IFERROR(MISSING(),\"none\")", "none"},
        {"=IF(ISNA(MISSING()),\"n/a\",\"other\")", "n/a"},
        {"=IFERROR(DOUBLE(1/0),\"none\")", "none"},
        {"=IF(ISERR(DOUBLE(1/0)),\"error\",\"text\")", "error"},
    };
    uint64_t row = 0;
    for (const Case& c : cases) {
        sheet.type(row, 2, c.formula);
        EXPECT_EQ(sheet.shown(row, 2), c.shown) << c.formula;
        ++row;
    }
    worker->shutdown();
}

}  // namespace
}  // namespace javascript
