// The script layer on the engine: the globals a context carries, the
// console's lines, calls of named functions with their errors, and the
// conversions of values in both directions.
#include "javascript/engine/context.h"
#include "javascript/macro_op.h"
#include "javascript/tests/script_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace javascript {
namespace {

using testing::bare_context;
using testing::probe;

// A macro context whose console and natives send into a channel the test
// reads; the slot is emptied again when the fixture ends.
struct MacroContext {
    // tx must stay declared before context: members are initialised in this order, and make(tx)
    // reads it. Destruction runs the other way, so the context goes before the channel ends held
    // here.
    OpSender tx;
    OpReceiver rx;
    JsContext context;

    // Delegates so that both ends of one channel arrive as a single pair, from which each is moved
    // out.
    MacroContext() : MacroContext(platform::channel<MacroOp>()) {}
    explicit MacroContext(std::pair<OpSender, OpReceiver> ends)
        : tx(std::move(ends.first)), rx(std::move(ends.second)), context(make(tx)) {
        // Console output needs a sender in the slot of the thread that runs the script, so the
        // fixture must be built on that thread.
        set_thread_op_sender(tx);
    }
    ~MacroContext() { set_thread_op_sender(OpSender()); }

    // Static, since it runs while the members are still being initialised. EXPECT is used because
    // a fatal ASSERT can stand only in a function returning void.
    static JsContext make(const OpSender& tx) {
        auto made = register_vantor_api(tx);
        EXPECT_TRUE(made.ok()) << (made ? "" : made.error().text());
        return std::move(made).value();
    }

    // The texts of the Log messages sent so far.
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        // Empties the channel and drops messages other than Log, so the next call sees only lines
        // sent after this one.
        while (auto r = rx.try_recv()) {
            if (const auto* log = std::get_if<MacroOp::Log>(&r.value->op)) out.push_back(log->text);
        }
        return out;
    }
};

// An argument that has no string form, such as a symbol or an object whose toString throws, leaves
// an empty string but keeps its blank: 'a', Symbol('s'), 'b' gives a, two blanks, b. The script
// goes on either way. There are no format codes, so %s stays as typed.
TEST(Console, OneLineOfTheArgumentsStringFormsJoinedByBlanks) {
    MacroContext m;
    struct Case {
        const char* script;
        const char* line;
    };
    const Case cases[] = {
        {"console.log()", ""},
        {"console.log('a', 1, true, null, undefined, [1, 2], {})", "a 1 true null undefined 1,2 [object Object]"},
        {"console.warn('x')", "x"},
        {"console.error('x')", "x"},
        {"console.info('x')", "x"},
        {"console.log('%s', 'x')", "%s x"},
        {"console.log(Symbol('s'))", ""},
        {"console.log('a', Symbol('s'), 'b')", "a  b"},
        {"console.log({ toString() { throw new Error('no') } }, 2)", " 2"},
        {"console.log(0.1 + 0.2, -0, 1e21, 'caf\\u00e9', [1, [2, 3]])", "0.30000000000000004 0 1e+21 caf\u00e9 1,2,3"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(eval_source(m.context, c.script).ok()) << c.script;
        // One call sends exactly one line, also without arguments, where the line is empty; the
        // previous round has drained its own.
        EXPECT_EQ(m.lines(), std::vector<std::string>{c.line}) << c.script;
    }
    EXPECT_EQ(probe(m.context, "return String(console.log(Symbol()))"), "undefined");
    m.lines();
}

// Hidden means not enumerable: Object.keys sees none of the methods, while getOwnPropertyNames
// lists all four.
TEST(Console, MethodsAreHiddenAndTakeNoDeclaredArguments) {
    MacroContext m;
    EXPECT_EQ(probe(m.context, "return Object.keys(console).length"), "0");
    EXPECT_EQ(probe(m.context,
                    "return Object.getOwnPropertyNames(console).map(n => n + '/' + console[n].name + '/' + "
                    "console[n].length).join()"),
              "log/log/0,warn/warn/0,error/error/0,info/info/0");
}

TEST(Console, OnAThreadWithoutASenderNothingIsSent) {
    MacroContext m;  // this thread's slot holds a sender
    bool ok = false;
    std::thread other([&ok] {
        JsContext context = bare_context();
        ok = eval_source(context, "console.log('x'); console.warn('y')").ok();
    });
    // Joining first makes ok readable here and ensures that a line, had one been sent, would
    // already be in the channel.
    other.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(m.rx.try_recv().status, platform::RecvStatus::Empty);
}

// The two globals cannot be written, listed or redefined, yet set is writable and configurable on
// vantor, so a script can replace that method. The last check calls cell detached from its object;
// row 9 and column 27 are zero-based, which gives AB10.
TEST(Globals, VantorAndConsoleAreReadOnlyHiddenAndPermanent) {
    MacroContext m;
    EXPECT_EQ(probe(m.context, "return Object.keys(vantor).length"), "0");
    EXPECT_EQ(probe(m.context, "return vantor.get.length"), "2");
    EXPECT_EQ(probe(m.context, "return Object.getOwnPropertyNames(vantor).map(n => n + vantor[n].length).join()"),
              "get2,set3,getRange2,setRange3,cell2,runSql1,activeSheet0,sheets0,selection0,setSelection3,message1,"
              "progress1");
    EXPECT_EQ(probe(m.context, "return vantor.getRange.name"), "getRange");
    // The arrow function keeps the `this` of the probed script, which has to be the global object
    // for both names to be found.
    const char* descriptors =
        "const d = n => { const p = Object.getOwnPropertyDescriptor(this, n); "
        "return [p.writable, p.enumerable, p.configurable].join('/'); }; ";
    EXPECT_EQ(probe(m.context, std::string(descriptors) + "return d('vantor') + ' ' + d('console')"),
              "false/false/false false/false/false");
    EXPECT_EQ(probe(m.context,
                    "const p = Object.getOwnPropertyDescriptor(vantor, 'set'); "
                    "return [p.writable, p.enumerable, p.configurable].join('/')"),
              "true/false/true");
    // Sloppy code drops the assignment silently, while strict code gets a TypeError.
    EXPECT_EQ(probe(m.context, "vantor = 5; return typeof vantor"), "object");
    EXPECT_EQ(probe(m.context, "'use strict'; vantor = 5; return 'assigned'"), "threw TypeError: Type error");
    EXPECT_EQ(probe(m.context, "return Object.getPrototypeOf(vantor) === Object.prototype"), "true");
    // The methods never read `this`.
    EXPECT_EQ(probe(m.context, "const c = vantor.cell; return c(9, 27)"), "AB10");
}

TEST(Globals, ATopLevelFunctionNamedVantorCannotReplaceIt) {
    MacroContext m;
    // The language says the declaration fails; this engine ignores it
    // instead. Either way the object stays.
    (void)eval_source(m.context, "function vantor() { return 1 }\nfunction console() {}");
    EXPECT_EQ(probe(m.context, "return typeof vantor + ' ' + typeof vantor.get + ' ' + typeof console.log"),
              "object function function");
}

TEST(Globals, TheFormulaContextHasConsoleButNoVantor) {
    JsContext context = bare_context();
    // typeof yields undefined for a name that does not exist, where reading the name itself would
    // throw.
    EXPECT_EQ(probe(context, "return typeof vantor + ' ' + typeof console.log"), "undefined function");
}

// The lookup goes by properties of the global object. Top-level var and function declarations
// create them; const and let do not, so f and g are not found although scripts can call them. x, o
// and s exist but are not callable, and give the same error as a name that is missing.
TEST(CallFunction, FindsOnlyCallableGlobalProperties) {
    JsContext context = bare_context();
    ASSERT_TRUE(eval_source(context,
                            "var x = 5; const f = () => 1; let g = function () { return 2 };\n"
                            "var h = function () { return 3 }; function k(a, b) { return a + b }\n"
                            "var o = {}; var s = 'text';")
                    .ok());
    struct Case {
        const char* name;
        const char* error;
    };
    const Case missing[] = {
        {"x", "function not found: x"}, {"f", "function not found: f"}, {"g", "function not found: g"},
        {"o", "function not found: o"}, {"s", "function not found: s"}, {"nope", "function not found: nope"},
    };
    for (const Case& c : missing) {
        auto r = call_function(context, c.name, {});
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error().kind, ScriptErrorKind::FunctionNotFound);
        EXPECT_EQ(r.error().text(), c.error);
    }
    auto h = call_function(context, "h", {});
    ASSERT_TRUE(h.ok());
    EXPECT_EQ(*h, ScriptValue::number(3));
    auto k = call_function(context, "k", {ScriptValue::number(2), ScriptValue::number(40)});
    ASSERT_TRUE(k.ok());
    EXPECT_EQ(*k, ScriptValue::number(42));
}

// The engine's text is trimmed: a message of blanks leaves only Error, and a thrown string stands
// without a type name. The last case shows that functions are called with `this` undefined, which
// strict code can see.
TEST(CallFunction, ThrownErrorsBecomeRuntimeErrorsWithTheEngineText) {
    JsContext context = bare_context();
    ASSERT_TRUE(eval_source(context,
                            "function nul() { return null.x }\n"
                            "function padded() { throw new TypeError('  padded  ') }\n"
                            "function blank() { throw new Error(' ') }\n"
                            "function plain() { throw 'plain words' }\n"
                            "function strict() { 'use strict'; return this === undefined }\n"
                            "Object.defineProperty(this, 'guarded', { get() { throw new RangeError('no read') } });")
                    .ok());
    auto nul = call_function(context, "nul", {});
    ASSERT_FALSE(nul.ok());
    EXPECT_EQ(nul.error().kind, ScriptErrorKind::Runtime);
    // The wording after the type name is the engine's own, so only the start is compared.
    EXPECT_EQ(nul.error().text().rfind("runtime error: TypeError: ", 0), 0u) << nul.error().text();
    EXPECT_EQ(call_function(context, "padded", {}).error().text(), "runtime error: TypeError: padded");
    EXPECT_EQ(call_function(context, "blank", {}).error().text(), "runtime error: Error");
    EXPECT_EQ(call_function(context, "plain", {}).error().text(), "runtime error: plain words");
    // Looking the function up runs the getter, and its throw is reported as a Runtime error rather
    // than as a missing function.
    EXPECT_EQ(call_function(context, "guarded", {}).error().text(), "runtime error: RangeError: no read");
    auto strict = call_function(context, "strict", {});
    ASSERT_TRUE(strict.ok());
    EXPECT_EQ(*strict, ScriptValue::boolean(true));
}

TEST(EvalSource, FailuresAreRuntimeErrorsAndAnErrorValueIsNotOne) {
    JsContext context = bare_context();
    auto syntax = eval_source(context, "function (");
    ASSERT_FALSE(syntax.ok());
    EXPECT_EQ(syntax.error().text().rfind("runtime error: SyntaxError", 0), 0u) << syntax.error().text();
    EXPECT_EQ(eval_source(context, "var before = 1; throw new Error('top')").error().text(),
              "runtime error: Error: top");
    EXPECT_EQ(eval_source(context, "throw 7").error().text(), "runtime error: 7");
    // An Error that is merely the script's result is a value; only a throw that leaves the script
    // is a failure.
    EXPECT_TRUE(eval_source(context, "new Error('only a value')").ok());
    // Caught exceptions must leave nothing pending, or this script would be reported as failed.
    EXPECT_TRUE(eval_source(context, "try { null.x } catch (e) {} try { throw 1 } catch (e) {} var caught = 1").ok());
    // Declarations made before the throw stay, as the language has it.
    EXPECT_EQ(probe(context, "return before"), "1");
}

// What has no ScriptValue form is replaced and does not fail the call: holes, undefined and
// elements that throw when read become null, an object becomes its string form or [object Object]
// when toString throws, and a symbol becomes [unknown].
TEST(FromJsValue, ArraysNestNullsHolesAndObjectsBecomeText) {
    JsContext context = bare_context();
    ASSERT_TRUE(eval_source(context,
                            "function nested() { return [1, [2, 'x'], null] }\n"
                            "function hole() { return [1, , 3] }\n"
                            "function plain() { return { a: 1 } }\n"
                            "function own() { return { toString() { return 'own text' } } }\n"
                            "function throwing() { return { toString() { throw new Error('no') } } }\n"
                            "function symbol() { return Symbol('s') }\n"
                            "function unreadable() { const a = [1, 2]; Object.defineProperty(a, 1, "
                            "{ get() { throw new Error('x') } }); return a }\n"
                            "function numbers() { return [7, 0.5, -0, 1/0, undefined, true] }\n"
                            "function surrogates() { return ['\\uD800', 'a\\uDC00b', '\\uD83D\\uDE00'] }\n"
                            "function big() { if (typeof BigInt !== 'function') return 'none'; return BigInt(10) }")
                    .ok());
    using V = ScriptValue;
    // Gives null after a failed call, so that the comparisons that follow still run and report.
    auto call = [&](const char* name) {
        auto r = call_function(context, name, {});
        EXPECT_TRUE(r.ok()) << name;
        return r ? *r : V::null();
    };
    EXPECT_EQ(call("nested"), V::array({V::number(1), V::array({V::number(2), V::text("x")}), V::null()}));
    EXPECT_EQ(call("hole"), V::array({V::number(1), V::null(), V::number(3)}));
    EXPECT_EQ(call("plain"), V::text("[object Object]"));
    EXPECT_EQ(call("own"), V::text("own text"));
    EXPECT_EQ(call("throwing"), V::text("[object Object]"));
    EXPECT_EQ(call("symbol"), V::text("[unknown]"));
    EXPECT_EQ(call("unreadable"), V::array({V::number(1), V::null()}));
    const V numbers = call("numbers");
    // as_array throws std::bad_variant_access on another kind, hence the assertion before the
    // indexing.
    ASSERT_EQ(numbers.kind(), ScriptValueKind::Array);
    EXPECT_EQ(numbers.as_array()[0], V::number(7));
    EXPECT_EQ(numbers.as_array()[1], V::number(0.5));
    // -0 equals 0 in a comparison, so the sign bit is checked itself.
    EXPECT_TRUE(std::signbit(numbers.as_array()[2].as_number()));
    EXPECT_EQ(numbers.as_array()[3], V::number(HUGE_VAL));
    EXPECT_EQ(numbers.as_array()[4], V::null());
    EXPECT_EQ(numbers.as_array()[5], V::boolean(true));
    // A lone surrogate has no UTF-8 form and becomes six characters: a backslash, u and four hex
    // digits. The valid pair becomes the one character U+1F600.
    EXPECT_EQ(call("surrogates"), V::array({V::text("\\uD800"), V::text("a\\uDC00b"), V::text("\U0001F600")}));
    // This engine has no big integers; where one has them they become text.
    const V big = call("big");
    EXPECT_TRUE(big == V::text("none") || big == V::text("10"));
}

// Conversion stops at 1048576 elements and at 64 levels. What lies beyond is left out, or is null
// at the depth bound, and the call still succeeds with what fitted.
TEST(FromJsValue, SizeAndDepthAreBounded) {
    JsContext context = bare_context();
    ASSERT_TRUE(eval_source(context,
                            "function huge() { return new Array(2000000).fill(1) }\n"
                            "function shared() { return [new Array(1048576).fill(0), [1]] }\n"
                            "function cyclic() { const a = []; a[0] = a; return a }\n"
                            "function claims() { const a = []; a.length = 4294967295; return a }")
                    .ok());
    auto huge = call_function(context, "huge", {});
    ASSERT_TRUE(huge.ok());
    EXPECT_EQ(huge->as_array().size(), 1048576u);

    // The bound counts the elements of every level together.
    auto shared = call_function(context, "shared", {});
    ASSERT_TRUE(shared.ok());
    ASSERT_EQ(shared->as_array().size(), 1u);
    // The inner array takes one of the 1048576 places itself, which leaves 1048575 for its
    // elements. Nothing remains for [1], so the outer array ends after one element.
    EXPECT_EQ(shared->as_array()[0].as_array().size(), 1048575u);

    auto cyclic = call_function(context, "cyclic", {});
    ASSERT_TRUE(cyclic.ok());
    int levels = 0;
    const ScriptValue* v = &*cyclic;
    // Walks inward through the single element of each level. The script's array holds itself, so
    // only the depth bound ends the chain, with null inside the 64th array.
    while (v->kind() == ScriptValueKind::Array) {
        ++levels;
        ASSERT_EQ(v->as_array().size(), 1u);
        v = &v->as_array()[0];
    }
    EXPECT_EQ(levels, 64);
    EXPECT_TRUE(v->is_null());

    auto claims = call_function(context, "claims", {});
    ASSERT_TRUE(claims.ok());
    // The script only set the length to 4294967295 and stored no element; the result follows the
    // bound, not the claim.
    EXPECT_EQ(claims->as_array().size(), 1048576u);
}

TEST(ToJsValue, EveryKindArrivesAsTheLanguageValue) {
    JsContext context = bare_context();
    // typeof gives object for null and for arrays, so describe tests for those two first.
    ASSERT_TRUE(eval_source(context,
                            "function describe(v) { return JSON.stringify(v) + ':' + (v === null ? 'null' : "
                            "Array.isArray(v) ? 'array' : typeof v) }\n"
                            "function keys(o) { return Object.keys(o).join() }")
                    .ok());
    using V = ScriptValue;
    struct Case {
        V value;
        const char* want;
    };
    const Case cases[] = {
        {V::number(2.5), "2.5:number"},
        {V::text("caf\u00e9"), "\"caf\u00e9\":string"},
        {V::boolean(false), "false:boolean"},
        {V::null(), "null:null"},
        {V::array({V::number(1), V::array({V::text("x")})}), "[1,[\"x\"]]:array"},
        {V::array({}), "[]:array"},
        {V::object({{"a", V::number(1)}, {"b", V::text("x")}}), "{\"a\":1,\"b\":\"x\"}:object"},
    };
    for (const Case& c : cases) {
        auto r = call_function(context, "describe", {c.value});
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(*r, V::text(c.want));
    }
    // A setter on the object prototype does not run: pairs are defined.
    ASSERT_TRUE(eval_source(context, "Object.defineProperty(Object.prototype, 'a', "
                                     "{ set(v) { throw new Error('setter ran') }, configurable: true })")
                    .ok());
    // With plain assignment the setter would throw and a would not become an own key; here both
    // keys are listed, in the order of the pairs.
    auto r = call_function(context, "keys", {V::object({{"a", V::number(1)}, {"b", V::number(2)}})});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, V::text("a,b"));
}

// A stop request is kept after it has ended a script, so the interrupted context runs nothing
// more.
TEST(Interrupt, StopsARunningScriptFromAnotherThreadForGood) {
    auto interrupter = std::make_shared<ScriptInterrupter>();
    std::latch running(1);
    std::string stopped, afterwards;
    std::thread runner([&] {
        JsContext context = bare_context();
        context.attach_interrupter(interrupter);
        ASSERT_TRUE(eval_source(context, "function f() { return 1 }").ok());
        // Counted down only after f is defined, so the interrupt cannot hit the set-up, which has
        // to succeed.
        running.count_down();
        // This loop never ends by itself; the join below returns only if the interrupt works.
        auto spun = eval_source(context, "for (;;) {}");
        stopped = spun ? "finished" : spun.error().text();
        // f would return at once, so its failure shows that the earlier request still holds.
        auto called = call_function(context, "f", {});
        afterwards = called ? "called" : called.error().text();
    });
    running.wait();
    // Gives the runner time to enter the loop. A request that came sooner would be kept and would
    // stop the loop all the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    interrupter->interrupt();
    // The runner writes stopped and afterwards, so they may be read only after the join.
    runner.join();
    EXPECT_EQ(stopped, "runtime error: Error: Interrupted");
    EXPECT_EQ(afterwards, "runtime error: Error: Interrupted");

    // A request made before the context exists applies once it attaches.
    auto early = std::make_shared<ScriptInterrupter>();
    early->interrupt();
    JsContext context = bare_context();
    context.attach_interrupter(early);
    // No loop is needed for the request to take effect: a single declaration already fails.
    EXPECT_EQ(eval_source(context, "var x = 1").error().text(), "runtime error: Error: Interrupted");
}

}  // namespace
}  // namespace javascript
