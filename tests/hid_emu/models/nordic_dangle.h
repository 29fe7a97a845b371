#pragma once
// The Nordic USB receiver (NORDICDANGLE) and its boot loader. The receiver is a
// boot-family device: the enter-boot frame makes it leave the bus and its boot
// loader shows up as the boot device, which takes the whole file through the
// OTA transfer. Its boot loader can be told to answer the end frame with bytes
// of the test's choosing.

#include "hid_emu/models/boot_family.h"

#include <memory>
#include <optional>
#include <string>

namespace hid_emu::models::nordic_dangle {

inline constexpr std::uint16_t kVid = 0x3151;
inline constexpr std::uint16_t kPid = 0x4011;

class BootLoader : public boot_family::BootLoaderDevice {
 public:
  explicit BootLoader(std::string path);
  // The answer to the end frame, instead of the boot loader's own (nullopt: its own).
  void set_end_reply(std::optional<Bytes> reply);

  int on_send_feature(std::span<const std::uint8_t> report) override;
  int on_get_feature(std::span<std::uint8_t> buf) override;

 private:
  std::optional<Bytes> end_reply_;
  bool answer_end_ = false;
};

struct Receiver {
  std::shared_ptr<boot_family::BootFamilyDevice> device;
  std::shared_ptr<BootLoader> boot;
};

// A receiver at `path` whose boot loader will appear at `boot_path`.
Receiver make_receiver(const std::string& path, const std::string& boot_path,
                       boot_family::BootFamilyDevice::Options options = {});

}  // namespace hid_emu::models::nordic_dangle
