/*
 * Plays one script for every scripted device of a run. Script reads the send plan and keeps the
 * remaining input as answer records. Each ScriptedDevice passes its feature sends and gets, tagged
 * with its own index, to the shared Script. next_send and next_get both hold the mutex, count the
 * call against max_calls and append one Exchange, so the transcript keeps call order across
 * devices. Gets consume records from the cursor at_, and answers_to reads a finished transcript
 * back by frame head.
 */
#include "scripted_device.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace fuzz {
namespace {

constexpr std::size_t kReplyBytes = 64;  // what the host keeps after the report id
constexpr int kMaxFailingSends = 4;
// The low 10 bits name the send and bit 15 picks a short write, so 0x8405 cuts send 5 short.
constexpr std::uint16_t kSendIndexMask = 0x3FF;
constexpr std::uint16_t kShortSendBit = 0x8000;
constexpr int kMaxPatches = 8;
constexpr int kOverCount = 100;  // a count beyond the buffer

enum : std::uint8_t { kFail = 0, kExplicit = 1, kEcho = 2, kZeros = 3 };
enum : std::uint8_t { kCountBuffer = 0, kCountZero = 1, kCountGiven = 2, kCountOver = 3 };

}  // namespace

Script::Script(FuzzInput& in, std::size_t max_calls) : max_calls_(max_calls) {
  const int n = in.u8() % kMaxFailingSends;
  for (int i = 0; i < n; ++i) failing_sends_.push_back(in.u16());
  const auto rest = in.rest();
  answers_.assign(rest.begin(), rest.end());
}

std::vector<Exchange> Script::transcript() const {
  std::lock_guard lock(mutex_);
  return transcript_;
}

void Script::count_call() {
  // The call that brings the count to exactly max_calls still passes; only the next one aborts.
  if (++calls_ <= max_calls_) return;
  std::fprintf(stderr,
               "fuzz: more than %zu HID calls in one run: the routine does not end within its attempt limits\n",
               max_calls_);
  std::abort();
}

Script::SendOutcome Script::next_send(int device, std::span<const std::uint8_t> report) {
  std::lock_guard lock(mutex_);
  count_call();
  // Sends are numbered over the whole run, across all devices.
  const std::size_t index = sends_++;
  SendOutcome outcome = SendOutcome::Accept;
  // Every entry is checked, so when two entries name the same send, the later one decides between
  // Fail and Short.
  for (std::uint16_t f : failing_sends_)
    if ((f & kSendIndexMask) == index) outcome = (f & kShortSendBit) ? SendOutcome::Short : SendOutcome::Fail;
  Exchange e{Exchange::Kind::Send, device, Bytes(), std::nullopt, outcome == SendOutcome::Accept};
  // report[0] is the report id and is left out of the frame; an empty report leaves the frame
  // empty.
  if (!report.empty()) e.frame.assign(report.begin() + 1, report.end());
  transcript_.push_back(std::move(e));
  return outcome;
}

int Script::next_get(int device, std::span<std::uint8_t> buf) {
  std::lock_guard lock(mutex_);
  count_call();
  // Past the end, take yields 0, so a record cut off by the end of the input reads zeros for its
  // remaining fields.
  auto take = [this]() -> std::uint8_t { return at_ < answers_.size() ? answers_[at_++] : 0; };

  Bytes last_frame;
  // The newest send to this device counts even if it was refused, so a Get can be matched by the
  // frame it followed.
  for (auto it = transcript_.rbegin(); it != transcript_.rend(); ++it)
    if (it->kind == Exchange::Kind::Send && it->device == device) {
      last_frame = it->frame;
      break;
    }
  Exchange e{Exchange::Kind::Get, device, last_frame, std::nullopt, true};

  if (at_ >= answers_.size()) {  // the script is spent: no more answers
    transcript_.push_back(std::move(e));
    return -1;
  }
  const std::uint8_t tag = take();
  // For example, tag 0x09 gives kind 1 (explicit bytes) and count kind 2 (the bytes given plus the
  // id).
  const std::uint8_t kind = tag & 3;
  const std::uint8_t count_kind = (tag >> 2) & 3;
  if (kind == kFail) {
    transcript_.push_back(std::move(e));
    return -1;
  }

  Bytes answer;
  if (kind == kExplicit) {
    const std::size_t length = take();
    // The loop also stops at the end of the input, so a length larger than what remains yields
    // fewer bytes.
    for (std::size_t i = 0; i < length && at_ < answers_.size(); ++i) answer.push_back(take());
  } else {
    answer = kind == kEcho ? last_frame : Bytes(kReplyBytes, 0);
    const int patches = take() % kMaxPatches;
    for (int i = 0; i < patches; ++i) {
      const std::size_t index = take() % kReplyBytes;
      const std::uint8_t value = take();
      if (answer.size() <= index) answer.resize(index + 1, 0);
      answer[index] = value;
    }
  }

  // The device writes only into the buffer it was given, after the report id.
  for (std::size_t i = 1; i < buf.size(); ++i) buf[i] = i - 1 < answer.size() ? answer[i - 1] : 0;
  // The transcript keeps exactly 64 bytes of what the buffer received: zeros are added for a short
  // buffer and extra bytes are dropped from a long one.
  Bytes seen(buf.begin() + 1, buf.end());
  seen.resize(kReplyBytes, 0);
  e.answer = std::move(seen);
  transcript_.push_back(std::move(e));

  switch (count_kind) {
    case kCountZero: return 0;
    // For example, 3 answer bytes in a 65-byte buffer report 4.
    case kCountGiven: return static_cast<int>(std::min(answer.size() + 1, buf.size()));
    case kCountOver: return static_cast<int>(buf.size()) + kOverCount;
    default: return static_cast<int>(buf.size());
  }
}

ScriptedDevice::ScriptedDevice(hid_emu::DeviceInfo info, std::shared_ptr<Script> script, int index,
                               std::function<void()> on_first_send)
    : VirtualDevice(std::move(info)), script_(std::move(script)), index_(index),
      on_first_send_(std::move(on_first_send)) {}

int ScriptedDevice::on_send_feature(std::span<const std::uint8_t> report) {
  const auto outcome = script_->next_send(index_, report);
  if (outcome == Script::SendOutcome::Accept) {
    // std::exchange clears the hook before running it, so it fires only once; the script's lock
    // was already released when next_send returned.
    if (auto hook = std::exchange(on_first_send_, nullptr)) hook();
  }
  switch (outcome) {
    case Script::SendOutcome::Fail: return -1;
    case Script::SendOutcome::Short: return static_cast<int>(report.size()) - 1;
    default: return static_cast<int>(report.size());
  }
}

int ScriptedDevice::on_get_feature(std::span<std::uint8_t> buf) { return script_->next_get(index_, buf); }

std::vector<std::optional<Bytes>> answers_to(const std::vector<Exchange>& transcript,
                                             std::initializer_list<std::uint8_t> head) {
  std::vector<std::optional<Bytes>> out;
  for (const auto& e : transcript) {
    if (e.kind != Exchange::Kind::Get) continue;
    // Frames shorter than the head are skipped before std::equal would read past their end.
    if (e.frame.size() < head.size() || !std::equal(head.begin(), head.end(), e.frame.begin())) continue;
    out.push_back(e.answer);
  }
  return out;
}

}  // namespace fuzz
