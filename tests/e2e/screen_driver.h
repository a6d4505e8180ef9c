#pragma once
// Driving the real program as a person does: its own X display (Xvfb), its window found by title,
// pointer and key events from xdotool, and the screen read back from screenshots (ImageMagick) with
// OCR (tesseract) to find what to tap, and zbarimg for QR codes. Nothing here knows the program's
// layout: a button is found by the text on it.
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/fsutil.h"
#include "image/codec.h"
#include "platform/process.h"
#include "test_support.h"

extern char** environ;

namespace screen_driver {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Env = std::vector<std::pair<std::string, std::string>>;

// A child process with its output in a log file, stopped (SIGTERM, then SIGKILL) by its id.
class Child {
 public:
  Child() = default;
  Child(const std::vector<std::string>& argv, const Env& env, const fs::path& log)
      : pid_(test_support::spawn_child(argv, env, &log)) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  Child(Child&& o) noexcept : pid_(std::exchange(o.pid_, -1)) {}
  Child& operator=(Child&& o) noexcept {
    stop();
    pid_ = std::exchange(o.pid_, -1);
    return *this;
  }
  ~Child() { stop(); }

  pid_t pid() const { return pid_; }
  bool running() const {
    if (pid_ <= 0) return false;
    int status = 0;
    return waitpid(pid_, &status, WNOHANG) == 0;
  }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (auto until = Clock::now() + 10s; Clock::now() < until;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) != 0) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(20ms);
    }
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// How many times longer than on a quiet machine with cores to spare the program may take now: a
// machine with few cores, or one whose run queue is longer than its cores (the tests beside this
// one, a build), draws a screen and answers a tap more slowly. At least 1, at most 4.
inline double patience() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? std::max(CPU_COUNT(&set), 1) : 1;
  double load = 0;
  if (getloadavg(&load, 1) != 1) load = 0;
  return std::clamp(std::max(4.0 / cores, load / cores), 1.0, 4.0);
}

// Waits until `done` holds, for at most `limit` on a quiet machine, stretched by patience(): a wait
// for what the program does lasts as long as the program itself may take here.
template <class F>
bool wait_until(F&& done, std::chrono::milliseconds limit, std::chrono::milliseconds step = 100ms) {
  const auto stretched = std::chrono::duration_cast<Clock::duration>(limit * patience());
  for (auto until = Clock::now() + stretched;; std::this_thread::sleep_for(step)) {
    if (done()) return true;
    if (Clock::now() >= until) return false;
  }
}

// An X display of its own, so that no other test's window covers the program's or takes its input.
class PrivateDisplay {
 public:
  explicit PrivateDisplay(const fs::path& log, const std::string& size = "1600x1000") {
    for (int n = 140; n < 240 && !xvfb_.running(); ++n) {
      if (fs::exists(fmt_socket(n)) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
      // No reset when the last client leaves: the test's tools come and go between the program's runs, and
      // each reset would rebuild the server while the next run is connecting.
      xvfb_ = Child({"Xvfb", ":" + std::to_string(n), "-screen", "0", size + "x24", "-nolisten", "tcp", "-noreset"}, {},
                    log);
      // Another test may start a server on the same number at the same moment: the number is ours
      // only when the lock file names our server.
      if (wait_until([&] { return lock_holder(n) == xvfb_.pid() || !xvfb_.running(); }, 10s) && xvfb_.running())
        name_ = ":" + std::to_string(n);
      else
        xvfb_.stop();
    }
  }
  bool ok() const { return !name_.empty(); }
  const std::string& name() const { return name_; }

 private:
  static std::string fmt_socket(int n) { return "/tmp/.X11-unix/X" + std::to_string(n); }
  // The process the display's lock file names (written once the server listens), or -1.
  static pid_t lock_holder(int n) {
    std::ifstream in("/tmp/.X" + std::to_string(n) + "-lock");
    long pid = -1;
    if (!(in >> pid) || !fs::exists(fmt_socket(n))) return -1;
    return static_cast<pid_t>(pid);
  }
  Child xvfb_;
  std::string name_;
};

struct Point {
  int x = 0, y = 0;
};

// One word the OCR read, in window pixels.
struct Word {
  std::string text;  // as read, without surrounding punctuation
  int x = 0, y = 0, w = 0, h = 0;
  Point centre() const { return {x + w / 2, y + h / 2}; }
};

// Where a phrase stands (or a part of the window), in window pixels.
struct Found {
  int x = 0, y = 0, w = 0, h = 0;
  Point centre() const { return {x + w / 2, y + h / 2}; }
  int bottom() const { return y + h; }
};

inline std::string fmt_geometry(const Found& r) {
  return std::to_string(r.w) + "x" + std::to_string(r.h) + "+" + std::to_string(r.x) + "+" + std::to_string(r.y);
}

inline std::string normal_word(std::string_view s) {
  std::string out(s);
  auto keep = [](unsigned char c) { return std::isalnum(c) || c == '@'; };
  while (!out.empty() && !keep(static_cast<unsigned char>(out.front()))) out.erase(out.begin());
  while (!out.empty() && !keep(static_cast<unsigned char>(out.back()))) out.pop_back();
  return out;
}

// The renderer the programs under test draw with. The ways of reading below were set against text
// drawn by OpenGL (on a virtual display, Mesa's software driver), whose glyphs at fractional
// positions come out slightly softened; SDL's software renderer, which such a display gets by
// default, copies them sharp, and some small captions then read otherwise. The window layer's
// own tests cover the software renderer.
inline constexpr const char* kRenderDriver = "opengl";

// Where and how hard to look: a part of the window only, and every way of reading (the slow ones
// take seconds on a busy screen, too long for a button that shows for a few seconds).
struct Look {
  std::optional<Found> part;
  bool thorough = false;
};

// The program's window on `display`, screenshots of it and the pointer and keys sent to it.
class Screen {
 public:
  Screen(std::string display, fs::path dir) : display_(std::move(display)), dir_(std::move(dir)) {}

  core::Result<platform::ProcessOutput> run(const std::vector<std::string>& argv) const {
    platform::RunOptions o;
    o.env = {{"DISPLAY", display_}, {"OMP_THREAD_LIMIT", "1"}};
    o.timeout = 30s;
    return platform::run_process(argv, o);
  }

  bool find_window(std::chrono::milliseconds limit) {
    return wait_until(
        [&] {
          auto out = run({"xdotool", "search", "--name", "^pellandro$"});
          if (!out || out->exit_code != 0 || out->stdout_data.empty()) return false;
          window_ = out->stdout_data.substr(0, out->stdout_data.find('\n'));
          return true;
        },
        limit, 200ms);
  }

  // The window's X id (decimal), once find_window found it.
  const std::string& window_id() const { return window_; }

  // A screenshot of the window, kept in the work folder under a running number.
  fs::path shot() {
    fs::path p = dir_ / ("shot-" + std::to_string(++shots_) + ".png");
    (void)run({"import", "-window", window_, p.string()});
    last_shot_ = p;
    return p;
  }
  const fs::path& last_shot() const { return last_shot_; }

  // How a screenshot is read: as it is at twice its size (dark text on light pages), inverted
  // (light text on coloured buttons and cards), at four times its size (the smallest type), or
  // with light type made black and everything else white (pale captions on grey cards).
  // A glance at its own size comes first: the guest screens' large type reads so, in a fraction of
  // the time.
  enum class Pass { Glance, Plain, Inverted, Fine, Contrast };

  // Every word the OCR reads in a screenshot, or in one part of it (read at four times its size:
  // tesseract reads small light type on a coloured button once the page around it is cut away).
  std::vector<Word> read(const fs::path& png, Pass pass = Pass::Plain, std::optional<Found> part = std::nullopt) const {
    const int scale = pass == Pass::Glance                            ? (part ? 4 : 1)
                      : pass == Pass::Plain || pass == Pass::Inverted ? (part ? 4 : 2)
                                                                      : 4;
    const char* suffix = pass == Pass::Glance     ? ".glance"
                         : pass == Pass::Plain    ? ".plain"
                         : pass == Pass::Inverted ? ".inverted"
                         : pass == Pass::Fine     ? ".fine"
                                                  : ".contrast";
    // A screen that has not changed reads as it did: the words of each way of reading are kept by
    // the screenshot's pixels, so a wait on a still page costs a screenshot, not another OCR run.
    const std::string pixels_read = pixels_key(png);
    const std::string key =
        pixels_read.empty() ? std::string() : pixels_read + suffix + (part ? fmt_geometry(*part) : std::string());
    if (auto seen = words_read_.find(key); !key.empty() && seen != words_read_.end()) return seen->second;
    const fs::path big = png.string() + suffix + (part ? ".part" : "") + ".png";
    std::vector<std::string> convert = {"convert", png.string()};
    if (part) convert.insert(convert.end(), {"-crop", fmt_geometry(*part), "+repage"});
    convert.insert(convert.end(), {"-resize", std::to_string(scale * 100) + "%"});
    if (pass == Pass::Inverted) convert.push_back("-negate");
    if (pass == Pass::Contrast) convert.insert(convert.end(), {"-colorspace", "Gray", "-threshold", "65%", "-negate"});
    convert.push_back(big.string());
    // A reading that fails (a tool that timed out or ended on a signal on a loaded machine) is tried
    // once more, and never kept as what the screen says.
    core::Result<platform::ProcessOutput> out;
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto made = run(convert);
      if (!made || made->exit_code != 0) continue;
      out = run({"tesseract", big.string(), "-", "--psm", "11", "tsv"});
      if (out && out->exit_code == 0) break;
    }
    std::vector<Word> words;
    if (!out || out->exit_code != 0) return words;
    std::istringstream in(out->stdout_data);
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
      std::vector<std::string> col;
      std::stringstream cells(line);
      for (std::string c; std::getline(cells, c, '\t');) col.push_back(c);
      if (col.size() < 12 || col[11].empty()) continue;
      const int dx = part ? part->x : 0, dy = part ? part->y : 0;
      Word w{normal_word(col[11]), std::stoi(col[6]) / scale + dx, std::stoi(col[7]) / scale + dy,
             std::stoi(col[8]) / scale, std::stoi(col[9]) / scale};
      if (w.text.empty()) continue;
      // "PHOTO1" stands for "PHOTO 1": a word in capitals and the number run together.
      if (auto digits = w.text.find_first_of("0123456789");
          digits != std::string::npos && digits > 0 && std::all_of(w.text.begin(), w.text.begin() + digits, ::isupper))
        if (std::all_of(w.text.begin() + digits, w.text.end(), [](char c) { return std::isdigit(c) || c == '/'; })) {
          words.push_back({w.text.substr(0, digits), w.x, w.y, w.w, w.h});
          w.text = w.text.substr(digits);
        }
      // "1/3" stands for the three words "1 / 3".
      std::size_t at = 0;
      for (std::size_t slash; (slash = w.text.find('/', at)) != std::string::npos && w.text.size() <= 7; at = slash + 1)
        if (slash > at) words.push_back({w.text.substr(at, slash - at), w.x, w.y, w.w, w.h});
      if (at > 0) w.text = w.text.substr(at);
      if (!w.text.empty()) words.push_back(std::move(w));
    }
    if (!key.empty()) words_read_.emplace(key, words);
    return words;
  }

  // The places of the phrase in a screenshot, trying each way of reading it until one finds it.
  std::vector<Found> locate(const fs::path& png, std::string_view phrase, const Look& look = {}) const {
    for (Pass pass : {Pass::Glance, Pass::Plain, Pass::Inverted, Pass::Fine, Pass::Contrast}) {
      if (look.part && pass == Pass::Glance) continue;
      const bool slow = pass == Pass::Fine || pass == Pass::Contrast;
      if (slow && (!look.thorough || (look.part && pass == Pass::Fine))) continue;
      auto found = find_all(read(png, pass, look.part), phrase);
      if (!found.empty()) return found;
    }
    return {};
  }

  // Whether a word read matches a word looked for: words in capitals (the guest buttons' style) must be
  // read in capitals; any other word matches whatever its case, and one of five or more letters
  // also with one letter misread, missing or added (small type on grey cards).
  static bool same_word(const std::string& read, const std::string& wanted) {
    const bool capitals = std::none_of(wanted.begin(), wanted.end(), [](unsigned char c) { return std::islower(c); });
    if (capitals) return read == wanted;
    auto lower = [](std::string t) {
      for (auto& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
      return t;
    };
    const std::string a = lower(read), b = lower(wanted);
    if (a == b) return true;
    if (b.size() < 5 || (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > 1) return false;
    // One edit apart: skip the common prefix and suffix and see what is left.
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
    return a.size() - head - tail <= 1 && b.size() - head - tail <= 1;
  }

  // Every place where the words of `phrase` stand one after another on one line.
  static std::vector<Found> find_all(const std::vector<Word>& words, std::string_view phrase) {
    std::vector<std::string> want;
    std::istringstream in{std::string(phrase)};
    for (std::string w; in >> w;)
      if (auto n = normal_word(w); !n.empty()) want.push_back(n);
    std::vector<Found> found;
    if (want.empty()) return found;
    for (std::size_t i = 0; i + want.size() <= words.size(); ++i) {
      bool match = true;
      for (std::size_t k = 0; k < want.size() && match; ++k) {
        const Word& w = words[i + k];
        match = same_word(w.text, want[k]);
        if (match && k > 0) {
          const Word& prev = words[i + k - 1];
          match = std::abs(w.centre().y - prev.centre().y) <= std::max(prev.h, 6) && w.x >= prev.x &&
                  w.x - (prev.x + prev.w) < 4 * std::max(prev.h, 6);
        }
      }
      if (!match) continue;
      Found f{words[i].x, words[i].y, 0, 0};
      int right = f.x, bottom = f.y;
      for (std::size_t k = 0; k < want.size(); ++k) {
        const Word& w = words[i + k];
        f.y = std::min(f.y, w.y);
        right = std::max(right, w.x + w.w);
        bottom = std::max(bottom, w.y + w.h);
      }
      f.w = right - f.x;
      f.h = bottom - f.y;
      found.push_back(f);
    }
    return found;
  }

  // Waits until the phrase is on screen; all places where it stands, top to bottom.
  // A screen that stays as it was when the phrase was not found on it is read again every way there
  // is (a reading can miss a word on one screen and find it on the next).
  std::vector<Found> wait_for(std::string_view phrase, std::chrono::milliseconds limit, const Look& look = {}) {
    std::vector<Found> found;
    std::string missed_on;
    wait_until(
        [&] {
          const fs::path png = shot();
          const std::string pixels_now = pixels_key(png);
          Look harder = look;
          harder.thorough = look.thorough || (!pixels_now.empty() && pixels_now == missed_on);
          found = locate(png, phrase, harder);
          if (found.empty()) missed_on = pixels_now;
          return !found.empty();
        },
        limit, 250ms);
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.y < b.y; });
    return found;
  }

  // The words of the latest screenshot, for a failure message.
  std::string seen() const {
    std::string out;
    for (const auto& w : read(last_shot_)) out += w.text + " ";
    return out + "(" + last_shot_.string() + ")";
  }

  // A tap as a finger or a mouse gives it: the pointer arrives, rests, presses, and lets go.
  void tap(Point p) {
    (void)run({"xdotool", "mousemove", "--window", window_, std::to_string(p.x - 3), std::to_string(p.y)});
    std::this_thread::sleep_for(120ms);
    (void)run({"xdotool", "mousemove", "--window", window_, std::to_string(p.x), std::to_string(p.y)});
    std::this_thread::sleep_for(200ms);
    (void)run({"xdotool", "mousedown", "1"});
    std::this_thread::sleep_for(120ms);
    (void)run({"xdotool", "mouseup", "1"});
    // The finger leaves: a hovered button changes its look, and the next screenshot should show the
    // screen as the guest sees it.
    std::this_thread::sleep_for(150ms);
    (void)run({"xdotool", "mousemove", "--window", window_, "1", "1"});
    std::this_thread::sleep_for(300ms);
  }

  void type(std::string_view text) {
    (void)run({"xdotool", "type", "--delay", "40", std::string(text)});
    std::this_thread::sleep_for(300ms);
  }

  // Turns the mouse wheel down (or up) over `p`.
  void scroll_down(Point p, int notches) { wheel(p, notches, "5"); }
  void scroll_up(Point p, int notches) { wheel(p, notches, "4"); }

  // A press, a move to `to` in `steps` small moves, and a release, as a hand drags a mouse.
  void drag(Point from, Point to, int steps = 12) {
    auto move = [&](Point p) {
      (void)run({"xdotool", "mousemove", "--window", window_, std::to_string(p.x), std::to_string(p.y)});
      std::this_thread::sleep_for(60ms);
    };
    move({from.x - 2, from.y});
    move(from);
    std::this_thread::sleep_for(200ms);
    (void)run({"xdotool", "mousedown", "1"});
    std::this_thread::sleep_for(150ms);
    for (int i = 1; i <= steps; ++i) move({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
    std::this_thread::sleep_for(150ms);
    (void)run({"xdotool", "mouseup", "1"});
    std::this_thread::sleep_for(300ms);
  }

  // The texts of the QR codes in a screenshot.
  std::vector<std::string> qr_codes(const fs::path& png) const {
    auto out = run({"zbarimg", "-q", "--raw", png.string()});
    std::vector<std::string> codes;
    if (!out) return codes;
    std::istringstream in(out->stdout_data);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) codes.push_back(line);
    return codes;
  }

  static std::optional<image::RgbaImage> pixels(const fs::path& png) {
    auto bytes = fsutil::read_file(png);
    if (!bytes) return std::nullopt;
    auto img = image::decode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
    if (!img) return std::nullopt;
    return std::move(*img);
  }

 private:
  // The size and a 64-bit FNV-1a digest of a screenshot's pixels (its PNG file carries the time it
  // was taken), or nothing when it cannot be decoded; each screenshot is decoded once, however many
  // ways it is read.
  std::string pixels_key(const fs::path& png) const {
    if (auto known = pixel_keys_.find(png.string()); known != pixel_keys_.end()) return known->second;
    std::string key;
    if (auto img = pixels(png)) {
      std::uint64_t h = 1469598103934665603ull;
      for (std::uint8_t b : img->pixels) h = (h ^ b) * 1099511628211ull;
      key = std::to_string(img->width) + "x" + std::to_string(img->height) + ":" + std::to_string(h);
    }
    pixel_keys_.emplace(png.string(), key);
    return key;
  }

  // X's wheel buttons: 4 turns up, 5 down.
  void wheel(Point p, int notches, const char* button) {
    (void)run({"xdotool", "mousemove", "--window", window_, std::to_string(p.x), std::to_string(p.y)});
    for (int i = 0; i < notches; ++i) {
      std::this_thread::sleep_for(80ms);
      (void)run({"xdotool", "click", button});
    }
    std::this_thread::sleep_for(300ms);
  }

  std::string display_;
  fs::path dir_;
  std::string window_;
  fs::path last_shot_;
  int shots_ = 0;
  mutable std::map<std::string, std::vector<Word>> words_read_;
  mutable std::map<std::string, std::string> pixel_keys_;
};

// How many pixels differ clearly between two screenshots (decoded) inside a rectangle.
inline long changed_pixels(const image::RgbaImage& a, const image::RgbaImage& b, int x0, int y0, int x1, int y1) {
  if (a.width != b.width || a.height != b.height) return -1;
  long n = 0;
  for (int y = std::max(y0, 0); y < std::min<int>(y1, int(a.height)); ++y)
    for (int x = std::max(x0, 0); x < std::min<int>(x1, int(a.width)); ++x) {
      const std::size_t i = (std::size_t(y) * a.width + std::size_t(x)) * 4;
      int d = 0;
      for (int c = 0; c < 3; ++c) d += std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c]));
      if (d > 30) ++n;
    }
  return n;
}

// The countdown's disc: somewhere in the middle of the window a ring of points is dark whatever the
// camera shows beneath (black at alpha 190 leaves at most a quarter of the light), while a wider
// ring around it is not all dark.
inline bool countdown_disc_shown(const image::RgbaImage& img) {
  const int w = int(img.width), h = int(img.height);
  auto dark_ring = [&](int cx, int cy, int r) {
    for (int k = 0; k < 16; ++k) {
      const double a = k * 3.14159265 / 8;
      const int x = cx + int(r * std::cos(a)), y = cy + int(r * std::sin(a));
      if (x < 0 || y < 0 || x >= w || y >= h) return false;
      const std::uint8_t* p = &img.pixels[(std::size_t(y) * img.width + std::size_t(x)) * 4];
      if (p[0] > 75 || p[1] > 75 || p[2] > 75) return false;
    }
    return true;
  };
  for (int cy = h / 4; cy < h * 3 / 4; cy += 4)
    for (int cx = w / 4; cx < w * 3 / 4; cx += 4)
      if (dark_ring(cx, cy, 50) && dark_ring(cx, cy, 25) && !dark_ring(cx, cy, 85)) return true;
  return false;
}

// How many clearly coloured pixels a screenshot has inside a rectangle (the pages are grey and
// white; the test cameras' pictures are colourful).
inline long coloured_pixels(const image::RgbaImage& img, const Found& r) {
  long n = 0;
  for (int y = std::max(r.y, 0); y < std::min<int>(r.bottom(), int(img.height)); ++y)
    for (int x = std::max(r.x, 0); x < std::min<int>(r.x + r.w, int(img.width)); ++x) {
      const std::uint8_t* p = &img.pixels[(std::size_t(y) * img.width + std::size_t(x)) * 4];
      if (std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 60) ++n;
    }
  return n;
}

// What the capture screen showed as a photo began: whether its live picture moved (two
// screenshots in a row, both showing a picture in the camera area, differ there) and whether the
// countdown's disc showed. Both are watched at once, for `limit` at most: on a loaded machine a
// slow start of the live view leaves little time before the countdown, and the countdown passes
// within a few screenshots.
struct CaptureStart {
  bool moved = false, countdown = false;
};
inline CaptureStart watch_capture_start(Screen& screen, const Found& camera_area, std::chrono::milliseconds limit) {
  // Each screenshot is decoded once: on a loaded machine a few decodes more a round would leave
  // the short countdown only one or two looks.
  auto picture = [&](const image::RgbaImage& shot) { return coloured_pixels(shot, camera_area) > 2000; };
  const Found& a = camera_area;
  CaptureStart seen;
  std::optional<image::RgbaImage> before = Screen::pixels(screen.shot());
  wait_until(
      [&] {
        std::optional<image::RgbaImage> now = Screen::pixels(screen.shot());
        if (!now) return false;
        seen.countdown = seen.countdown || countdown_disc_shown(*now);
        seen.moved = seen.moved || (before && picture(*before) && picture(*now) &&
                                    changed_pixels(*before, *now, a.x, a.y, a.x + a.w, a.bottom()) > 2000);
        before = std::move(now);
        return seen.moved && seen.countdown;
      },
      limit, 50ms);
  return seen;
}
}  // namespace screen_driver
