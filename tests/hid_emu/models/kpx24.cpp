/*
 * Builds a KPX24 device as a boot-family device that holds a shared pointer to its own boot loader
 * at a second path, and returns both so a test can inspect the loader.
 */
#include "hid_emu/models/kpx24.h"

namespace hid_emu::models::kpx24 {

Device make_device(const std::string& path, const std::string& boot_path,
                   boot_family::BootFamilyDevice::Options options) {
  auto boot = std::make_shared<boot_family::BootLoaderDevice>(boot_path);
  auto device = std::make_shared<boot_family::BootFamilyDevice>(
      DeviceInfo{path, kVid, kPid, boot_family::kUsagePage, boot_family::kUsage, boot_family::kInterface, L"KPX24"},
      boot, std::move(options));
  return {device, boot};
}

}  // namespace hid_emu::models::kpx24
