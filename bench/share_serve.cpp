// Serves one Event folder through the local share on 127.0.0.1 until standard input closes, for
// bench/share_vs_nginx.sh. Prints the share link on its first line.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "uploads/local_share.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: share_serve EVENT_FOLDER\n");
    return 2;
  }
  auto server = local_share::start_server(std::filesystem::path(argv[1]), "bench", "bench", "Bench", "127.0.0.1");
  if (!server) {
    std::fprintf(stderr, "share_serve: %s\n", server.error().text.c_str());
    return 1;
  }
  std::printf("%s\n", (*server)->urls.at(0).c_str());
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
