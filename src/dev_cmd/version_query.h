#pragma once
// The firmware-version query of a device's parts: the USB part, the 2.4 GHz
// side, and the Nordic, MLED, OLED, flash and touch-screen parts.

#include "device_manage/records.h"
#include "runtime/runtime.h"
#include "upgrade/method/methods.h"

#include <string>
#include <vector>

namespace dev_cmd {

// Queries the parts selected by the method list (the first query is chosen by
// the device's own method), stores every value read into the device's
// versions (0 for a part that did not answer) and returns the text
// "Version: " followed by the parts joined with "-". Never fails.
runtime::Task<std::string> query_device_info(std::vector<upgrade::method::UpgradeMethod> methods,
                                             device_manage::OpenDev& device);

}  // namespace dev_cmd
