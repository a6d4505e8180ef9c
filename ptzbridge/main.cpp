#include <cstdio>

int main() {
  std::fputs("ptzbridge\n", stdout);
  return 0;
}
