#pragma once
// Device records: UsbDev (one detected HID interface) and OpenDev (an opened one).

#include "device_manage/dev_handle.h"
#include "upgrade/method/methods.h"

#include <array>
#include <compare>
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
  // Builds the record of one enumerated interface.
  static UsbDev from_info(const hid_device_info& info, std::uint8_t mode, std::string info_text,
                          std::uint8_t dongle_common, const std::string& method_text);
};

struct OpenDev {
  UsbDev dev;
  DevHandle handle;
};

// What tells one HID interface from another: its path together with the
// enumeration fields the support lists match on. A path alone is not enough:
// Linux hands a freed hidraw node to the next interface that arrives, often a
// boot loader taking the node its own device just left.
struct InterfaceIdentity {
  std::string path;  // the path bytes as the HID library gave them
  std::uint16_t vid = 0;
  std::uint16_t pid = 0;
  std::int32_t interface_number = -1;
  std::uint16_t usage_page = 0;
  std::uint16_t usage = 0;

  friend auto operator<=>(const InterfaceIdentity&, const InterfaceIdentity&) = default;
};

InterfaceIdentity identity_of(const UsbDev& dev);
// identity_of(a) == identity_of(b), without building either.
bool same_interface(const UsbDev& a, const UsbDev& b);
// The same path bytes: one HID node, whichever of its usages the records name.
bool same_path(const UsbDev& a, const UsbDev& b);

}  // namespace device_manage
