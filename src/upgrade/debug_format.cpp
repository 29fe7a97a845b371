#include "upgrade/debug_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace upgrade::debug_format {

std::string f32(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Fixed notation, shortest round trip; never an exponent.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  std::string out(buf, r.ptr);
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

std::string bytes(std::span<const std::uint8_t> data) {
  std::string out = "[";
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (i) out += ", ";
    out += std::to_string(data[i]);
  }
  out += "]";
  return out;
}

std::string optional_bytes(const std::optional<std::vector<std::uint8_t>>& data) {
  if (!data) return "None";
  return "Some(" + bytes(*data) + ")";
}

std::string size_kb(std::uint64_t length) {
  constexpr float kPerKib = 1.0f / 1024.0f;
  return f32(static_cast<float>(length) * kPerKib);
}

std::string hex_byte(std::uint8_t value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02x", static_cast<unsigned>(value));
  return buf;
}

void print(std::string_view text) {
  static std::mutex m;
  std::lock_guard lock(m);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace upgrade::debug_format
