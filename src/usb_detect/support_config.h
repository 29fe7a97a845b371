#pragma once
// The support configuration: resources/support_config.json, read once per run.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace usb_detect {

struct DevFilter {
  std::uint16_t vid = 0;
  std::uint16_t pid = 0;
  std::uint16_t usage = 0;
  std::uint16_t usage_page = 0;
  std::int32_t interface_number = 0;
  std::uint8_t dongle_common = 2;  // 0 false, 1 true, 2 not given
  std::string method;              // as written in the file
  bool operator==(const DevFilter&) const = default;
};

struct VenderFilter {
  std::uint16_t usage = 0;
  std::uint16_t usage_page = 0;
  std::int32_t interface_number = 0;
  bool operator==(const VenderFilter&) const = default;
};

struct SupportLists {
  std::vector<DevFilter> support;
  std::vector<DevFilter> boot;
  std::vector<VenderFilter> vender;
};

inline constexpr std::uint8_t kDongleCommonFalse = 0;
inline constexpr std::uint8_t kDongleCommonTrue = 1;
inline constexpr std::uint8_t kDongleCommonNotGiven = 2;

// The records of the file as written (hexadecimal fields still text).
struct JSONSupportDev {
  std::string vid;
  std::string pid;
  std::string usage;
  std::string usage_page;
  std::int32_t interface_number = 0;
  std::optional<bool> dongle_common;  // absent and null both: not given
  std::string method;
  bool operator==(const JSONSupportDev&) const = default;
};

struct JSONSupportVender {
  std::string usage;
  std::string usage_page;
  std::int32_t interface_number = 0;
  bool operator==(const JSONSupportVender&) const = default;
};

struct JSONSupportDevList {
  std::vector<JSONSupportDev> support;
  std::vector<JSONSupportDev> boot;
  std::vector<JSONSupportVender> vender;
};

// The outcome of reading configuration text: the records, or the reader's
// message (naming the record, the key and the position) when the text is refused.
struct SupportConfigRead {
  std::optional<JSONSupportDevList> records;
  std::string error;
};
SupportConfigRead read_support_config(const std::string& text);

DevFilter to_dev_filter(JSONSupportDev entry);
VenderFilter to_vender_filter(JSONSupportVender entry);
// Boot entries first, then support entries, each in file order.
std::vector<DevFilter> build_device_filter(const SupportLists& lists);

// Parses configuration text; a refusal gives empty lists and one diagnostic line.
SupportLists parse_support_config(const std::string& text);
// Reads the file at path; a missing or unreadable file gives empty lists silently.
SupportLists load_support_config_from(const std::filesystem::path& path);
// Reads resources/support_config.json.
SupportLists load_support_config();

// Reads a hexadecimal field: optional "+", 1+ hex digits, at most FFFF; else 0.
std::uint16_t parse_hex16(const std::string& text);

// The process-wide lists, built on first access and never changed afterwards.
const SupportLists& support_lists();
// Boot entries first, then support entries.
const std::vector<DevFilter>& support_filters();

}  // namespace usb_detect
