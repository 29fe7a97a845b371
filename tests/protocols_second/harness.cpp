/*
 * Runs an upgrade coroutine to completion and gathers its result, captured standard output,
 * recorded waits and posted progress. Also builds the expected texts, frames and progress
 * sequences that the protocol tests compare against. run drains the wait log and the window's
 * values before it starts, so only this run's entries come back.
 */
#include "harness.h"

#include <gtest/gtest.h>

namespace proto_test {

Outcome run(boot_test::ProgressWindow& window, std::function<runtime::Task<upgrade::UpgradeResult>()> task) {
  (void)runtime::take_waits();
  (void)window.take_values();
  boot_test::StdoutCapture capture;
  // The capture exists before task() is called, so every line the routine prints lands in r.out.
  // block_on returns only once the task has finished.
  Outcome r{runtime::block_on(task()), {}, {}, {}};
  r.out = capture.take();
  r.waits = runtime::take_waits();
  r.progress = window.take_values();
  return r;
}

void append(std::vector<Wait>& to, std::vector<Wait> more) { to.insert(to.end(), more.begin(), more.end()); }
void append_n(std::vector<Wait>& to, std::size_t n, Wait w) { to.insert(to.end(), n, w); }

std::string read_errors(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "Read Msg Error: get failed\n";
  return s;
}

std::string list(std::span<const std::uint8_t> bytes) {
  std::string s = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) s += (i ? ", " : "") + std::to_string(bytes[i]);
  return s + "]";
}

std::vector<std::uint8_t> answer(std::initializer_list<std::uint8_t> head) {
  std::vector<std::uint8_t> a(head);
  a.resize(64, 0);
  return a;
}

std::vector<float> packet_fractions(std::size_t count, float base, float span) {
  std::vector<float> v{base + 0.0f * span};
  // The first value and the i = 0 value are both base, so count 4 with base 0 and span 1 gives 0,
  // 0, 0.25, 0.5, 0.75, 1.
  for (std::size_t i = 0; i < count; ++i) v.push_back(base + (static_cast<float>(i) / static_cast<float>(count)) * span);
  v.push_back(base + span);
  return v;
}

std::vector<std::uint8_t> padded(std::span<const std::uint8_t> data, std::size_t to, std::uint8_t fill) {
  std::vector<std::uint8_t> out(data.begin(), data.end());
  // Padding 100 bytes to 64 gives 128 bytes; a length that is already a multiple, including 0, is
  // left as it is.
  if (out.size() % to) out.resize(out.size() + (to - out.size() % to), fill);
  return out;
}

std::vector<std::uint8_t> wire(std::vector<std::uint8_t> head) {
  head.resize(66, 0);
  return head;
}

std::vector<std::vector<std::uint8_t>> frames_of(const hid_emu::VirtualDevice& dev) {
  std::vector<std::vector<std::uint8_t>> out;
  for (const auto& r : dev.sent_reports()) out.emplace_back(r.begin() + 1, r.end());
  return out;
}

std::string entry_lines_with_waits() {
  return "发进入boot命令 0x7f , 0x55 , 0xaa , 0x55 , 0xaa, 0x00, 0x00, 0x82\n"
         "开始等待\n"
         "等待结束\n"
         "!!!!!!!!!!!! 0\n";
}

}  // namespace proto_test
