/*
 * Wraps the boot-family boot loader so that, once all announced packets are in, the answer to the
 * end frame can be swapped for bytes the test sets; other frames and answers go through the base
 * loader.
 */
#include "hid_emu/models/nordic_dangle.h"

#include <mutex>

namespace hid_emu::models::nordic_dangle {
namespace {

constexpr std::uint8_t kTag = 0xBA;
constexpr std::uint8_t kEndCode = 0xC2;

}  // namespace

BootLoader::BootLoader(std::string path) : boot_family::BootLoaderDevice(std::move(path)) {}

void BootLoader::set_end_reply(std::optional<Bytes> reply) {
  std::lock_guard lock(mutex_);
  end_reply_ = std::move(reply);
}

// Progress is read before the base loader takes the report, because that call may count this very
// report as a packet.
int BootLoader::on_send_feature(std::span<const std::uint8_t> report) {
  // The end frame is the frame after the last packet.
  const bool all_packets_in =
      start_frames() > 0 && packets() * std::uint64_t{boot_family::kPacketSize} >= announced_length();
  const bool is_end = report.size() > 2 && report[1] == kTag && report[2] == kEndCode;
  const int result = boot_family::BootLoaderDevice::on_send_feature(report);
  std::lock_guard lock(mutex_);
  // Recomputed on every send, so the replacement answers only the read right after the end frame;
  // with no reply set, the base answer is used.
  answer_end_ = all_packets_in && is_end && end_reply_.has_value();
  return result;
}

int BootLoader::on_get_feature(std::span<std::uint8_t> buf) {
  {
    std::lock_guard lock(mutex_);
    if (answer_end_) {
      // Byte 0 is left as the caller set it; the reply fills from byte 1, zero-padded when short
      // and cut off at the buffer's end.
      for (std::size_t i = 1; i < buf.size(); ++i) buf[i] = i - 1 < end_reply_->size() ? (*end_reply_)[i - 1] : 0;
      return static_cast<int>(buf.size());
    }
  }
  return boot_family::BootLoaderDevice::on_get_feature(buf);
}

Receiver make_receiver(const std::string& path, const std::string& boot_path,
                       boot_family::BootFamilyDevice::Options options) {
  auto boot = std::make_shared<BootLoader>(boot_path);
  auto device = std::make_shared<boot_family::BootFamilyDevice>(
      DeviceInfo{path, kVid, kPid, boot_family::kUsagePage, boot_family::kUsage, boot_family::kInterface,
                 L"Nordic receiver"},
      boot, std::move(options));
  return {device, boot};
}

}  // namespace hid_emu::models::nordic_dangle
