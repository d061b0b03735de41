#include <cstdio>
int main() { std::fputs("vaskel-devhost: not built yet\n", stderr); return 1; }
