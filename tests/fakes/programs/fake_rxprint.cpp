// A stand-in for the DNP strip helper `rxprint`, for tests. It accepts the helper's command line,
// appends what it received as one JSON line to "rxprint-log.jsonl" beside itself, copies the image
// it was given to "last-image.png" beside itself, and then follows "fault-script" beside itself:
//   (missing or empty)  exit 0
//   exit N              exit with status N
//   hang                sleep until killed
//   sleep-ms N          wait N milliseconds, then exit 0
//   bad-args            exit 2 (also done whenever the command line is not the helper's)
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const fs::path self = argv[0];
  const fs::path dir = self.parent_path();
  std::vector<std::string> args(argv + 1, argv + argc);

  nlohmann::json log;
  log["args"] = args;
  // The helper's command line: print --printer P --image I --cut C --copies N --paper (6x4)
  // --orientation O --profile F, in this order.
  static const char* const kFlags[] = {"--printer", "--image",       "--cut",    "--copies",
                                       "--paper",   "--orientation", "--profile"};
  bool well_formed = args.size() == 15 && args[0] == "print";
  for (size_t i = 0; well_formed && i < 7; ++i) well_formed = args[1 + 2 * i] == kFlags[i];
  log["well_formed"] = well_formed;
  if (well_formed) {
    const fs::path image = args[4];
    std::error_code ec;
    log["image_existed"] = fs::is_regular_file(image, ec);
    if (fs::is_regular_file(image, ec))
      fs::copy_file(image, dir / "last-image.png", fs::copy_options::overwrite_existing, ec);
  }
  {
    std::ofstream out(dir / "rxprint-log.jsonl", std::ios::app);
    out << log.dump() << "\n";
  }

  std::string script;
  {
    std::ifstream in(dir / "fault-script");
    std::getline(in, script);
  }
  if (!well_formed || script == "bad-args") return 2;
  if (script == "hang") {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  if (script.rfind("sleep-ms ", 0) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(script.substr(9))));
    return 0;
  }
  if (script.rfind("exit ", 0) == 0) return std::stoi(script.substr(5));
  return 0;
}
