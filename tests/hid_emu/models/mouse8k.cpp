/*
 * Factories for the 8K mouse models: a USB mouse built as a boot-family device paired with its
 * boot loader, and a receiver model starting in a given mode.
 */
#include "hid_emu/models/mouse8k.h"

namespace hid_emu::models::mouse8k {

// Both pointers are returned so a test can drive the mouse and read what its loader received.
UsbMouse make_usb_mouse(const std::string& path, const std::string& boot_path,
                        boot_family::BootFamilyDevice::Options options) {
  auto loader = std::make_shared<boot_family::BootLoaderDevice>(boot_path);
  DeviceInfo info{path, kMouseVid, kMousePid, boot_family::kUsagePage, boot_family::kUsage, boot_family::kInterface,
                  L"8K mouse"};
  auto mouse = std::make_shared<boot_family::BootFamilyDevice>(std::move(info), loader, std::move(options));
  return {std::move(mouse), std::move(loader)};
}

std::shared_ptr<ReceiverModel> make_receiver(const std::string& path, ReceiverModel::Rf initial) {
  return std::make_shared<ReceiverModel>(path, initial);
}

}  // namespace hid_emu::models::mouse8k
