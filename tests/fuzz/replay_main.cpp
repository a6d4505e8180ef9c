// Runs a fuzz target once over every file of the folders (or files) it is given, as libFuzzer does
// with -runs=0, for the build that has no libFuzzer (g++ with AddressSanitizer and UBSan). A crash,
// a sanitizer report or a leak ends the program with a failure; so does an input that takes longer
// than a hang could be mistaken for (10 s here, where the fuzzer allows 1 s on an unsanitized core).
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    fs::path arg = argv[i];
    std::error_code ec;
    if (fs::is_directory(arg, ec)) {
      for (const auto& entry : fs::directory_iterator(arg))
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    } else {
      inputs.push_back(arg);
    }
  }
  std::sort(inputs.begin(), inputs.end());
  if (inputs.empty()) {
    std::fprintf(stderr, "replay: no inputs\n");
    return 1;
  }
  using Clock = std::chrono::steady_clock;
  double slowest_ms = 0;
  fs::path slowest;
  for (const auto& path : inputs) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.good() && !in.eof()) {
      std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
      return 1;
    }
    auto start = Clock::now();
    // A copy of its own, so that a read past the input's end is one ASan sees.
    std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(data.data(), data.size());
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (ms > slowest_ms) {
      slowest_ms = ms;
      slowest = path;
    }
    if (ms > 10'000) {
      std::fprintf(stderr, "replay: %s took %.0f ms (a hang)\n", path.c_str(), ms);
      return 1;
    }
  }
  std::printf("replay: %zu inputs, slowest %.1f ms (%s)\n", inputs.size(), slowest_ms, slowest.filename().c_str());
  return 0;
}
