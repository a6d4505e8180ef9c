// Times a program's first window on the X display in DISPLAY: from the program's start to the
// window being mapped, and to the first painted pixel at the window's centre (the display's root
// must be black, as `Xvfb -br` makes it, so that an unpainted window reads black). Prints
// "<map ms> <paint ms> <shared libraries> <resident KiB>" and ends the program: the last two as the
// program's /proc/<pid>/maps and status read right after that first painted pixel (with
// WINDOW_TIMER_LIBRARIES=FILE the libraries' paths are written to FILE, one a line). Built and run
// by bench/window_start.sh. With BOOTHDESK_START_TRACE=timer the program's start marks
// (base/start_trace.h) count from the same start as the first two figures.
//
//   window_timer <timeout ms> <program> [arguments...]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/select.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// The pixel at the window's centre, or 0 when it cannot be read (not mapped yet, gone).
unsigned long centre_pixel(Display* dpy, Window w) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable) return 0;
  XImage* image = XGetImage(dpy, w, a.width / 2, a.height / 2, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0;
  unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return pixel;
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }

// The shared libraries mapped into the process (files named *.so or *.so.N…), by path.
std::set<std::string> mapped_libraries(pid_t pid) {
  std::set<std::string> libraries;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    const auto slash = line.find('/');
    if (slash == std::string::npos) continue;
    std::string path = line.substr(slash);
    const auto base = path.rfind('/');
    const auto so = path.find(".so", base);
    if (so != std::string::npos && (so + 3 == path.size() || path[so + 3] == '.')) libraries.insert(path);
  }
  return libraries;
}

// The process's resident memory (VmRSS) in KiB, or -1.
long resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: window_timer <timeout ms> <program> [arguments...]\n");
    return 2;
  }
  const double timeout_ms = std::atof(argv[1]);
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "window_timer: no display\n");
    return 2;
  }
  XSetErrorHandler(ignore_errors);
  const Window root = DefaultRootWindow(dpy);
  XSelectInput(dpy, root, SubstructureNotifyMask);
  XSync(dpy, False);

  const Clock::time_point t0 = Clock::now();
  // BOOTHDESK_START_TRACE=timer: the program's start marks count from this clock's start of it.
  if (const char* trace = std::getenv("BOOTHDESK_START_TRACE"); trace && std::string(trace) == "timer") {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t0.time_since_epoch()).count();
    setenv("BOOTHDESK_START_TRACE", std::to_string(ns).c_str(), 1);
  }
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0) {
    std::fprintf(stderr, "window_timer: cannot start %s\n", argv[2]);
    return 2;
  }

  Window mapped = 0;
  double map_ms = -1, paint_ms = -1;
  std::set<std::string> libraries;
  long rss_kib = -1;
  const int fd = ConnectionNumber(dpy);
  while (ms_since(t0) < timeout_ms && paint_ms < 0) {
    while (XPending(dpy)) {
      XEvent e;
      XNextEvent(dpy, &e);
      if (e.type == MapNotify && !mapped && !e.xmap.override_redirect) {
        mapped = e.xmap.window;
        map_ms = ms_since(t0);
      }
    }
    if (mapped) {
      if (centre_pixel(dpy, mapped) != 0) {
        paint_ms = ms_since(t0);
        libraries = mapped_libraries(pid);
        rss_kib = resident_kib(pid);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    } else {
      fd_set set;
      FD_ZERO(&set);
      FD_SET(fd, &set);
      timeval tv{0, 2000};
      select(fd + 1, &set, nullptr, nullptr, &tv);
    }
  }
  kill(pid, SIGTERM);
  for (int i = 0; i < 500 && waitpid(pid, nullptr, WNOHANG) != pid; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (waitpid(pid, nullptr, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  XCloseDisplay(dpy);
  if (map_ms < 0 || paint_ms < 0) {
    std::fprintf(stderr, "window_timer: %s showed no painted window within %.0f ms\n", argv[2], timeout_ms);
    return 1;
  }
  if (const char* list = std::getenv("WINDOW_TIMER_LIBRARIES"); list && *list) {
    std::ofstream out(list);
    for (const auto& path : libraries) out << path << '\n';
  }
  std::printf("%.1f %.1f %zu %ld\n", map_ms, paint_ms, libraries.size(), rss_kib);
  return 0;
}
