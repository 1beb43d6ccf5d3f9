// Every drawing test runs with the engine started and its drawing code installed, as the program does.

#include <gtest/gtest.h>

#include <optional>

#include "gif/session/EngineSession.h"

namespace {
class RendererEnvironment : public ::testing::Environment {
public:
    void SetUp() override { session_.emplace(); }
    void TearDown() override { session_.reset(); }

private:
    std::optional<tarvo::TGIFEngineSession> session_;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new RendererEnvironment);
}  // namespace
