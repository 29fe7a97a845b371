#pragma once
// The detection loop: once a second it enumerates the HID interfaces, matches
// them against the support lists, starts an opener for every new interface,
// drops the open entries whose interface is gone and, while detection is on,
// posts the devices to show to the device list of the UI.

#include "device_manage/records.h"
#include "runtime/runtime.h"
#include "ui_shell/window_handle.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace usb_detect {

inline constexpr std::uint64_t kDetectionPeriodMs = 1000;

// The devices shown in the UI: vendor id 0x3151 with product id 0x4026, or any
// device in boot mode.
inline constexpr std::uint16_t kShownVid = 0x3151;
inline constexpr std::uint16_t kShownPid = 0x4026;

// The two kinds of records one pass builds, each in enumeration order.
struct PassRecords {
  std::vector<device_manage::UsbDev> normal;
  std::vector<device_manage::UsbDev> vendor;
};

// The matches of one enumerated interface: the record for the command side
// (first matching DevFilter, mode 2 when the boot list names its ids) and the
// one for the vendor side (first matching VenderFilter).
std::optional<device_manage::UsbDev> match_normal(const hid_device_info& info);
std::optional<device_manage::UsbDev> match_vendor(const hid_device_info& info);

// The list filters; each keeps the order of its input.
// keep_new_devices: the records whose path has no entry that stays (an entry
// stays while a record with its identity is enumerated), only the first record
// of each such path: hidapi lists a node once per top-level usage, so one list
// holds one entry per path.
// keep_entries_listed_in: the entries whose identity (path and ids) is among
// the records; an entry whose path is now enumerated only under other
// identities leaves.
std::vector<device_manage::UsbDev> keep_new_devices(const std::vector<device_manage::UsbDev>& records,
                                                    const std::vector<device_manage::OpenDev>& open);
std::vector<device_manage::OpenDev> keep_entries_listed_in(const std::vector<device_manage::OpenDev>& open,
                                                           const std::vector<device_manage::UsbDev>& records);
std::vector<device_manage::UsbDev> keep_ui_devices(const std::vector<device_manage::OpenDev>& open);

// Brings normal_devs (vendor_devs) in line with the records, starting an
// opener for every new record whose path has no opener running yet.
runtime::Task<void> update_normal_devs(std::vector<device_manage::UsbDev> records);
runtime::Task<void> update_vendor_devs(std::vector<device_manage::UsbDev> records);

// Under the HID_API lock: refresh the enumeration, build the records, update
// both open lists.
runtime::Task<void> refresh_device_lists();

// One pass: refresh the lists, then post the devices to show while detection is on.
runtime::Task<void> detection_pass(ui_shell::MainWindowWeak window);

// The body of the detection task: a pass, then 1 s of sleep, for ever.
runtime::Task<void> device_detection_loop(ui_shell::MainWindowWeak window);

}  // namespace usb_detect
