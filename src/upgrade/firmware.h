#pragma once
// Firmware sources: files chosen by the user (raw bytes, or hexadecimal text
// for any path containing ".dat"), the firmware image built into the program,
// and files cut at a hexadecimal offset.

#include "upgrade/contract.h"
#include "upgrade/method/bk100.h"
#include "upgrade/method/dual_path.h"
#include "upgrade/method/flash.h"
#include "upgrade/method/inplace.h"
#include "upgrade/method/kpx24.h"
#include "upgrade/method/methods.h"
#include "upgrade/method/nordic_dangle.h"
#include "upgrade/method/ota.h"
#include "upgrade/method/pan101.h"
#include "upgrade/method/yc3016a.h"
#include "upgrade/method/yc3123.h"
#include "upgrade/result.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace upgrade::method {

// Size of the built-in image of a product build.
inline constexpr std::size_t kBuiltinFirmwareSize = 376352;

// Hexadecimal firmware text: every byte takes a group of 4 text bytes, two
// hexadecimal digits (or "+" and one digit) and two separators of any kind.
// Groups that do not decode are skipped. A leading byte-order mark is skipped,
// and a last group that holds two valid digits but lacks its separators is
// still decoded. The text must be valid UTF-8 (checked by the loader).
FirmwareBytes decode_hex_text(std::string_view text);
inline constexpr std::size_t kHexGroupSize = 4;
inline constexpr std::size_t kHexTokenSize = 2;
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The largest firmware file any family can send: the largest of the families'
// own limits (flash and the in-place members: 65,535 packets; YC3016A: 256
// blocks; the dual-path USB path: 0x25800 bytes) and, for the families whose
// frames carry 32-bit lengths or counts (the OTA transfer's members, BK100),
// their largest data part after their offsets.
inline constexpr std::size_t kMaxFirmwareFileSize = std::max({
    flash::kMaxImageSize,
    inplace::kMaxFileSize,
    yc3016a::kMaxFileSize,
    std::size_t{dual_path::kPathSplitLength},
    dual_path::kMaxRfFileSize,
    bk100::kMaxFileSize,
    ota::max_file_size(ota::kKpxMember),
    ota::max_file_size(ota::kMouseMember),
    ota::max_file_size(kpx24::kTransfer),
    ota::max_file_size(nordic_dangle::kTransfer),
    ota::max_file_size(pan101::kMember),
    ota::max_file_size(yc3123::kMember),
});
// The largest hexadecimal text of such a file: a byte-order mark, one group
// per byte, and a last character too short to make another token. Any longer
// text that decodes in full gives a larger file.
inline constexpr std::size_t kMaxFirmwareTextSize =
    kByteOrderMark.size() + kHexGroupSize * kMaxFirmwareFileSize + (kHexTokenSize - 1);

// Reads a firmware file. A path whose text contains ".dat" (case-sensitive,
// anywhere) is read as UTF-8 hexadecimal text (decode_hex_text); any other
// path as raw bytes. Only a regular file (links followed) is read: a folder
// gives the system's "is a directory" error, any other kind of file (a pipe,
// a socket, a device) its "invalid argument" error, and nothing waits on it.
// A file larger than kMaxFirmwareFileSize (a text larger than
// kMaxFirmwareTextSize) gives file_size_error() without being read. Memory the
// file cannot get gives the system's "cannot allocate memory" error. Errors
// carry the system's text; nothing is thrown.
Result<FirmwareBytes> load_firmware_file(std::string path);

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
