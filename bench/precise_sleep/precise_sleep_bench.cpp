// The packet pause: how far a precise_sleep of 1, 5, 10 and 20 ms lands from its
// deadline. Prints the median and the worst error of 200 pauses each; the goal
// is a median under 0.2 ms.
#include "runtime/runtime.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRepeats = 200;
constexpr std::uint64_t kPausesMs[] = {1, 5, 10, 20};
constexpr double kGoalMedianMs = 0.2;

}  // namespace

int main() {
  using clock = std::chrono::steady_clock;
  runtime::set_time_factor(1.0);
  bool met = true;
  std::printf("%8s %12s %12s %12s\n", "pause", "median (ms)", "worst (ms)", "best (ms)");
  for (const std::uint64_t ms : kPausesMs) {
    std::vector<double> errors;
    errors.reserve(kRepeats);
    for (int i = 0; i < kRepeats; ++i) {
      const auto start = clock::now();
      runtime::precise_sleep(ms);
      const std::chrono::duration<double, std::milli> took = clock::now() - start;
      errors.push_back(took.count() - static_cast<double>(ms));
    }
    std::sort(errors.begin(), errors.end());
    const double median = (errors[kRepeats / 2 - 1] + errors[kRepeats / 2]) / 2;
    std::printf("%5llu ms %12.4f %12.4f %12.4f\n", static_cast<unsigned long long>(ms), median, errors.back(),
                errors.front());
    met = met && median < kGoalMedianMs;
  }
  std::printf("goal (median under %.1f ms): %s\n", kGoalMedianMs, met ? "met" : "missed");
  return 0;
}
