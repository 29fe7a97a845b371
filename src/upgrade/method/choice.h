#pragma once
// Choosing the upgrade methods to run for a device: for one firmware part, for
// a set of parts, or by default when the user named no part.

#include "device_manage/records.h"
#include "upgrade/method/methods.h"

#include <vector>

namespace upgrade::method {

// The method for one firmware part of a device (a part value outside 0..6 gives Unknow).
UpgradeMethod choose_method(FirmwareCategory category, device_manage::UsbDev device);

// One method for every part present in the list, in the fixed part order
// USB, RF, NORDIC, MLED, OLED, TOUCHSCREEN, FLASH; repetitions and values
// outside 0..6 are ignored, RF adds nothing for a method without a receiver variant.
std::vector<UpgradeMethod> methods_for_device(std::vector<FirmwareCategory> categories,
                                              device_manage::UsbDev device);

// The one method to run when no part is named.
std::vector<UpgradeMethod> default_methods(device_manage::UsbDev device);

}  // namespace upgrade::method
