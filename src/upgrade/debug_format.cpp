/*
 * Formats floats, byte lists and sizes as text for diagnostic lines, and serializes their output.
 * f32 rebuilds a plain decimal from the shortest scientific form, size_kb feeds f32, and print
 * guards stdout with one mutex.
 */
#include "upgrade/debug_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace upgrade::debug_format {

std::string f32(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The shortest round-trip digits, then written out without an exponent.
  char buf[64];
  // Scientific format with no precision gives the shortest digits that round-trip for a float.
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const std::string sci(buf, r.ptr);  // "-d.ddde+XX"
  const std::size_t e = sci.find('e');
  std::string mantissa = sci.substr(0, e);
  const int exponent = std::stoi(sci.substr(e + 1));
  std::string sign;
  if (!mantissa.empty() && mantissa[0] == '-') {
    sign = "-";
    mantissa.erase(0, 1);
  }
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits.push_back(c);
  // Example: 1.2055664e+01 has the digits 12055664 and point 2, giving 12.055664.
  const int point = 1 + exponent;  // digits before the decimal point
  const int n = static_cast<int>(digits.size());
  std::string out;
  if (point <= 0) {
    // For instance, 5e-03 has point -2 and gives 0.005.
    out = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (point >= n) {
    // For instance, 6.4e+01 has the digits 64 and point 2, so no zeros are added and ".0" ends it:
    // 64.0. Zero gives 0.0 the same way.
    out = digits + std::string(static_cast<std::size_t>(point - n), '0') + ".0";
  } else {
    out = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  }
  return sign + out;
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
  // 1024 is a power of two, so 1/1024 is exact in a float.
  constexpr float kPerKib = 1.0f / 1024.0f;
  return f32(static_cast<float>(length) * kPerKib);
}

std::string hex_byte(std::uint8_t value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02x", static_cast<unsigned>(value));
  return buf;
}

void print(std::string_view text) {
  // A function-local static is initialized once, even when the first calls are concurrent.
  static std::mutex m;
  std::lock_guard lock(m);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace upgrade::debug_format
