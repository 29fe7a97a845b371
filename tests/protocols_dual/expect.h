#pragma once
// Expected values of the receiver-family tests, written out independently of
// the code under test: wait sequences, progress sequences and diagnostic lines.

#include "runtime/runtime.h"

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace runtime {
// Readable waits in test failures: "async 1000" / "precise 5".
void PrintTo(const Wait& wait, std::ostream* os);
}  // namespace runtime

namespace dual_test {

// A wait sequence built step by step.
class Waits {
 public:
  Waits& async(std::uint64_t ms, int times = 1);
  Waits& precise(std::uint64_t ms, int times = 1);
  // send_and_read: 10 ms between send and read.
  Waits& exchange(int times = 1) { return async(10, times); }
  Waits& then(const Waits& more);
  const std::vector<runtime::Wait>& list() const { return list_; }

 private:
  std::vector<runtime::Wait> list_;
};

std::uint32_t packet_count(std::size_t data_length);

// "升级文件大小：{}kb\n" with the length / 1024 as the shortest single-precision text.
std::string size_line(std::size_t data_length);
std::string count_line(std::uint32_t count);
// "[b0, b1, ...]"
std::string list_text(std::span<const std::uint8_t> bytes);
// A 64-byte answer with the given leading bytes, then zeros.
std::vector<std::uint8_t> answer(std::initializer_list<std::uint8_t> head);

// 0/count, 1/count, ..., (count-1)/count in single precision.
std::vector<float> packet_fractions(std::uint32_t count);
std::vector<float> concat(std::vector<float> a, const std::vector<float>& b);
// Each fraction p as base + p * span, as a ranged target shows it.
std::vector<float> ranged(const std::vector<float>& fractions, float base, float span);

}  // namespace dual_test
