#include "upgrade/method/choice.h"

#include "usb_detect/support_config.h"

#include <algorithm>
#include <array>

namespace upgrade::method {
namespace {

// The method a part names whatever the device's own method is (USB and RF
// depend on the device and are handled apart).
struct FixedPart {
  FirmwareCategory category;
  UpgradeMethod method;
};
constexpr std::array<FixedPart, 5> kFixedParts = {{
    {kCategoryNordic, UpgradeMethod::NORDICKEYBOARD},
    {kCategoryMled, UpgradeMethod::MLED},
    {kCategoryOled, UpgradeMethod::OLED},
    {kCategoryTouchScreen, UpgradeMethod::TOUCHSCREEN},
    {kCategoryFlash, UpgradeMethod::FLASH},
}};

bool contains(const std::vector<FirmwareCategory>& list, FirmwareCategory c) {
  return std::find(list.begin(), list.end(), c) != list.end();
}

}  // namespace

UpgradeMethod choose_method(FirmwareCategory category, device_manage::UsbDev device) {
  const UpgradeMethod m = device.method;
  if (m == UpgradeMethod::Unknow) return UpgradeMethod::Unknow;
  if (category == kCategoryUsb) return m;
  if (category == kCategoryRf) return rf_variant(m);
  for (const auto& part : kFixedParts)
    if (part.category == category) return part.method;
  return UpgradeMethod::Unknow;
}

std::vector<UpgradeMethod> methods_for_device(std::vector<FirmwareCategory> categories,
                                              device_manage::UsbDev device) {
  const UpgradeMethod m = device.method;
  std::vector<UpgradeMethod> out;
  if (contains(categories, kCategoryUsb)) out.push_back(m);
  if (contains(categories, kCategoryRf)) {
    const UpgradeMethod rf = rf_variant(m);
    if (rf != UpgradeMethod::Unknow) out.push_back(rf);
  }
  // The fixed parts in their order: NORDIC, MLED, OLED, TOUCHSCREEN, FLASH.
  for (const auto& part : kFixedParts)
    if (contains(categories, part.category)) out.push_back(part.method);
  return out;
}

std::vector<UpgradeMethod> default_methods(device_manage::UsbDev device) {
  if (device.mode == device_manage::kModeBoot) {
    const auto& boot = usb_detect::support_lists().boot;
    const bool listed = std::any_of(boot.begin(), boot.end(), [&](const usb_detect::DevFilter& f) {
      return f.vid == device.vid && f.pid == device.pid;
    });
    // A device in boot mode that the boot list does not name got there by its
    // id probe answering all ones: it is upgraded through its receiver.
    return {listed ? device.method : rf_variant(device.method)};
  }
  return methods_for_device({kCategoryUsb}, std::move(device));
}

}  // namespace upgrade::method
