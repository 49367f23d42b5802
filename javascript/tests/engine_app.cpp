// Every test of this program runs with the Qt application object the
// engine needs, created once on the main thread.
#include "javascript/engine/context.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class EngineApp : public ::testing::Environment {
public:
    void SetUp() override { app_ = std::make_unique<javascript::EngineHostApp>(); }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<javascript::EngineHostApp> app_;
};

[[maybe_unused]] ::testing::Environment* const kEngineApp = ::testing::AddGlobalTestEnvironment(new EngineApp);

}  // namespace
