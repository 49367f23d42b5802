// The twelve methods of `vantor` against a fake application that answers
// on the run's channel from its own thread: what each call sends, what it
// returns, and each failure with its exact text, before anything is sent.
#include "javascript/engine/context.h"
#include "javascript/macro_op.h"
#include "javascript/tests/script_probe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace javascript {
namespace {

using testing::probe;

// Records every message as a line of text and answers the requests: cells
// of any sheet but "Nope" from `cells`, a fixed tab list and selection, SQL
// that fails for the query "fail".
class FakeApp {
public:
    // The key is the zero-based row and column, so {4, 1} is B5. The sheet is no part of it: every
    // sheet but "Nope" shows the same cells. The serving thread reads the map without a lock, so
    // change it only while no request is outstanding, as after a take().
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> cells;
    // Set by the test and read by the serving thread, hence atomic. While it is true, answer()
    // sends nothing and the reply handle dies with its message, which the waiting script sees as a
    // closed channel.
    std::atomic<bool> drop_requests{false};
    std::atomic<bool> no_selection{false};

    // The thread starts in the body, not in the initializer list, because it uses mutex_ and
    // seen_, which are declared after thread_ and would not exist yet.
    FakeApp() {
        auto [tx, rx] = platform::channel<MacroOp>();
        tx_ = std::move(tx);
        thread_ = std::thread([this, rx = std::move(rx)]() mutable { serve(rx); });
    }
    // serve() returns only when no sender is left. Both this copy and the one in the thread's slot
    // must therefore go before the join, or the join would wait forever.
    ~FakeApp() {
        tx_ = OpSender();
        set_thread_op_sender(OpSender());
        thread_.join();
    }

    const OpSender& sender() const { return tx_; }

    // The messages that arrived since the last call, once every message
    // sent before it has been handled.
    std::vector<std::string> take() {
        // The flush works as a barrier: one thread handles the messages in order, so its answer
        // means that everything sent earlier from this thread is already in seen_.
        auto [reply, answer] = platform::reply_channel<std::optional<std::string>>();
        send_macro_op(MacroOp{MacroOp::Ask{"flush", std::move(reply)}});
        (void)answer.recv();
        std::lock_guard lock(mutex_);
        return std::exchange(seen_, {});
    }

private:
    // {"1", "", "x"} becomes [1||x]. An empty list and a list of one empty text both give [], so
    // SetRange lines also carry the row and column counts.
    static std::string joined(const std::vector<std::string>& texts) {
        std::string out = "[";
        for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? "|" : "") + texts[i];
        return out + "]";
    }

    void record(std::string line) {
        std::lock_guard lock(mutex_);
        seen_.push_back(std::move(line));
    }

    // A cell that is absent gives no value, while one holding "" gives an empty text. Scripts see
    // the first as null and the second as a string.
    std::optional<std::string> cell(const std::string& sheet, std::uint64_t row, std::uint64_t col) const {
        if (sheet == "Nope") return std::nullopt;
        auto it = cells.find({row, col});
        if (it == cells.end()) return std::nullopt;
        return it->second;
    }

    template <class Reply, class T>
    void answer(Reply& reply, T value) {
        if (!drop_requests) reply.send(std::move(value));
    }

    // Each message is destroyed at the end of its round, and with it any reply handle that was not
    // used.
    void serve(OpReceiver& rx) {
        for (;;) {
            platform::Received<MacroOp> r = rx.recv();
            if (!r.ok()) return;
            // The visitor takes the operation by mutable reference so that a handler can send on
            // its reply. Every alternative of the variant needs a matching handle() or this does
            // not compile.
            std::visit([this](auto& op) { handle(op); }, r.value->op);
        }
    }

    void handle(MacroOp::Set& op) {
        record("Set " + op.sheet + " " + std::to_string(op.row) + " " + std::to_string(op.col) + " " + op.value);
    }
    // The values come as one flat list in row order, so only rows and cols tell where a row ends.
    void handle(MacroOp::SetRange& op) {
        record("SetRange " + op.sheet + " " + std::to_string(op.row) + " " + std::to_string(op.col) + " " +
               std::to_string(op.rows) + " " + std::to_string(op.cols) + " " + joined(op.values));
    }
    void handle(MacroOp::Message& op) { record("Message " + op.text); }
    void handle(MacroOp::Progress& op) { record("Progress " + std::to_string(op.percent)); }
    void handle(MacroOp::Log& op) { record("Log " + op.text); }
    void handle(MacroOp::Aborted& op) { record("Aborted " + op.error); }
    void handle(MacroOp::Done&) { record("Done"); }
    void handle(MacroOp::Get& op) {
        record("Get " + op.sheet + " " + std::to_string(op.row) + " " + std::to_string(op.col));
        answer(op.reply, cell(op.sheet, op.row, op.col));
    }
    void handle(MacroOp::GetRange& op) {
        record("GetRange " + op.sheet + " " + std::to_string(op.row) + " " + std::to_string(op.col) + " " +
               std::to_string(op.rows) + " " + std::to_string(op.cols));
        std::vector<std::optional<std::string>> texts;
        // For "Nope" the answer is an empty list, not rows times cols missing cells. The script
        // still gets a full grid of nulls, so filling the gaps is the work of the method under
        // test.
        if (op.sheet != "Nope") {
            for (std::uint64_t i = 0; i < op.rows; ++i) {
                for (std::uint64_t j = 0; j < op.cols; ++j) texts.push_back(cell(op.sheet, op.row + i, op.col + j));
            }
        }
        answer(op.reply, std::move(texts));
    }
    void handle(MacroOp::RunSql& op) {
        record("RunSql " + op.query);
        if (op.query == "fail") {
            answer(op.reply, platform::Result<std::string>(platform::Err("Query execution failed: boom")));
        } else {
            answer(op.reply, platform::Result<std::string>(std::string("[{\"n\":\"1\"}]")));
        }
    }
    void handle(MacroOp::ActiveSheet& op) {
        record("ActiveSheet");
        answer(op.reply, std::string("Sheet1"));
    }
    void handle(MacroOp::Sheets& op) {
        record("Sheets");
        answer(op.reply, std::vector<std::string>{"Sheet1", "Data", "Paper"});
    }
    void handle(MacroOp::Selection& op) {
        record("Selection");
        std::optional<SelectionAnswer> at;
        if (!no_selection) at = SelectionAnswer{"Sheet1", 2, 3};
        answer(op.reply, at);
    }
    void handle(MacroOp::SetSelection& op) {
        record("SetSelection " + op.sheet + " " + std::to_string(op.row) + " " + std::to_string(op.col));
    }
    void handle(MacroOp::ActivateSheet& op) { record("ActivateSheet " + op.name); }
    void handle(MacroOp::ExecSql& op) { record("ExecSql " + op.sql); }
    // The reply is sent directly rather than through answer(), so take() keeps working while
    // drop_requests is set. The flush itself is left out of the record, or it would show up in
    // every expected list.
    void handle(MacroOp::Ask& op) {
        if (op.prompt != "flush") record("Ask " + op.prompt);
        op.reply.send(std::nullopt);
    }

    OpSender tx_;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> seen_;
};

// A macro context on this thread, sending to the fake application.
struct MacroRun {
    // The order of these two members matters: context is built from app.sender(), and it is
    // destroyed before app, whose destructor waits for the senders to be gone.
    FakeApp app;
    JsContext context;

    MacroRun() : context(make(app.sender())) { set_thread_op_sender(app.sender()); }

    // Static because it runs while context is still being initialized. EXPECT_TRUE is used since
    // gtest's ASSERT macros need a function returning void.
    static JsContext make(const OpSender& tx) {
        auto made = register_vantor_api(tx);
        EXPECT_TRUE(made.ok());
        return std::move(made).value();
    }
    // The body is the inside of a function: without a return the result reads "undefined", an
    // exception reads "threw " with its type and message, and an array comes back as JSON text.
    std::string js(const std::string& body) { return probe(context, body); }
};

// An empty `sent` is itself a check: the script must not have sent any message. `want` is a bare
// pointer, so a computed text must outlive the call of check().
struct Case {
    const char* script;
    const char* want;
    std::vector<std::string> sent;
};

// The messages are drained after each script, so one case cannot spill into the next. All cases
// share the context and the cells of one run.
void check(MacroRun& run, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(run.js(c.script), c.want) << c.script;
        EXPECT_EQ(run.app.take(), c.sent) << c.script;
    }
}

TEST(Vantor, FailuresThrowTheirTextsInCheckOrderAndSendNothing) {
    MacroRun run;
    // A bad reference is quoted as given, blanks included, and a missing one reads 'undefined'.
    // A1:B5000001 has 5,000,001 rows of 2 cells, 10,000,002 in all, which is over the limit. The
    // range after it spans 2^64-1 rows and as many columns: a 64-bit product would wrap to 1 and
    // look tiny. The sign is checked before the fraction is cut, so -0.5 fails although it would
    // truncate to 0.
    check(run, {
        {"vantor.get('S')", "threw TypeError: vantor.get: invalid cell reference 'undefined'", {}},
        {"vantor.get('S', ' A0 ')", "threw TypeError: vantor.get: invalid cell reference ' A0 '", {}},
        {"vantor.get('S', 'Sheet1!A1')", "threw TypeError: vantor.get: invalid cell reference 'Sheet1!A1'", {}},
        {"vantor.set('S', 'A1B', 1)", "threw TypeError: vantor.set: invalid cell reference 'A1B'", {}},
        {"vantor.getRange('S', 'A1')", "threw TypeError: vantor.getRange: invalid range 'A1'", {}},
        {"vantor.getRange('S', ' A1:B2:C3')", "threw TypeError: vantor.getRange: invalid range ' A1:B2:C3'", {}},
        {"vantor.getRange('S', 'A1:B5000001')", "threw RangeError: vantor.getRange: range too large", {}},
        {"vantor.getRange('S', 'A1:GKGWBYLWRXTLPO18446744073709551615')",
         "threw RangeError: vantor.getRange: range too large", {}},
        // The reference is checked before the values.
        {"vantor.setRange('S', 'bad', 5)", "threw TypeError: vantor.setRange: invalid cell reference 'bad'", {}},
        {"vantor.setRange('S', 'A1', 'str')", "threw TypeError: vantor.setRange: values must be an array of arrays", {}},
        {"vantor.setRange('S', 'A1')", "threw TypeError: vantor.setRange: values must be an array of arrays", {}},
        {"vantor.setRange('S', 'A1', [1, 2])", "threw TypeError: vantor.setRange: each row must be an array", {}},
        {"vantor.setRange('S', 'A1', [[1], null])", "threw TypeError: vantor.setRange: each row must be an array", {}},
        {"vantor.cell(-1, 0)", "threw RangeError: vantor.cell: row and col must be non-negative", {}},
        {"vantor.cell(0, -0.5)", "threw RangeError: vantor.cell: row and col must be non-negative", {}},
        // Finiteness is checked before the sign.
        {"vantor.setSelection('S', -1, Infinity)",
         "threw RangeError: vantor.setSelection: row and col must be finite numbers", {}},
        {"vantor.setSelection('S', NaN, 0)",
         "threw RangeError: vantor.setSelection: row and col must be finite numbers", {}},
        {"vantor.setSelection('S', -1, 0)",
         "threw RangeError: vantor.setSelection: row and col must be non-negative", {}},
        // A conversion or an element read that throws leaves unchanged.
        {"vantor.get({ toString() { throw new SyntaxError('mine') } }, 'A1')", "threw SyntaxError: mine", {}},
        {"vantor.set('S', 'A1', { toString() { throw new URIError('value') } })", "threw URIError: value", {}},
        {"vantor.setRange('S', 'A1', [[{ toString() { throw new URIError('cell') } }]])", "threw URIError: cell", {}},
        {"const r = [1]; Object.defineProperty(r, 0, { get() { throw new EvalError('read') } });"
         " vantor.setRange('S', 'A1', [r])",
         "threw EvalError: read", {}},
        {"vantor.progress({ valueOf() { throw new RangeError('num') } })", "threw RangeError: num", {}},
        {"vantor.runSql('fail')", "threw Error: Query execution failed: boom", {"RunSql fail"}},
    });
    // Converting a symbol to a number throws inside the engine, so only the type is checked here,
    // not the wording. Without an exception the body would return undefined and the test would
    // fail.
    EXPECT_EQ(run.js("try { vantor.cell(Symbol(), 0) } catch (e) { return e instanceof TypeError }"), "true");
}

TEST(Vantor, ReadsTurnCellTextsIntoNumbersStringsOrNull) {
    MacroRun run;
    // Cell texts may become numbers that are not finite: "NaN" and "1e999" are numbers here,
    // whereas the formula worker's argument_value keeps such texts as strings. A leading blank, a
    // thousands comma or a hex prefix leaves the text a string.
    const std::pair<const char*, const char*> texts[] = {
        {"007", "number:7"},      {"", "string:"},           {"1e3", "number:1000"},     {"-0", "number:-0"},
        {"NaN", "number:NaN"},    {"-inf", "number:-Infinity"}, {"5.", "number:5"},     {".5", "number:0.5"},
        {"1e999", "number:Infinity"}, {"TRUE", "string:TRUE"}, {" 5", "string: 5"},       {"1,000", "string:1,000"},
        {"0x10", "string:0x10"},  {"2024-01-31", "string:2024-01-31"}, {"=A1", "string:=A1"},
    };
    // String(-0) is "0", so Object.is is needed to see the sign. The typeof prefix tells the
    // number NaN from the string "NaN".
    const char* show = "const v = vantor.get('', 'A1'); return typeof v + ':' + (Object.is(v, -0) ? '-0' : String(v))";
    for (const auto& [text, want] : texts) {
        run.app.cells[{0, 0}] = text;
        EXPECT_EQ(run.js(show), want) << text;
        // The sheet name is empty in this script, which is why two blanks follow "Get".
        EXPECT_EQ(run.app.take(), std::vector<std::string>{"Get  0 0"});
    }
    // With no cells left, any read is answered with no value. ' b3 ' still parses, trimmed and in
    // lower case, to row 2 and column 1.
    run.app.cells.clear();
    check(run, {
        {"return String(vantor.get('S', ' b3 '))", "null", {"Get S 2 1"}},
        {"return String(vantor.get('Nope', 'A1'))", "null", {"Get Nope 0 0"}},
    });
}

TEST(Vantor, GetRangeBuildsRowsOfTheAnsweredTexts) {
    MacroRun run;
    run.app.cells[{0, 0}] = "1";
    run.app.cells[{0, 2}] = "x";
    // B5 exists but is empty, so it must come back as "" where its absent neighbours are null.
    run.app.cells[{4, 1}] = "";
    const std::string grid = "[[1,null,\"x\"],[null,null,null],[null,null,null],[null,null,null],[null,\"\",null]]";
    // C5:A1 names its corners in reverse; the request still starts at row 0, column 0 and covers 5
    // rows by 3 columns.
    check(run, {
        {"return vantor.getRange('S', 'C5:A1')", grid.c_str(), {"GetRange S 0 0 5 3"}},
        {"return vantor.getRange('S', ' A1 : C5 ')", grid.c_str(), {"GetRange S 0 0 5 3"}},
        {"return vantor.getRange('Nope', 'A1:B2')", "[[null,null],[null,null]]", {"GetRange Nope 0 0 2 2"}},
    });
}

TEST(Vantor, WritesSendTheLanguagesStringForms) {
    MacroRun run;
    // A grid is as wide as its longest row, and shorter rows are filled with empty texts: [[1, 2,
    // 3], [4]] is sent as 2 by 3 with two blanks at the end. A hole inside a row is different, as
    // it reads as undefined and is sent as that word. Length 2.7 counts as 2 rows; the second
    // row's length '2' is a text and counts as 0, so the width stays 1. In setSelection, 1e300 is
    // capped at the largest 64-bit value.
    check(run, {
        {"vantor.set('S', 'c2', 3.14)", "undefined", {"Set S 1 2 3.14"}},
        {"vantor.set('S', 'A1')", "undefined", {"Set S 0 0 undefined"}},
        {"vantor.set('S', 'A1', null); vantor.set('S', 'A1', [1, [2]])", "undefined",
         {"Set S 0 0 null", "Set S 0 0 1,2"}},
        {"vantor.set('S', 'A1', '=SUM(B1:B3)')", "undefined", {"Set S 0 0 =SUM(B1:B3)"}},
        {"vantor.setRange('S', 'B2', [[1, 2, 3], [4]])", "undefined", {"SetRange S 1 1 2 3 [1|2|3|4||]"}},
        {"vantor.setRange('S', 'A1', [[null, undefined, true]])", "undefined",
         {"SetRange S 0 0 1 3 [null|undefined|true]"}},
        {"vantor.setRange('S', 'A1', [[100, 1e21, -0, {}], [, 'x']])", "undefined",
         {"SetRange S 0 0 2 4 [100|1e+21|0|[object Object]|undefined|x||]"}},
        {"vantor.setRange('S', 'A1', [])", "undefined", {"SetRange S 0 0 0 0 []"}},
        // Array-likes: a length must be a number; a numeric text counts as 0.
        {"vantor.setRange('S', 'A1', { length: 2.7, 0: ['a'], 1: { length: '2', 0: 'x' } })", "undefined",
         {"SetRange S 0 0 2 1 [a|]"}},
        {"vantor.setRange('S', 'A1', { length: -5 })", "undefined", {"SetRange S 0 0 0 0 []"}},
        {"vantor.message(42); vantor.message()", "undefined", {"Message 42", "Message undefined"}},
        {"vantor.setSelection('Data', 3.7, 1)", "undefined", {"SetSelection Data 3 1"}},
        {"vantor.setSelection('Data', 1e300, '2')", "undefined", {"SetSelection Data 18446744073709551615 2"}},
    });
}

TEST(Vantor, ProgressIsAPercentage) {
    MacroRun run;
    // Values from 0 to 1 are fractions and larger ones are percentages already, so 1 gives 100 but
    // 1.5 gives 1. The result is cut, not rounded (0.999 is 99.9, sent as 99), and held within 0
    // to 100. NaN, which undefined converts to, counts as 0.
    const std::pair<const char*, const char*> cases[] = {
        {"1", "100"},   {"1.5", "1"},        {"0.5", "50"},  {"NaN", "0"},       {"0.999", "99"},
        {"42.9", "42"}, {"250", "100"},      {"-3", "0"},    {"Infinity", "100"}, {"-Infinity", "0"},
        {"'0.25'", "25"}, {"undefined", "0"}, {"0", "0"},
    };
    for (const auto& [arg, percent] : cases) {
        EXPECT_EQ(run.js(std::string("vantor.progress(") + arg + ")"), "undefined");
        EXPECT_EQ(run.app.take(), std::vector<std::string>{std::string("Progress ") + percent}) << arg;
    }
}

TEST(Vantor, CellNamesWithoutSendingAnything) {
    MacroRun run;
    // Arguments are the zero-based row, then the column. Column 27 is the 28th, 1 * 26 + 2, hence
    // AB; 701 is the last two-letter name and 702 starts AAA. NaN counts as 0 here, though
    // setSelection refuses it. The largest index is 2^64-1, and its one-based name must not wrap
    // round to 0.
    check(run, {
        {"return vantor.cell(0, 0)", "A1", {}},
        {"return vantor.cell(9, 27)", "AB10", {}},
        {"return vantor.cell(2.9, 0.9)", "A3", {}},
        {"return vantor.cell(NaN, NaN)", "A1", {}},
        {"return vantor.cell(-0, -0)", "A1", {}},
        {"return vantor.cell('5', '701')", "ZZ6", {}},
        {"return vantor.cell(0, 702)", "AAA1", {}},
        {"return vantor.cell()", "A1", {}},
        {"return vantor.cell(18446744073709551615, 0)", "A18446744073709551616", {}},
        {"return vantor.cell(1e300, 1e300)", "GKGWBYLWRXTLPP18446744073709551616", {}},
    });
}

TEST(Vantor, QuestionsAboutTabsSqlAndTheSelection) {
    MacroRun run;
    check(run, {
        {"return vantor.activeSheet()", "Sheet1", {"ActiveSheet"}},
        {"const s = vantor.sheets(); return Array.isArray(s) + ' ' + s.join('/')", "true Sheet1/Data/Paper",
         {"Sheets"}},
        {"return vantor.selection()", "[\"Sheet1\",2,3]", {"Selection"}},
        {"return vantor.runSql('SELECT 1 AS n')", "[{\"n\":\"1\"}]", {"RunSql SELECT 1 AS n"}},
    });
    // Having no selection is a normal answer that scripts see as null, not an exception.
    run.app.no_selection = true;
    check(run, {{"return String(vantor.selection())", "null", {"Selection"}}});
}

TEST(Vantor, ALoneSurrogateReachesTheApplicationEscaped) {
    MacroRun run;
    check(run, {
        {"vantor.set('S', 'A1', 'a\\uD800b')", "undefined", {"Set S 0 0 a\\uD800b"}},
        {"vantor.message('\\udfff')", "undefined", {"Message \\uDFFF"}},
        {"vantor.message('\\uD83D\\uDE00 caf\\u00e9')", "undefined", {"Message \U0001F600 caf\u00e9"}},
        {"console.log('\\uDBFF')", "undefined", {"Log \\uDBFF"}},
    });
}

TEST(Vantor, WithoutASenderRequestsThrowAndReportsAreSilent) {
    MacroRun run;
    // The context was registered with a working sender, yet emptying the thread's slot is enough
    // to make requests fail, so the slot is what counts at call time.
    set_thread_op_sender(OpSender());
    const char* no_sender = "threw Error: vantor: no op sender active";
    // set and setRange belong here although they wait for no answer: a lost write must be
    // reported, while a lost message, progress, selection or log line is not.
    const char* requests[] = {
        "vantor.get('S', 'A1')",           "vantor.set('S', 'A1', 1)", "vantor.getRange('S', 'A1:B2')",
        "vantor.setRange('S', 'A1', [[1]])", "vantor.runSql('x')",       "vantor.activeSheet()",
        "vantor.sheets()",                 "vantor.selection()",
    };
    for (const char* r : requests) EXPECT_EQ(run.js(r), no_sender) << r;
    // Arguments are checked before the sender is looked up, so the bad reference wins.
    EXPECT_EQ(run.js("vantor.get('S', 'bad')"), "threw TypeError: vantor.get: invalid cell reference 'bad'");
    EXPECT_EQ(run.js("return [vantor.message('m'), vantor.progress(1), vantor.setSelection('S', 1, 1),"
                     " console.log('x')].map(String).join()"),
              "undefined,undefined,undefined,undefined");
    EXPECT_EQ(run.js("return vantor.cell(1, 1)"), "B2");
    // The sender has to be back before take(), whose flush needs it. The empty list then shows
    // that none of the calls above reached the application.
    set_thread_op_sender(run.app.sender());
    EXPECT_EQ(run.app.take(), std::vector<std::string>{});
}

TEST(Vantor, ADroppedRequestGivesChannelClosed) {
    MacroRun run;
    run.app.drop_requests = true;
    // Just the methods that wait for an answer are listed; set and setRange do not, so a dropped
    // reply cannot affect them.
    const char* requests[] = {
        "vantor.get('S', 'A1')", "vantor.getRange('S', 'A1:B2')", "vantor.runSql('x')",
        "vantor.activeSheet()",  "vantor.sheets()",               "vantor.selection()",
    };
    for (const char* r : requests) EXPECT_EQ(run.js(r), "threw Error: channel closed") << r;
    // All six requests arrived and were recorded; only their answers were withheld.
    EXPECT_EQ(run.app.take().size(), 6u);
}

TEST(Vantor, OnceTheApplicationLetsGoSendsFail) {
    // No FakeApp is used: the test owns the receiver itself so that it can destroy it while a
    // sender is still in the slot.
    auto [tx, rx] = platform::channel<MacroOp>();
    auto made = register_vantor_api(tx);
    ASSERT_TRUE(made.ok());
    JsContext context = std::move(made).value();
    set_thread_op_sender(tx);
    { OpReceiver gone = std::move(rx); }
    // A send into a channel without a receiver must look to the script just like a missing sender.
    EXPECT_EQ(probe(context, "vantor.get('S', 'A1')"), "threw Error: vantor: no op sender active");
    EXPECT_EQ(probe(context, "return String(vantor.message('dropped'))"), "undefined");
    // The slot belongs to the thread and outlives this test, so it is emptied for whatever runs
    // here next.
    set_thread_op_sender(OpSender());
}

}  // namespace
}  // namespace javascript
