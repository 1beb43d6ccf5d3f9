// The tests run without a display: SDL's dummy video driver stands in, chosen before any test starts SDL.

#include <cstdlib>

namespace {
[[maybe_unused]] const bool dummyVideo = ::setenv("SDL_VIDEODRIVER", "dummy", 1) == 0;
}  // namespace
