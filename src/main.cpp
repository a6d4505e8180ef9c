#include <cstdio>

int main() {
  std::printf("boothdesk %s\n", BOOTHDESK_VERSION);
  return 0;
}
