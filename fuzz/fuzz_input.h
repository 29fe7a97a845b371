#pragma once
// Reads a fuzz input front to back. Every read past the end gives zeros, so any
// input, the empty one included, is a valid input.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return at_ >= size_; }
  std::size_t left() const { return at_ < size_ ? size_ - at_ : 0; }

  std::uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint16_t u16() {
    const std::uint16_t lo = u8();
    return static_cast<std::uint16_t>(lo | u8() << 8);
  }
  std::uint32_t u32() {
    const std::uint32_t lo = u16();
    return lo | static_cast<std::uint32_t>(u16()) << 16;
  }
  bool flag() { return (u8() & 1) != 0; }

  // Up to n bytes (fewer when the input ends first).
  std::span<const std::uint8_t> bytes(std::size_t n) {
    const std::size_t k = n < left() ? n : left();
    std::span<const std::uint8_t> out(data_ + at_, k);
    at_ += k;
    return out;
  }
  // Everything not read yet.
  std::span<const std::uint8_t> rest() { return bytes(left()); }
  std::string rest_text() {
    const auto r = rest();
    return std::string(r.begin(), r.end());
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace fuzz
