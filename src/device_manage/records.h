#pragma once
// Device records: UsbDev (one detected HID interface) and OpenDev (an opened one).

#include "device_manage/dev_handle.h"
#include "upgrade/method/methods.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct hid_device_info;

namespace device_manage {

enum VersionSlot : std::size_t {
  kVersionUsb = 0,
  kVersionRf = 1,  // the 2.4 GHz side
  kVersionNordic = 2,
  kVersionMled = 3,
  kVersionOled = 4,
  kVersionFlash = 5,
  kVersionTouchScreen = 6,
  kVersionCount = 7,
};

inline constexpr std::uint8_t kModeVendor = 0;
inline constexpr std::uint8_t kModeNormal = 1;
inline constexpr std::uint8_t kModeBoot = 2;

inline constexpr std::uint8_t kDongleFalse = 0;
inline constexpr std::uint8_t kDongleTrue = 1;
inline constexpr std::uint8_t kDongleNotGiven = 2;

// The place of one opening in the order in which the detection loop started
// its openers (see DeviceManage::open_order); 0 for a record that no pass
// handed to an opener.
using OpenOrder = std::uint64_t;

struct UsbDev {
  std::string path;                 // identity of the interface
  std::vector<char> c_path;         // the path bytes with the final NUL, for opening
  std::string info;                 // carried into the row's label
  std::array<std::optional<std::uint16_t>, kVersionCount> versions{};
  std::uint32_t dev_id = 0;
  std::int32_t interface_number = -1;
  std::uint16_t vid = 0;
  std::uint16_t pid = 0;
  std::uint16_t usage = 0;
  std::uint16_t usage_page = 0;
  std::uint8_t mode = kModeNormal;
  std::uint8_t dongle_common = kDongleNotGiven;
  upgrade::method::UpgradeMethod method = upgrade::method::UpgradeMethod::Unknow;
  // Which opening the entry came from: unique per opening, so two entries of
  // one path (a node the system reused after the first one closed) differ.
  OpenOrder open_order = 0;

  // Builds the record of one enumerated interface.
  static UsbDev from_info(const hid_device_info& info, std::uint8_t mode, std::string info_text,
                          std::uint8_t dongle_common, const std::string& method_text);
};

struct OpenDev {
  UsbDev dev;
  DevHandle handle;
};

}  // namespace device_manage
