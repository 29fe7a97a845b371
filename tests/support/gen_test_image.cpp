// Writes the synthetic stand-in for the built-in firmware image used by tests:
// 376,352 bytes of a fixed pseudo-random sequence, so that any misplaced byte
// in a transfer shows. Product builds never embed it.
#include <cstdint>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f) return 1;
  std::uint32_t x = 0x12345678u;
  for (int i = 0; i < 376352; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    std::fputc(static_cast<int>(x & 0xFF), f);
  }
  return std::fclose(f) == 0 ? 0 : 1;
}
