#pragma once
// A KPX24 device and its boot loader. The device is a boot-family device: the
// enter-boot frame makes it leave the bus and the boot device takes the image
// from 0x10000 on. KPX24's routine prints the end answer without judging it, so
// the boot loader's end-answer faults (refusal, no answer) are the cases to try.

#include "hid_emu/models/boot_family.h"

#include <memory>
#include <string>

namespace hid_emu::models::kpx24 {

inline constexpr std::uint16_t kVid = 0x3151;
inline constexpr std::uint16_t kPid = 0x4024;

struct Device {
  std::shared_ptr<boot_family::BootFamilyDevice> device;
  std::shared_ptr<boot_family::BootLoaderDevice> boot;
};

// A KPX24 device at `path` whose boot loader will appear at `boot_path`.
Device make_device(const std::string& path, const std::string& boot_path,
                   boot_family::BootFamilyDevice::Options options = {});

}  // namespace hid_emu::models::kpx24
