// A process without a Qt application object: the engine cannot start, so
// contexts fail as engine init errors and the formula worker runs without
// one, as it would if its context could not be built for any reason.
#include "javascript/engine/context.h"
#include "javascript/macros/engine.h"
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

TEST(WithoutEngine, AMacroRunEndsWithTheInitErrorAlone) {
    auto runner = macros::MacroRunner::spawn();
    ASSERT_TRUE(runner.ok());
    auto rx = (*runner)->run_script("console.log('never')");
    ASSERT_TRUE(rx.ok());
    auto first = rx->recv_for(std::chrono::seconds(10));
    ASSERT_TRUE(first.ok());
    const auto* aborted = std::get_if<MacroOp::Aborted>(&first.value->op);
    ASSERT_NE(aborted, nullptr);
    EXPECT_EQ(aborted->error.rfind("engine init error: ", 0), 0u) << aborted->error;
    // Nothing follows: no second end message, and the run's channel closes.
    EXPECT_EQ(rx->recv_for(std::chrono::seconds(10)).status, platform::RecvStatus::Disconnected);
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
