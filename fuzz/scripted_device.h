#pragma once
// A generic virtual device whose every answer comes from a script: the fuzz
// input. It knows nothing of any protocol: a send succeeds, fails or is cut
// short as the script's send plan says, and a get answers with whatever bytes
// the next answer record holds (any length, zeros, an echo of the last frame
// with a few bytes patched, or no answer at all). Several devices of one run
// share one script and one transcript, in call order.
//
// Script layout (after the target's own header):
//   send plan: one byte n (n % 4 failing sends), then n u16 values: the index
//     of the send that fails (low 10 bits; sends counted over the whole run)
//     and, with bit 15 set, a short write instead of an error;
//   answer records, one per get, in order:
//     tag: bits 0-1 kind, bits 2-3 the count the get reports
//       kind 0: the get fails (no answer)
//       kind 1: length byte L, then L answer bytes (more than the buffer holds
//               are dropped; fewer leave zeros)
//       kind 2: the last frame sent to this device, then patches
//       kind 3: 64 zero bytes, then patches
//       patches: a byte k (k % 8 patches), then k pairs (index % 64, value)
//       count: 0 the buffer length, 1 zero, 2 the answer bytes given plus the
//              report id, 3 more than the buffer holds
//   When the records run out, every further get fails.

#include "fuzz_input.h"
#include "hid_emu/hid_emu.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace fuzz {

using Bytes = std::vector<std::uint8_t>;

// One HID call that reached a scripted device.
struct Exchange {
  enum class Kind { Send, Get };
  Kind kind;
  int device;                  // the device's index in its run
  Bytes frame;                 // Send: the frame after the report id; Get: the last frame sent to the device
  std::optional<Bytes> answer; // Get: the 64 bytes after the report id, none when the get failed
  bool ok = true;              // Send: the whole report was accepted
};

class Script {
 public:
  // Reads the send plan and keeps the rest of the input as answer records.
  Script(FuzzInput& in, std::size_t max_calls);

  std::vector<Exchange> transcript() const;

 private:
  friend class ScriptedDevice;
  enum class SendOutcome { Accept, Fail, Short };
  SendOutcome next_send(int device, std::span<const std::uint8_t> report);
  // Fills buf (buf[0] is the report id); returns the count to report or -1.
  int next_get(int device, std::span<std::uint8_t> buf);
  void count_call();

  mutable std::mutex mutex_;
  std::vector<std::uint16_t> failing_sends_;
  std::vector<std::uint8_t> answers_;
  std::size_t at_ = 0;
  std::size_t sends_ = 0;
  std::size_t calls_ = 0;
  std::size_t max_calls_;
  std::vector<Exchange> transcript_;
};

class ScriptedDevice : public hid_emu::VirtualDevice {
 public:
  // on_first_send runs once, after the first report that reached the device
  // was taken (outside every lock of the script).
  ScriptedDevice(hid_emu::DeviceInfo info, std::shared_ptr<Script> script, int index,
                 std::function<void()> on_first_send = {});

  int on_send_feature(std::span<const std::uint8_t> report) override;
  int on_get_feature(std::span<std::uint8_t> buf) override;

 private:
  std::shared_ptr<Script> script_;
  int index_;
  std::function<void()> on_first_send_;
};

// The answers the transcript shows to frames that begin with `head`, in order
// (none for a failed get).
std::vector<std::optional<Bytes>> answers_to(const std::vector<Exchange>& transcript,
                                             std::initializer_list<std::uint8_t> head);

}  // namespace fuzz
