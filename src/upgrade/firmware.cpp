#include "upgrade/firmware.h"

#include "firmware/builtin_image.h"
#include "unitys/utf8_path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

namespace upgrade::method {
namespace {

constexpr std::string_view kHexMarker = ".dat";
constexpr std::size_t kGroupSize = 4;
constexpr std::size_t kTokenSize = 2;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

constexpr const char* kNotUtf8Text = "stream did not contain valid UTF-8";
constexpr const char* kNoBuiltinText = "此版本未内置固件(This build has no built-in firmware)";
constexpr const char* kNoChannelText =
    "无法找到当前设备的升级通道(Unable to find the upgrade channel for the current device)";
constexpr const char* kCutTooLongText = "截取长度不正确";
constexpr const char* kEmptyNumberText = "cannot parse integer from empty string";
constexpr const char* kInvalidDigitText = "invalid digit found in string";
constexpr const char* kNumberTooLargeText = "number too large to fit in target type";

std::string empty_file_text(UpgradeMethod m) {
  const std::string name = method_name(m);
  return "当前" + name + "升级文件为空(The current " + name + " upgrade file is empty)";
}

UpgradeError os_error(int code) {
  return UpgradeError(std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")");
}

// The path text is UTF-8 (from the file dialog or a file-cut slot).
Result<std::string> read_all(const std::string& path) {
  std::FILE* f = unitys::open_file(unitys::path_from_utf8(path), "rb");
  if (!f) return os_error(errno);
  std::string out;
  char buf[1 << 16];
  for (;;) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, f);
    out.append(buf, n);
    if (n < sizeof buf) break;
  }
  const int failed = std::ferror(f) ? errno : 0;
  std::fclose(f);
  if (failed) return os_error(failed);
  return out;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (i + len > n) return false;
    const auto c1 = static_cast<unsigned char>(s[i + 1]);
    if (c1 < lo || c1 > hi) return false;
    for (std::size_t k = 2; k < len; ++k) {
      const auto ck = static_cast<unsigned char>(s[i + k]);
      if (ck < 0x80 || ck > 0xBF) return false;
    }
    i += len;
  }
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two characters as an unsigned 8-bit number in base 16: two digits, or "+"
// and one digit.
std::optional<std::uint8_t> decode_token(char a, char b) {
  const int hb = hex_value(b);
  if (hb < 0) return std::nullopt;
  if (a == '+') return static_cast<std::uint8_t>(hb);
  const int ha = hex_value(a);
  if (ha < 0) return std::nullopt;
  return static_cast<std::uint8_t>(ha * 16 + hb);
}

}  // namespace

FirmwareBytes decode_hex_text(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  FirmwareBytes out;
  out.reserve(text.size() / kGroupSize + 1);
  const std::size_t groups = text.size() / kGroupSize;
  for (std::size_t i = 0; i < groups; ++i) {
    // A token that is not two ASCII characters cannot decode (this also skips
    // offsets that fall inside a multi-byte character).
    if (auto b = decode_token(text[kGroupSize * i], text[kGroupSize * i + 1])) out.push_back(*b);
  }
  // The last group may lack its separators.
  if (text.size() % kGroupSize >= kTokenSize) {
    const std::size_t at = groups * kGroupSize;
    if (auto b = decode_token(text[at], text[at + 1])) out.push_back(*b);
  }
  return out;
}

Result<FirmwareBytes> load_firmware_file(std::string path) {
  auto content = read_all(path);
  if (!content) return content.error();
  const std::string& data = content.value();
  if (path.find(kHexMarker) != std::string::npos) {
    if (!valid_utf8(data)) return UpgradeError(kNotUtf8Text);
    return decode_hex_text(data);
  }
  return FirmwareBytes(data.begin(), data.end());
}

Result<FirmwareBytes> default_firmware(UpgradeMethod method) {
  switch (method) {
    case UpgradeMethod::Unknow:
      return UpgradeError(kNoChannelText);
    case UpgradeMethod::OLED:
    case UpgradeMethod::MLED:
    case UpgradeMethod::NORDICKEYBOARD:
    case UpgradeMethod::FLASH:
    case UpgradeMethod::TOUCHSCREEN:
      return UpgradeError(empty_file_text(method));
    default:
      break;
  }
  if (method_name(method).find("RF") != std::string::npos) return UpgradeError(empty_file_text(method));
  const unsigned char* data = firmware::builtin_image_data();
  const std::size_t size = firmware::builtin_image_size();
  if (!data || size == 0) return UpgradeError(kNoBuiltinText);
  return FirmwareBytes(data, data + size);
}

Result<std::uint32_t> parse_cut_offset(std::string_view text) {
  if (text.empty()) return UpgradeError(kEmptyNumberText);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return UpgradeError(kInvalidDigitText);
  std::uint64_t value = 0;
  for (char c : text) {
    const int d = hex_value(c);
    if (d < 0) return UpgradeError(kInvalidDigitText);
    value = value * 16 + static_cast<std::uint64_t>(d);
    if (value > std::numeric_limits<std::uint32_t>::max()) return UpgradeError(kNumberTooLargeText);
  }
  return static_cast<std::uint32_t>(value);
}

Result<FirmwareBytes> load_cut_firmware(std::string path, std::string_view offset_text) {
  if (path.empty()) return FirmwareBytes{};
  auto offset = parse_cut_offset(offset_text);
  if (!offset) return offset.error();
  auto bytes = load_firmware_file(std::move(path));
  if (!bytes) return bytes.error();
  FirmwareBytes& all = bytes.value();
  if (all.size() < offset.value()) return UpgradeError(kCutTooLongText);
  return FirmwareBytes(all.begin() + offset.value(), all.end());
}

}  // namespace upgrade::method
