/*
 * Builds the expected values that the receiver tests compare against: wait lists assembled by
 * chained Waits calls, text lines for printed output, zero-padded 64-byte answers and float
 * progress sequences.
 */
#include "expect.h"

#include <charconv>

namespace runtime {
void PrintTo(const Wait& wait, std::ostream* os) {
  *os << (wait.kind == WaitKind::Async ? "async " : "precise ") << wait.ms;
}
}  // namespace runtime

namespace dual_test {

// If times is zero or negative, nothing is appended. Each call returns the same object so that
// calls can be chained.
Waits& Waits::async(std::uint64_t ms, int times) {
  for (int i = 0; i < times; ++i) list_.push_back({runtime::WaitKind::Async, ms});
  return *this;
}

Waits& Waits::precise(std::uint64_t ms, int times) {
  for (int i = 0; i < times; ++i) list_.push_back({runtime::WaitKind::Precise, ms});
  return *this;
}

Waits& Waits::then(const Waits& more) {
  list_.insert(list_.end(), more.list_.begin(), more.list_.end());
  return *this;
}

// Rounds up when dividing by 64: 100 bytes give 2 packets, 64 give 1 and 0 give 0.
std::uint32_t packet_count(std::size_t data_length) { return static_cast<std::uint32_t>((data_length + 63) / 64); }

std::string size_line(std::size_t data_length) {
  const float kb = static_cast<float>(data_length) / 1024.0f;
  char buf[64];
  // Fixed format with no precision prints the shortest text that reads back as the same float. For
  // example, 310816 bytes print as 303.53125.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, kb, std::chars_format::fixed);
  std::string text(buf, end);
  // A whole number prints without a point, so 0 bytes become "0.0".
  if (text.find('.') == std::string::npos) text += ".0";
  return "升级文件大小：" + text + "kb\n";
}

std::string count_line(std::uint32_t count) { return "发送数据包总数" + std::to_string(count) + "\n"; }

std::string list_text(std::span<const std::uint8_t> bytes) {
  std::string out = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ", ";
    out += std::to_string(bytes[i]);
  }
  return out + "]";
}

std::vector<std::uint8_t> answer(std::initializer_list<std::uint8_t> head) {
  std::vector<std::uint8_t> a(head);
  // Pads with zeros to 64 bytes. A head longer than 64 bytes would be cut short.
  a.resize(64, 0);
  return a;
}

std::vector<float> packet_fractions(std::uint32_t count) {
  std::vector<float> out;
  // A count of 0 gives an empty list. A count of 4 gives 0, 0.25, 0.5, 0.75.
  for (std::uint32_t i = 0; i < count; ++i) out.push_back(static_cast<float>(i) / static_cast<float>(count));
  return out;
}

std::vector<float> concat(std::vector<float> a, const std::vector<float>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<float> ranged(const std::vector<float>& fractions, float base, float span) {
  std::vector<float> out;
  for (float p : fractions) {
    // Multiplies, then adds, as two float steps. With base 0.5 and span 0.5, a fraction of 0.25
    // becomes 0.625.
    const float scaled = p * span;
    out.push_back(base + scaled);
  }
  return out;
}

}  // namespace dual_test
