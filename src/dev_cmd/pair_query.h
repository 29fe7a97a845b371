#pragma once
// The pairing-address and boot-id queries of a device.

#include "device_manage/records.h"
#include "runtime/runtime.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace dev_cmd {

// The pairing text: "Address:" and the four address bytes, with the receiver
// kind or the pairing state where the device's family reports one;
// "Address:Read Error!!!" for a boot device, a family without the query, or no
// (valid) answer. Never fails.
runtime::Task<std::string> query_pair_address(const device_manage::OpenDev& device);

// The boot-id text "BOOT-ID:<id>; Version:V<hex>; 型号:<model>" of a boot
// loader of the YC3123, PAN101 and PAN108 families; empty for every other
// family (the command is sent all the same) and when no answer came.
runtime::Task<std::string> query_boot_id(const device_manage::OpenDev& device);

// Each byte as two upper-case hexadecimal digits.
std::vector<std::string> bytes_to_hex_strings(std::span<const std::uint8_t> bytes);

}  // namespace dev_cmd
