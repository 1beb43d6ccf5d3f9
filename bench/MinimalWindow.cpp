// The yardstick of the program's start-up: the least an SDL2 program does to show a 1280x790 window with one
// frame presented by the software renderer. bench/start_bench.sh times it beside the program, the same way.

#include <SDL.h>

namespace {

// What the watcher of start_bench.sh looks for in the window.
constexpr Uint8 FillRed = 0x20, FillGreen = 0x60, FillBlue = 0xA0;

void presentFrame(SDL_Renderer* renderer) {
    SDL_SetRenderDrawColor(renderer, FillRed, FillGreen, FillBlue, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
}

}  // namespace

int main(int /*argc*/, char* /*argv*/[]) {
    // The program's own setting: SDL's window surface without an accelerated renderer behind it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window =
        SDL_CreateWindow("Minimal SDL2 window", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 790, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    if (!renderer) {
        SDL_Quit();
        return 1;
    }
    presentFrame(renderer);
    // Until closed; a window manager that frames the window exposes it again.
    SDL_Event event;
    while (SDL_WaitEvent(&event) != 0 && event.type != SDL_QUIT) {
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) presentFrame(renderer);
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
