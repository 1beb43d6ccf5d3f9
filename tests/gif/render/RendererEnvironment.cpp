// Every drawing test runs with the engine started and its drawing code installed, as the program does.

#include <gtest/gtest.h>

#include "gif/Engine.h"
#include "gif/render/Renderer.h"

namespace {
class RendererEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        tarvo::startUpGIFEngine();
        tarvo::installGIFRenderer();
    }
    void TearDown() override { tarvo::shutDownGIFEngine(); }
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new RendererEnvironment);
}  // namespace
