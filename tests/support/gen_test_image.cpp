// Writes the synthetic stand-in for the built-in firmware image used by tests.
// It has the layout of the real block (376,352 bytes of flash content) with
// pseudo-random code, so that any misplaced byte in a transfer shows:
//   0x00000  boot loader: vector table and code, then 0xFF up to 0x10000
//   0x10000  application image: image header (magic 0x96F3B83D, header size
//            0x200, load address 0x10000), code, 0x150-byte trailer area whose
//            first half-word is 0x6907; then 0xFF up to 0x30000
//   0x30000  second application image of the same form (load address 0x30000),
//            ending exactly at the end of the block
// Product builds never embed it.
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr std::size_t kImageSize = 376352;  // 0x5BE20
constexpr std::size_t kBootCodeEnd = 0x6000;
constexpr std::size_t kFirstSlot = 0x10000;
constexpr std::size_t kFirstImageSize = 0x1A000;
constexpr std::size_t kSecondSlot = 0x30000;
constexpr std::uint32_t kHeaderMagic = 0x96F3B83D;
constexpr std::uint16_t kHeaderSize = 0x200;
constexpr std::uint16_t kTrailerMagic = 0x6907;
constexpr std::size_t kTrailerSize = 0x150;
constexpr std::uint8_t kErased = 0xFF;

struct Rng {
  std::uint32_t x = 0x12345678u;
  std::uint8_t next() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return static_cast<std::uint8_t>(x & 0xFF);
  }
};

void put_u16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put_u32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void fill_random(std::vector<std::uint8_t>& b, std::size_t from, std::size_t to, Rng& rng) {
  for (std::size_t i = from; i < to; ++i) b[i] = rng.next();
}

// One application image of `size` bytes at `at`.
void write_image(std::vector<std::uint8_t>& b, std::size_t at, std::size_t size, Rng& rng) {
  const std::size_t body = size - kHeaderSize - kTrailerSize;
  for (std::size_t i = at; i < at + kHeaderSize; ++i) b[i] = 0;
  put_u32(b, at + 0, kHeaderMagic);
  put_u32(b, at + 4, static_cast<std::uint32_t>(at));    // load address
  put_u16(b, at + 8, kHeaderSize);                        // header size
  put_u16(b, at + 10, 0);                                 // protected trailer size
  put_u32(b, at + 12, static_cast<std::uint32_t>(body));  // image size
  put_u32(b, at + 16, 0);                                 // flags
  b[at + 20] = 1;                                         // version 1.0.0+0
  fill_random(b, at + kHeaderSize, at + kHeaderSize + body, rng);
  const std::size_t trailer = at + kHeaderSize + body;
  fill_random(b, trailer, trailer + kTrailerSize, rng);
  put_u16(b, trailer, kTrailerMagic);
  put_u16(b, trailer + 2, static_cast<std::uint16_t>(kTrailerSize));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::vector<std::uint8_t> image(kImageSize, kErased);
  Rng rng;
  fill_random(image, 0, kBootCodeEnd, rng);
  put_u32(image, 0, 0x20010000u);  // initial stack pointer
  put_u32(image, 4, 0x000001C1u);  // reset handler (thumb)
  write_image(image, kFirstSlot, kFirstImageSize, rng);
  write_image(image, kSecondSlot, kImageSize - kSecondSlot, rng);

  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f) return 1;
  const bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
  return std::fclose(f) == 0 && ok ? 0 : 1;
}
