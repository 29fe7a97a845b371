/*
 * Builds a scripted command interface and the enumeration fields of the interfaces the access
 * tests use. CommandDevice accepts 67-byte feature reports with report id 0, logs the 66-byte
 * frame after the id and picks a reply for the frame's first byte: first from that command's
 * queue, then from its standing answer, else an empty reply. The reply becomes the held reply that
 * the next get returns. An empty queue entry instead clears the reply and arms one failing get.
 * set_device_id stores id_reply's bytes as the standing answer of the id command.
 */
#include "hid_emu/models/access_models.h"

#include <thread>

namespace hid_emu::models {
namespace {

// 1 report id byte plus the 66-byte frame.
constexpr std::size_t kReportSize = 67;
constexpr std::uint8_t kIdCommand = 0x8F;

// Takes usage before usage_page, the reverse of DeviceInfo's field order, so callers must pass
// them in this order.
DeviceInfo make(const std::string& path, std::uint16_t vid, std::uint16_t pid, std::uint16_t usage,
                std::uint16_t usage_page, int interface_number) {
  DeviceInfo d;
  d.path = path;
  d.vid = vid;
  d.pid = pid;
  d.usage = usage;
  d.usage_page = usage_page;
  d.interface_number = interface_number;
  return d;
}

}  // namespace

CommandDevice::CommandDevice(DeviceInfo info) : VirtualDevice(std::move(info)) {}

void CommandDevice::answer(std::uint8_t command, Bytes reply) {
  std::lock_guard lock(mutex_);
  standing_[command] = std::move(reply);
}

void CommandDevice::answer_once(std::uint8_t command, std::optional<Bytes> reply) {
  std::lock_guard lock(mutex_);
  queued_[command].push_back(std::move(reply));
}

void CommandDevice::set_device_id(std::uint32_t id) { answer(kIdCommand, id_reply(id)); }

void CommandDevice::set_id_delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  id_delay_ = delay;
}

std::vector<Bytes> CommandDevice::frames() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

std::vector<std::uint8_t> CommandDevice::commands() const {
  std::lock_guard lock(mutex_);
  std::vector<std::uint8_t> out;
  for (const auto& f : frames_) out.push_back(f[0]);
  return out;
}

// Counts over a fresh copy of the command list, taken under the lock by commands().
int CommandDevice::count(std::uint8_t command) const {
  int n = 0;
  for (auto c : commands()) n += c == command;
  return n;
}

int CommandDevice::on_send_feature(std::span<const std::uint8_t> report) {
  // A wrong size or nonzero report id returns -1, which send_feature passes to the caller; the
  // held reply is left unchanged.
  if (report.size() != kReportSize || report[0] != 0) return -1;
  const Bytes frame(report.begin() + 1, report.end());
  const std::uint8_t command = frame[0];
  // Defaults to an empty reply, which on_get_feature turns into zeros after the report id.
  std::optional<Bytes> reply = Bytes{};
  std::chrono::milliseconds delay{0};
  {
    std::lock_guard lock(mutex_);
    frames_.push_back(frame);
    if (command == kIdCommand) delay = id_delay_;
    auto q = queued_.find(command);
    // A queued answer is used once and wins over the standing answer.
    if (q != queued_.end() && !q->second.empty()) {
      reply = q->second.front();
      q->second.pop_front();
    } else if (auto s = standing_.find(command); s != standing_.end()) {
      reply = s->second;
    }
  }
  // The sleep runs after the lock is released, so only the host's send is held and observers can
  // still read the device.
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
  if (reply) {
    // set_reply and fail_gets take mutex_ themselves, so they run outside the locked section.
    set_reply(*reply);
  } else {
    set_reply({});
    fail_gets(1);
  }
  return static_cast<int>(report.size());
}

Bytes id_reply(std::uint32_t id) {
  // Example: id 0x12345678 gives 8F 78 56 34 12.
  return {kIdCommand, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8),
          static_cast<std::uint8_t>(id >> 16), static_cast<std::uint8_t>(id >> 24)};
}

// The first six factories share vid, usage, usage page and interface 2, and differ only by pid.
DeviceInfo shown_device(const std::string& path) { return make(path, 0x3151, 0x4026, 0x0001, 0xFF00, 2); }
DeviceInfo hidden_device(const std::string& path) { return make(path, 0x3151, 0x4027, 0x0001, 0xFF00, 2); }
DeviceInfo receiver_device(const std::string& path) { return make(path, 0x3151, 0x4028, 0x0001, 0xFF00, 2); }
DeviceInfo receiver_false_device(const std::string& path) {
  return make(path, 0x3151, 0x4029, 0x0001, 0xFF00, 2);
}
DeviceInfo boot_device(const std::string& path) { return make(path, 0x3151, 0x4025, 0x0001, 0xFF00, 2); }
DeviceInfo twice_listed_device(const std::string& path) { return make(path, 0x3151, 0x4030, 0x0001, 0xFF00, 2); }
// Same ids as boot_device but with a different usage and interface.
DeviceInfo boot_ids_device(const std::string& path) { return make(path, 0x3151, 0x4025, 0x0002, 0xFF00, 1); }
DeviceInfo vendor_interface(const std::string& path, std::uint16_t vid, std::uint16_t pid) {
  return make(path, vid, pid, 0x0061, 0xFF60, 3);
}
// Same ids as shown_device with the usage fields of vendor_interface.
DeviceInfo combined_interface(const std::string& path) { return make(path, 0x3151, 0x4026, 0x0061, 0xFF60, 3); }
DeviceInfo unsupported_device(const std::string& path) { return make(path, 0x046D, 0xC077, 0x0002, 0x0001, 0); }

}  // namespace hid_emu::models
