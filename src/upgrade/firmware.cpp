#include "upgrade/firmware.h"

#include "firmware/builtin_image.h"
#include "unitys/utf8_path.h"

#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>

namespace upgrade::method {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHexMarker = ".dat";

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

// Only regular files are read. A folder is refused as the system refuses to
// read one; a pipe, a socket or a device node as an invalid argument: reading
// one could wait for a writer or never end. 0 for a regular file.
int refusal_of(fs::file_type type) {
  switch (type) {
    case fs::file_type::regular:
      return 0;
    case fs::file_type::directory:
      return EISDIR;
    default:
      return EINVAL;
  }
}

struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

// Opens for reading without waiting: a pipe put in the path's place after the
// path was looked at must not block the open (nothing is read from it).
File open_without_waiting(const fs::path& path) {
#ifdef _WIN32
  return File(unitys::open_file(path, "rb"));
#else
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    const int failed = errno;
    ::close(fd);
    errno = failed;
  }
  return File(f);
#endif
}

struct OpenKind {
  fs::file_type type;
  std::uint64_t size;
};

// The kind and size of an open file; errno tells why there are none.
std::optional<OpenKind> kind_of(std::FILE* f) {
#ifdef _WIN32
  struct _stat64 st;
  if (_fstat64(_fileno(f), &st) != 0) return std::nullopt;
  const auto format = st.st_mode & _S_IFMT;
  const bool regular = format == _S_IFREG;
  const bool folder = format == _S_IFDIR;
#else
  struct stat st;
  if (::fstat(::fileno(f), &st) != 0) return std::nullopt;
  const bool regular = S_ISREG(st.st_mode);
  const bool folder = S_ISDIR(st.st_mode);
#endif
  const fs::file_type type = regular  ? fs::file_type::regular
                             : folder ? fs::file_type::directory
                                      : fs::file_type::unknown;
  return OpenKind{type, static_cast<std::uint64_t>(st.st_size)};
}

// The whole of a regular file (links followed), read in one allocation of its
// size. A file larger than `limit` is refused before anything is read. The
// path text is UTF-8 (from the file dialog or a file-cut slot). Throws
// std::bad_alloc when the memory for the file cannot be had.
Result<FirmwareBytes> read_regular_file(const std::string& utf8_path, std::uint64_t limit) {
  const fs::path path = unitys::path_from_utf8(utf8_path);
  // A path that names no regular file is not even opened: opening a device
  // may act on it. A path that cannot be looked at (a missing file) is left
  // to the open, which reports it.
  std::error_code ec;
  const fs::file_type named = fs::status(path, ec).type();
  if (!ec && refusal_of(named)) return os_error(refusal_of(named));

  File file = open_without_waiting(path);
  if (!file) return os_error(errno);
  // The path may name another file by now: the open file decides.
  const std::optional<OpenKind> kind = kind_of(file.get());
  if (!kind) return os_error(errno);
  if (refusal_of(kind->type)) return os_error(refusal_of(kind->type));
  if (kind->size > limit) return file_size_error();

  FirmwareBytes out(static_cast<std::size_t>(kind->size));
  // A file that shrinks meanwhile gives what is left of it; one that grows,
  // as many bytes as it had when it was opened.
  const std::size_t got = out.empty() ? 0 : std::fread(out.data(), 1, out.size(), file.get());
  if (got < out.size() && std::ferror(file.get())) return os_error(errno);
  out.resize(got);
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
  out.reserve(text.size() / kHexGroupSize + 1);
  const std::size_t groups = text.size() / kHexGroupSize;
  for (std::size_t i = 0; i < groups; ++i) {
    // A token that is not two ASCII characters cannot decode (this also skips
    // offsets that fall inside a multi-byte character).
    if (auto b = decode_token(text[kHexGroupSize * i], text[kHexGroupSize * i + 1])) out.push_back(*b);
  }
  // The last group may lack its separators.
  if (text.size() % kHexGroupSize >= kHexTokenSize) {
    const std::size_t at = groups * kHexGroupSize;
    if (auto b = decode_token(text[at], text[at + 1])) out.push_back(*b);
  }
  return out;
}

Result<FirmwareBytes> load_firmware_file(std::string path) {
  const bool text = path.find(kHexMarker) != std::string::npos;
  try {
    auto content = read_regular_file(path, text ? kMaxFirmwareTextSize : kMaxFirmwareFileSize);
    if (!content || !text) return content;
    const FirmwareBytes& bytes = content.value();
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!valid_utf8(data)) return UpgradeError(kNotUtf8Text);
    return decode_hex_text(data);
  } catch (const std::bad_alloc&) {
    // A file within the bound may still not fit in the memory that is left.
    return os_error(ENOMEM);
  }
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
  // Cut in place: a second copy of a large file might not fit.
  all.erase(all.begin(), all.begin() + offset.value());
  return bytes;
}

}  // namespace upgrade::method
