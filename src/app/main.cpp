#include <cstdio>

int main(int, char**) {
  std::fputs("vaskel: the desktop host is not built yet\n", stderr);
  return 1;
}
