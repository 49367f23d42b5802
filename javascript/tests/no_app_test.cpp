// A process without a Qt application object: the engine cannot start, so
// contexts fail as engine init errors and the formula worker runs without
// one, as it would if its context could not be built for any reason.
#include "javascript/engine/context.h"
#include "javascript/tests/log_capture.h"
#include "javascript/worker.h"

#include <gtest/gtest.h>

namespace javascript {
namespace {

TEST(WithoutEngine, AMacroContextFailsAndReportsTheAbort) {
    auto [tx, rx] = platform::channel<MacroOp>();
    auto made = register_vantor_api(tx);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().kind, ScriptErrorKind::EngineInit);
    EXPECT_EQ(made.error().text().rfind("engine init error: ", 0), 0u);
    auto sent = rx.try_recv();
    ASSERT_TRUE(sent.ok());
    const auto* aborted = std::get_if<MacroOp::Aborted>(&sent.value->op);
    ASSERT_NE(aborted, nullptr);
    EXPECT_EQ(aborted->error, made.error().text());
}

TEST(WithoutEngine, TheWorkerAnswersWithoutAContext) {
    testing::LogCapture log;
    auto worker = worker::FormulaWorker::create();
    EXPECT_EQ(worker->load_source("function f() { return 1 }").message(), "JsContext not initialised");
    EXPECT_EQ(worker->call("f", {}), "#JS!");
    worker->shutdown();
    EXPECT_EQ(log.count("WARN  javascript::worker] js-formula-worker: failed to init JsContext: engine init error: "),
              1u);
    EXPECT_EQ(log.count("respawning"), 0u);
}

}  // namespace
}  // namespace javascript
