#pragma once
// Firmware sources: files chosen by the user (raw bytes, or hexadecimal text
// for any path containing ".dat"), the firmware image built into the program,
// and files cut at a hexadecimal offset.

#include "upgrade/contract.h"
#include "upgrade/method/methods.h"
#include "upgrade/result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace upgrade::method {

// Size of the built-in image of a product build.
inline constexpr std::size_t kBuiltinFirmwareSize = 376352;

// Reads a firmware file. A path whose text contains ".dat" (case-sensitive,
// anywhere) is read as UTF-8 hexadecimal text (decode_hex_text); any other
// path as raw bytes. Errors carry the system's text.
Result<FirmwareBytes> load_firmware_file(std::string path);

// Hexadecimal firmware text: every byte takes a group of 4 text bytes, two
// hexadecimal digits (or "+" and one digit) and two separators of any kind.
// Groups that do not decode are skipped. A leading byte-order mark is skipped,
// and a last group that holds two valid digits but lacks its separators is
// still decoded. The text must be valid UTF-8 (checked by the loader).
FirmwareBytes decode_hex_text(std::string_view text);

// The firmware the control-panel upgrade uses for a method: a fresh copy of the
// built-in image, or the error text of the methods that have none.
Result<FirmwareBytes> default_firmware(UpgradeMethod method);

// A cut position as the file-cut slots hold it: hexadecimal digits (either
// case), one optional leading "+", nothing else; at most FFFFFFFF.
Result<std::uint32_t> parse_cut_offset(std::string_view text);

// One file-cut slot: the bytes of the file from the offset on. An empty path
// gives no bytes (the offset is not read); a file shorter than the offset
// gives "截取长度不正确".
Result<FirmwareBytes> load_cut_firmware(std::string path, std::string_view offset_text);

}  // namespace upgrade::method
