// The start's peer: a C program that links SDL only, opens a 1440 x 880 window as the booth does
// (SDL's software renderer where the display has no direct rendering, as on Xvfb), paints one
// frame and waits to be ended. Built and run by bench/window_start.sh. With BOOTHDESK_START_TRACE set
// to a start time (CLOCK_MONOTONIC, ns), it prints the time from then to its main as boothdesk's
// start trace does, "start main <ms>", and with --main ends there (bench/start_to_main.sh).
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

int main(int argc, char** argv) {
  const char* trace = getenv("BOOTHDESK_START_TRACE");
  if (trace && *trace) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    const long long now = (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
    fprintf(stderr, "start main %.2f\n", (double)(now - atoll(trace)) / 1e6);
  }
  if (argc > 1 && strcmp(argv[1], "--main") == 0) return 0;
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("peer", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1440, 880,
                                        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) return 1;
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (!renderer) return 1;
  for (;;) {
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (e.type == SDL_QUIT) return 0;
    SDL_SetRenderDrawColor(renderer, 40, 90, 160, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    SDL_Delay(16);
  }
}
