#pragma once
// How the upgrade protocols write values into their diagnostic lines, and the
// one place those lines go to standard output:
//   - a 32-bit float as the shortest decimal that reads back as the same value,
//     always with a digit after the point (64.0, 1.25, 0.0, 12.055664);
//   - a byte sequence as "[b0, b1, ...]" in decimal;
//   - an optional answer as "None" or "Some([b0, b1, ...])".

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace upgrade::debug_format {

std::string f32(float value);
std::string bytes(std::span<const std::uint8_t> data);
std::string optional_bytes(const std::optional<std::vector<std::uint8_t>>& data);

// A firmware size in KiB as the size lines print it: the length as a 32-bit
// float times 1/1024 (2048 bytes give "2.0", 1000 bytes "0.9765625").
std::string size_kb(std::uint64_t length);

// "0x7f" style: "0x" and two lower-case hexadecimal digits.
std::string hex_byte(std::uint8_t value);

// Writes text to standard output as it is (callers include the line break) and
// flushes, so lines from different tasks never mix inside a line.
void print(std::string_view text);

}  // namespace upgrade::debug_format
