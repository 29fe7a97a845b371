/*
 * Loads a firmware file through the method layer and reads fields at fixed offsets to build a
 * short label. get_file_info picks the offsets by upgrade method and checks that the file is long
 * enough for them. It then uses model_text for the 12-byte model and read_u32_le for the YC3123
 * file id.
 */
#include "unitys/get_file_info.h"

#include "upgrade/firmware.h"
#include "upgrade/method/methods.h"

namespace unitys {
namespace {

using upgrade::method::UpgradeMethod;

constexpr std::size_t kModelLength = 12;
constexpr std::size_t kYc3123ModelAt = 0x10000;
constexpr std::size_t kYc3123FileIdAt = 0x1000C;
constexpr std::size_t kFileIdLength = 4;
constexpr std::size_t kPan101ModelAt = 0x8000;
constexpr std::size_t kPan108ModelAt = 0x302C0;
constexpr const char* kTooShortText = "文件大小错误";
constexpr const char* kModelLabel = "File型号:";
constexpr const char* kFileIdLabel = " FileID:";

// Each byte becomes the character of the same code (Latin-1), written as UTF-8.
std::string model_text(const upgrade::FirmwareBytes& fw, std::size_t at) {
  std::string out;
  // Callers must ensure at + 12 <= fw.size(); fw[i] is not checked here.
  for (std::size_t i = at; i < at + kModelLength; ++i) {
    const std::uint8_t b = fw[i];
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else {
      // Bytes 0x80 to 0xFF take two UTF-8 bytes; for example, 0xE9 gives 0xC3 0xA9.
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

std::uint32_t read_u32_le(const upgrade::FirmwareBytes& fw, std::size_t at) {
  std::uint32_t v = 0;
  // Little-endian: the bytes 01 02 00 00 give 0x0201, which is 513.
  for (std::size_t i = 0; i < kFileIdLength; ++i) v |= std::uint32_t{fw[at + i]} << (8 * i);
  return v;
}

}  // namespace

std::string get_file_info(std::uint8_t method, std::string path) {
  auto loaded = upgrade::method::load_firmware_file(std::move(path));
  if (!loaded) return {};
  const upgrade::FirmwareBytes& fw = loaded.value();
  switch (static_cast<UpgradeMethod>(method)) {
    case UpgradeMethod::YC3123:
      // The file id ends at 0x10010, past the model's end at 0x1000C, so this one check covers
      // both reads.
      if (fw.size() < kYc3123FileIdAt + kFileIdLength) return kTooShortText;
      return kModelLabel + model_text(fw, kYc3123ModelAt) + kFileIdLabel +
             std::to_string(read_u32_le(fw, kYc3123FileIdAt));
    case UpgradeMethod::PAN101:
      if (fw.size() < kPan101ModelAt + kModelLength) return kTooShortText;
      return kModelLabel + model_text(fw, kPan101ModelAt);
    case UpgradeMethod::PAN108:
      if (fw.size() < kPan108ModelAt + kModelLength) return kTooShortText;
      return kModelLabel + model_text(fw, kPan108ModelAt);
    default:
      return {};
  }
}

}  // namespace unitys
